#pragma once
// Small vector helpers of the race view's two sources (car placement,
// effects and cameras).

#include <cmath>

#include "scene/camera.h"

namespace tvx::race::view_math {

using scene::Float3;
using scene::Mat4;

inline double lerp(double a, double b, double alpha) { return a + (b - a) * alpha; }
// Column c of a column-major matrix (0..2 the axes, 3 the translation).
inline Float3 column(const Mat4& m, int c) { return {m[4 * c], m[4 * c + 1], m[4 * c + 2]}; }
inline Float3 add(const Float3& a, const Float3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Float3 sub(const Float3& a, const Float3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Float3 scale(const Float3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline float length(const Float3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
// The unit vector along a; a itself when it has no length.
inline Float3 normalised(const Float3& a) {
    const float n = length(a);
    return n > 0 ? scale(a, 1 / n) : a;
}
inline Float3 cross(const Float3& a, const Float3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace tvx::race::view_math
