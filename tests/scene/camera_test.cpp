// Matrices and cameras: the retail conversion, the inverse, projection, and
// the three ways to place a camera.

#include "scene/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene_fixtures.h"

namespace tvx::scene {
namespace {

using test::translation;

constexpr float kPi = 3.14159265f;

// Elements are stored column by column: element 4 * column + row, with the translation in 12 to
// 14.
void expectNear(const Mat4& a, const Mat4& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

void expectNear(const Float3& a, const Float3& b, float tolerance = 1e-4f) {
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

// A matrix with no zero entry and a non-trivial inverse.
Mat4 skewed() {
    Mat4 m;
    const float values[16] = {2, 0.5f, -1, 0, 0.25f, 3, 0.75f, 0, 1.5f, -0.5f, 1, 0, 4, -2, 7, 1};
    for (int i = 0; i < 16; ++i) m[i] = values[i];
    return m;
}

// A new Mat4 is the identity, so setting the diagonal is enough; the other elements are already 0.
Mat4 diag(float a, float b, float c, float d) {
    Mat4 m;
    m[0] = a, m[5] = b, m[10] = c, m[15] = d;
    return m;
}

TEST(Camera, RetailMatricesBecomeSMS) {
    expectNear(convertGameMatrix(Mat4{}, false), Mat4{});
    const Mat4 moved = convertGameMatrix(translation(1, 2, 3), false);
    expectNear(moved, translation(1, 2, -3));

    // Multiplying by this matrix on both sides negates the elements that have z as either their
    // row or their column, but not both. Element 10 has both, is negated twice and keeps its
    // value, while a translation of (1, 2, 3) becomes (1, 2, -3).
    const Mat4 s = diag(1, 1, -1, 1);
    const Mat4 m = skewed();
    expectNear(convertGameMatrix(m, false), mat4Multiply(s, mat4Multiply(m, s)));
    EXPECT_EQ(convertGameMatrix(m, false)[10], m[10]);
    // With the flag set, the matrix is inverted first and the result is then converted.
    expectNear(convertGameMatrix(m, true), mat4Multiply(s, mat4Multiply(mat4Inverse(m), s)));
    expectNear(mat4Multiply(mat4Inverse(m), m), Mat4{});
}

TEST(Camera, MultiplyAppliesTheRightHandMatrixFirst) {
    Mat4 turn;  // a quarter turn about z: x goes to y
    turn[0] = 0, turn[1] = 1, turn[4] = -1, turn[5] = 0;
    const Mat4 both = mat4Multiply(translation(5, 0, 0), turn);
    // The turn takes (1, 0, 0) to (0, 1, 0) and the move then gives (5, 1, 0). In the other order
    // the point would go to (6, 0, 0) and end at (0, 6, 0).
    expectNear(transformPoint(both, {1, 0, 0}), {5, 1, 0});
}

TEST(Camera, Projection) {
    Camera c;
    c.fovY = kPi / 2;
    c.near = 1;
    c.far = 3;
    const Mat4 p = c.projection(1);
    Mat4 expected;
    // The identity's 1 in element 15 has to go, because a perspective matrix takes w from -z
    // alone.
    expected.m.fill(0);
    // With a 90 degree angle the scale is 1 / tan(45 degrees) = 1. For near 1 and far 3, element
    // 10 is -(3 + 1) / (3 - 1) = -2 and element 14 is -2 * 3 * 1 / (3 - 1) = -3, so depth runs
    // from -1 at the near plane to 1 at the far plane.
    expected[0] = 1, expected[5] = 1, expected[10] = -2, expected[11] = -1, expected[14] = -3;
    expectNear(p, expected);
    EXPECT_NEAR(c.projection(2)[0], 0.5f, 1e-6f);
    const Camera defaults;
    EXPECT_NEAR(defaults.fovY, kPi / 3, 1e-6f);
    EXPECT_EQ(defaults.near, 0.1f);
    EXPECT_EQ(defaults.far, 1000.0f);
}

TEST(Camera, LookAtViewPutsTheEyeAtTheOriginAndTheTargetAhead) {
    const Float3 eye{3, 4, 5}, target{-1, 2, 0};
    const Camera c = Camera::lookAt(eye, target, {0, 1, 0});
    const Mat4 view = c.view();
    expectNear(transformPoint(view, eye), {0, 0, 0});
    const Float3 ahead = transformPoint(view, target);
    const float distance = std::sqrt(16.0f + 4.0f + 25.0f);
    // The camera looks along its negative z axis, so the target lies at minus its distance, the
    // root of 45.
    expectNear(ahead, {0, 0, -distance});
    expectNear(Float3{c.world[12], c.world[13], c.world[14]}, eye);
    // Up stays up: a point above the target is above the view's centre.
    EXPECT_GT(transformPoint(view, {-1, 3, 0})[1], 0.5f);
    EXPECT_NEAR(c.fovY, kPi / 3, 1e-6f);
}

TEST(Camera, OrbitCameraSitsOnTheAskedSide) {
    const Float3 target{1, 2, 3};
    const auto eyeOf = [](const Camera& c) { return Float3{c.world[12], c.world[13], c.world[14]}; };
    expectNear(eyeOf(orbitCamera(target, kPi / 2, 0, 10)), {11, 2, 3});
    expectNear(eyeOf(orbitCamera(target, 0, 0, 10)), {1, 2, 13});
    // Yaw 0 is the +z side and a quarter turn is the +x side. A positive pitch raises the eye: 10
    // * sin(30 degrees) = 5 above the target's height of 2 gives 7.
    expectNear(eyeOf(orbitCamera(target, 0, kPi / 6, 10)), {1, 7, 3 + 10 * std::cos(kPi / 6)});
    expectNear(transformPoint(orbitCamera(target, 1.0f, 0.3f, 7).view(), target), {0, 0, -7});
}

TEST(Camera, FromMatrixKeepsPositionAndThirdAxisAndDropsScale) {
    Mat4 m;
    // A node turned a quarter about y (its z axis along +x), scaled by 2.
    m[0] = 0, m[2] = -2;
    m[5] = 2;
    // The third column is (2, 0, 0) and has to come out as (1, 0, 0).
    m[8] = 2, m[10] = 0;
    m[12] = 4, m[13] = 5, m[14] = 6;
    const Camera c = Camera::fromMatrix(m);
    for (int col = 0; col < 3; ++col) {
        const float length = std::sqrt(c.world[4 * col] * c.world[4 * col] + c.world[4 * col + 1] * c.world[4 * col + 1] +
                                       c.world[4 * col + 2] * c.world[4 * col + 2]);
        EXPECT_NEAR(length, 1, 1e-6f) << "column " << col;
        EXPECT_EQ(c.world[4 * col + 3], 0);
    }
    expectNear(Float3{c.world[8], c.world[9], c.world[10]}, Float3{1, 0, 0});
    expectNear(Float3{c.world[4], c.world[5], c.world[6]}, Float3{0, 1, 0});
    // The position is copied exactly; only the axes lose the scale of 2.
    for (int r = 0; r < 4; ++r) EXPECT_EQ(c.world[12 + r], m[12 + r]);
    EXPECT_EQ(c.far, 1000.0f);
}

}  // namespace
}  // namespace tvx::scene
