// The career's shops drawn for real by both back ends on the sample game:
// the used cars with an advert selected, the used parts, the paint shop
// with its turning car in a chosen paint and decal, and the part store.
// The pictures are written as "<screen>-<back end>.png" into the test's
// binary folder and compared between the back ends.

#include <gtest/gtest.h>

#include <string>

#include "career_ui/screen_flow.h"
#include "screen_pictures.h"

namespace tvx::career_ui {
namespace {

using render::Backend;
using ui::test::Picture;
using ui::test::Pictures;

constexpr double kBackendRmse = 4.0;

class ShopPictures : public test::ScreenPictures {
protected:
    void click(std::uint32_t topByte) {
        clickOn(topByte);
        frame();
    }

    void shoot(render::IRenderer& real, Backend backend, Pictures& pictures) override {
        career->state.money = 100000;
        go(kCarShopperScreen);
        click(244);
        keep(real, backend, "shopper_cars", pictures);

        go(kPartShopperScreen);
        click(240);
        keep(real, backend, "shopper_parts", pictures);

        car().rgb = {0.9f, 0.1f, 0.1f};
        go(kPaintShopScreen);
        click(0xA0);  // standard paint
        click(0xE8);  // the first decal
        frames(20);
        keep(real, backend, "paintshop", pictures);

        go(kPartStoreScreen);
        click(0xFC);
        keep(real, backend, "partstore", pictures);
    }
};

// Pixels of the box in a clearly red colour.
int redPixels(const Picture& p, std::int32_t x0, std::int32_t y0, std::int32_t w, std::int32_t h) {
    int n = 0;
    for (std::int32_t y = y0; y < y0 + h; ++y) {
        for (std::int32_t x = x0; x < x0 + w; ++x) {
            const ui::test::Rgb c = p.at(x, y);
            n += c[0] > c[1] + 40 && c[0] > c[2] + 40;
        }
    }
    return n;
}

TEST_F(ShopPictures, FourShopsOnBothBackEnds) {
    Pictures openGl, vulkan;
    capture(Backend::OpenGL, openGl);
    capture(Backend::Vulkan, vulkan);
    for (const Pictures* pictures : {&openGl, &vulkan}) {
        ASSERT_EQ(pictures->size(), 4u);
        // The car on the paint shop's stage (20, 50, 440 x 330), previewed red.
        EXPECT_GT(redPixels(pictures->at("paintshop"), 20, 50, 440, 330), 1000) << "the car shows in its new paint";
    }
    ui::test::expectBackEndsAlike(openGl, vulkan, kBackendRmse);
}

}  // namespace
}  // namespace tvx::career_ui
