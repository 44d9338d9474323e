#pragma once
// The display suites' fixture: a fresh career and menus drawn by the real
// renderer of one back end at a time, the pictures kept by name (written as
// "<name>-<back end>.png" into the test's binary folder).

#include <gtest/gtest.h>

#include <string>

#include "career_fixture.h"
#include "display_pictures.h"
#include "platform/display.h"

namespace tvx::career_ui::test {

class ScreenPictures : public CareerScreenTest {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(platform::init(error)) << error;
    }
    static void TearDownTestSuite() { platform::shutdown(); }

    // Draws the screens of `shoot` with that back end.
    void capture(render::Backend backend, ui::test::Pictures& pictures) {
        rebuild();
        start();
        ui::test::drawWithBackend(backend, [&](render::IRenderer& real) {
            menus->sprites.renderer = &real;
            shoot(real, backend, pictures);
            menus->sprites.releaseAll();
        });
    }

    void keep(render::IRenderer& real, render::Backend backend, const std::string& name,
              ui::test::Pictures& pictures) {
        ui::test::keepPicture(real, backend, name, pictures[name]);
    }

    virtual void shoot(render::IRenderer& real, render::Backend backend, ui::test::Pictures& pictures) = 0;
};

}  // namespace tvx::career_ui::test
