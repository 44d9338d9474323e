#include "render/viewport.h"

#include <gtest/gtest.h>

namespace tvx::render {
namespace {

TEST(FitRectTest, Table) {
    struct Case {
        Vec2 aspect;
        int width, height;
        Rect want;
    };
    const Case cases[] = {
        {{800, 600}, 1920, 1080, {240, 0, 1440, 1080}},  // bars left and right
        {{800, 600}, 1280, 1024, {0, 32, 1280, 960}},    // bars above and below
        {{800, 600}, 801, 600, {0, 0, 800, 600}},        // the odd pixel goes to the right
        {{800, 600}, 800, 600, {0, 0, 800, 600}},
        {{800, 600}, 1024, 769, {0, 0, 1024, 768}},
        {{4, 3}, 3, 3, {0, 0, 3, 2}},                    // 2.25 rounds to 2
        {{2, 1}, 5, 5, {0, 1, 5, 3}},                    // 2.5 rounds away from zero
        {{0, 600}, 1024, 768, {0, 0, 1024, 768}},        // no aspect: the whole target
        {{800, -1}, 1024, 768, {0, 0, 1024, 768}},
        {{800, 600}, -5, 768, {0, 0, 0, 768}},
        {{800, 600}, 640, 0, {0, 0, 640, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitRect(c.aspect, c.width, c.height), c.want)
            << c.aspect.x << "x" << c.aspect.y << " in " << c.width << "x" << c.height;
    }
}

}  // namespace
}  // namespace tvx::render
