#pragma once
// The 4x4 matrix of the scene and the renderer: 16 floats stored column by
// column (element 4c + r is column c, row r), points multiplied on the right,
// so the translation sits in elements 12, 13 and 14. A default matrix is the
// identity. The GPU uniform blocks take it as it is.

#include <array>
#include <cstddef>

namespace tvx::scene {

struct Mat4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float& operator[](int i) { return m[static_cast<std::size_t>(i)]; }
    float operator[](int i) const { return m[static_cast<std::size_t>(i)]; }
    float at(int row, int column) const { return (*this)[4 * column + row]; }
    const float* data() const { return m.data(); }

    friend bool operator==(const Mat4&, const Mat4&) = default;
};

static_assert(sizeof(Mat4) == 64, "Mat4 is copied as it is into the uniform blocks");

// a x b: b is applied first; column i of the result is a x (column i of b).
inline Mat4 mat4Multiply(const Mat4& a, const Mat4& b) {
    Mat4 out;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.at(r, k) * b.at(k, c);
            out[4 * c + r] = sum;
        }
    }
    return out;
}

}  // namespace tvx::scene
