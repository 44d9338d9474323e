#pragma once
// The scene's geometry: the conversion of the retail game's matrices into the
// scene's right-handed, +Y-up frame, the general inverse, and the camera with
// its view and projection and three ways to place it. A camera looks down its
// local -Z axis.

#include <array>

#include "scene/mat4.h"

namespace tvx::scene {

using Float3 = std::array<float, 3>;

// The inverse by cofactors (adjugate over determinant), with no test for a
// singular matrix.
Mat4 mat4Inverse(const Mat4& m);

// m (first inverted when `invert` is set) in the scene's frame: S x m x S with
// S = diag(1, 1, -1, 1), so the entries of row 2 and of column 2 change sign
// except element 10.
Mat4 convertGameMatrix(const Mat4& m, bool invert);

// The point p (w = 1) through m.
Float3 transformPoint(const Mat4& m, const Float3& p);

struct Camera {
    Mat4 world;                // camera to world
    float fovY = 1.0471976f;   // vertical field of view, radians (60 degrees)
    float near = 0.1f;
    float far = 1000.0f;

    // World to camera: the inverse of `world`.
    Mat4 view() const;
    // Perspective with clip depth -1 at the near plane and +1 at the far one.
    Mat4 projection(float aspect) const;

    // At `eye`, looking at `target`, `up` giving the roll.
    static Camera lookAt(const Float3& eye, const Float3& target, const Float3& up);
    // At the matrix's position looking down its third axis reversed; the
    // matrix's third axis and translation are kept exactly, the other two axes
    // are made orthonormal to it.
    static Camera fromMatrix(const Mat4& m);
};

// The look-at camera from target + distance x (cos pitch sin yaw, sin pitch,
// cos pitch cos yaw) towards the target, up (0, 1, 0); angles in radians.
Camera orbitCamera(const Float3& target, float yaw, float pitch, float distance);

}  // namespace tvx::scene
