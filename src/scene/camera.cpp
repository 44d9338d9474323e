/*
 * Builds and converts column-major matrices: column c starts at element 4c, and the translation
 * sits in elements 12 to 14. Each way of placing a camera yields a camera-to-world matrix, which
 * view() inverts on every call; the projection depends only on the lens fields and the aspect.
 * Axes must have a length and matrices to be inverted a non-zero determinant, since both end up as
 * divisors.
 */
#include "scene/camera.h"

#include <cmath>

namespace tvx::scene {

namespace {

Float3 sub(const Float3& a, const Float3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float dot(const Float3& a, const Float3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Float3 cross(const Float3& a, const Float3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Float3 normalise(const Float3& a) {
    const float length = std::sqrt(dot(a, a));
    return {a[0] / length, a[1] / length, a[2] / length};
}
Float3 column(const Mat4& m, int c) { return {m[4 * c], m[4 * c + 1], m[4 * c + 2]}; }

}  // namespace

Mat4 mat4Inverse(const Mat4& a) {
    const auto& m = a.m;
    Mat4 out;
    auto& r = out.m;
    // Up to the final scaling, `out` holds the adjugate: each element is the signed 3x3 minor of
    // its transposed place.
    r[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    r[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    r[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    r[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    r[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    r[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    r[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    r[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    r[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    r[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    r[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    r[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    r[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    r[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    r[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    r[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expansion along column 0 of m reuses four finished cofactors, so it has to come before they
    // are scaled.
    const float det = m[0] * r[0] + m[1] * r[4] + m[2] * r[8] + m[3] * r[12];
    const float scale = 1.0f / det;
    for (float& v : r) v *= scale;
    return out;
}

Mat4 convertGameMatrix(const Mat4& m, bool invert) {
    Mat4 out = invert ? mat4Inverse(m) : m;
    for (int i = 0; i < 4; ++i) {
        // Element 10 lies in both row 2 and column 2, so its two sign changes cancel. A
        // translation of (1, 2, 3) becomes (1, 2, -3).
        if (i == 2) continue;
        out[4 * i + 2] = -out[4 * i + 2];  // row 2
        out[4 * 2 + i] = -out[4 * 2 + i];  // column 2
    }
    return out;
}

Float3 transformPoint(const Mat4& m, const Float3& p) {
    // Row 3 is left out and nothing is divided by w, so this suits affine matrices, not a
    // projection.
    return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
            m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

Mat4 Camera::view() const { return mat4Inverse(world); }

Mat4 Camera::projection(float aspect) const {
    const float f = 1.0f / std::tan(fovY / 2);
    Mat4 p;
    p.m.fill(0);
    p[0] = f / aspect;
    p[5] = f;
    // With near 1 and far 3, p[10] is -2 and p[14] is -3. As w is -z, a point at z = -1 gets (2 -
    // 3) / 1 = -1 and one at z = -3 gets (6 - 3) / 3 = +1.
    p[10] = -(far + near) / (far - near);
    p[11] = -1;
    p[14] = -(2 * far * near) / (far - near);
    return p;
}

Camera Camera::lookAt(const Float3& eye, const Float3& target, const Float3& up) {
    const Float3 f = normalise(sub(target, eye));
    // `up` must not be parallel to the viewing direction, or this product is zero. `u` needs no
    // normalising, being the product of two perpendicular unit vectors.
    const Float3 s = normalise(cross(f, up));
    const Float3 u = cross(s, f);
    Mat4 view;
    for (int c = 0; c < 3; ++c) {
        const auto i = static_cast<std::size_t>(c);
        view[4 * c + 0] = s[i];
        view[4 * c + 1] = u[i];
        view[4 * c + 2] = -f[i];
    }
    // These move the eye to the origin. The third row holds -f, hence the plus sign in its term.
    view[12] = -dot(s, eye);
    view[13] = -dot(u, eye);
    view[14] = dot(f, eye);
    Camera camera;
    camera.world = mat4Inverse(view);
    return camera;
}

Camera Camera::fromMatrix(const Mat4& m) {
    const Float3 z = normalise(column(m, 2));
    // The second axis of m only fixes the roll and its first is not read, so scale, skew and
    // mirroring do not reach the camera.
    const Float3 x = normalise(cross(column(m, 1), z));
    const Float3 y = cross(z, x);
    Camera camera;
    for (int c = 0; c < 3; ++c) {
        const Float3& axis = c == 0 ? x : c == 1 ? y : z;
        for (int r = 0; r < 3; ++r) camera.world[4 * c + r] = axis[static_cast<std::size_t>(r)];
        camera.world[4 * c + 3] = 0;
    }
    for (int r = 0; r < 4; ++r) camera.world[12 + r] = m[12 + r];
    return camera;
}

Camera orbitCamera(const Float3& target, float yaw, float pitch, float distance) {
    // Yaw 0 and pitch 0 put the eye on the target's +Z side. Pitch has to stay clear of a quarter
    // turn, where the view lines up with the up vector.
    const Float3 eye{target[0] + distance * std::cos(pitch) * std::sin(yaw), target[1] + distance * std::sin(pitch),
                     target[2] + distance * std::cos(pitch) * std::cos(yaw)};
    return Camera::lookAt(eye, target, {0, 1, 0});
}

}  // namespace tvx::scene
