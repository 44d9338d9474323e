// The paint shop: the car's colour on the sliders (pure red gives the hue
// slider's right end), the zoom's stops, the decal rows (nine scroll, eight
// do not), the cost of paint and decal, buying a paint job, the stored
// decal that is gone, a slider drag, and a preview that repaints only on a
// change.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "career_fixture.h"
#include "career_ui/screen_flow.h"
#include "career_ui/screen_parts.h"
#include "core/archive.h"
#include "game/game_data.h"
#include "game/text_helpers.h"

namespace tvx::career_ui {
namespace {

constexpr std::uint32_t kZoomIn = 0xFF, kZoomOut = 0xFC, kDecalDown = 0xC4, kThumb0 = 0xE8, kThumb7 = 0xCC;
constexpr std::uint32_t kStandard = 0xA0, kCustom = 0x9E, kBuy = 0x98, kNoDecal = 0xC0, kSaturation = 0xB0;

class PaintShopTest : public test::CareerScreenTest {
protected:
    PaintShopTest() {
        start();
        career->state.money = 100000;
    }

    void click(std::uint32_t topByte) {
        clickOn(topByte);
        frame();
    }

    // The staged car's field of view in the last frame, in degrees.
    float stageFov() const {
        const auto& params = renderer.frames().back().params;
        if (params.empty()) return 0;
        return 2 * std::atan(1 / params.back().proj[5]) * 180 / 3.14159265f;
    }

    std::size_t thumbnailsDrawn() const {
        std::size_t n = 0;
        for (const render::Sprite& s : renderer.frames().back().sprites) {
            const auto* texture = renderer.texture(s.texture);
            if (texture != nullptr && core::normalizeArchivePath(texture->desc.name).ends_with("_gui.jpg")) ++n;
        }
        return n;
    }

    // The knob of a slider track in the last frame: its x.
    std::int32_t knobX(std::int32_t track) {
        const ui::RefRect& at = menus->current->refRect(track);
        for (const render::Sprite& s : spritesOf("menu\\paintshop\\paint_redslider.jpg")) {
            if (static_cast<std::uint32_t>(s.y) == at.top) return static_cast<std::int32_t>(s.x);
        }
        return -1;
    }

    // A second car of the catalogue's nine-decal body, made current.
    void useNineDecalCar() {
        game::addSpecialCar(*career, "Wagon", "Car02.ini");
        career->state.currentCar = 1;
    }

    std::int64_t previewPaints() { return previewPaintsApplied(*menus->current); }
};

TEST_F(PaintShopTest, TheCarsColourSetsTheSliders) {
    car().rgb = {1, 0, 0};
    go(kPaintShopScreen);
    EXPECT_EQ(knobX(22), static_cast<std::int32_t>(menus->current->refRect(22).right)) << "hue 0 is the right end";

    // Green (120 degrees) is two thirds along; bought unchanged it stays green.
    car().rgb = {0, 0.5f, 0};
    car().gloss = 3;
    go(kPaintShopScreen);
    const ui::RefRect& hue = menus->current->refRect(22);
    EXPECT_EQ(knobX(22), static_cast<std::int32_t>(static_cast<float>(hue.left) +
                                                   static_cast<float>(hue.right - hue.left) * (1 - 120.0f / 360)));
    EXPECT_EQ(knobX(23), static_cast<std::int32_t>(menus->current->refRect(23).right));
    click(kBuy);
    tap(SDL_SCANCODE_Y);
    EXPECT_EQ(menus->currentId, kGarageScreen);
    EXPECT_NEAR(car().rgb[0], 0, 1e-4);
    EXPECT_NEAR(car().rgb[1], 0.5f, 1e-4);
    EXPECT_NEAR(car().rgb[2], 0, 1e-4);
    EXPECT_EQ(car().gloss, 3);
}

TEST_F(PaintShopTest, ZoomStopsAt15And90) {
    go(kPaintShopScreen);
    EXPECT_NEAR(stageFov(), 65, 0.01);
    pointAt(kZoomIn);
    mouseButton(true);
    frames(10);
    EXPECT_NEAR(stageFov(), 15, 0.01);
    frame();
    EXPECT_NEAR(stageFov(), 15, 0.01);
    mouseButton(false);
    pointAt(kZoomOut);
    mouseButton(true);
    frames(16);
    EXPECT_NEAR(stageFov(), 90, 0.01);
    mouseButton(false);
    frame();
    click(0xB8);  // reset
    EXPECT_NEAR(stageFov(), 65, 0.01);
}

TEST_F(PaintShopTest, NineDecalsScrollARowEightDoNot) {
    useNineDecalCar();
    go(kPaintShopScreen);
    EXPECT_EQ(thumbnailsDrawn(), 8u);
    click(kDecalDown);
    EXPECT_EQ(thumbnailsDrawn(), 7u) << "decals 2 to 8";
    click(kDecalDown);
    EXPECT_EQ(thumbnailsDrawn(), 7u) << "the last row is shown";
    click(kThumb7);  // no decal there: nothing changes
    EXPECT_TRUE(printedText("$150  4 hours"));

    // Eight decals of the test car's body: three of the catalogue, five more.
    rebuild();
    start();
    const auto gui = vfs.read("Paintshop/CARA_01/Flames_01_GUI.jpg");
    const auto tga = vfs.read("Paintshop/CARA_01/Flames_01.tga");
    ASSERT_TRUE(gui && tga);
    for (int d = 0; d < 5; ++d) {
        overlay->add(fmt::format("Paintshop\\CARA_01\\Extra_{:02}.tga", d), *tga);
        overlay->add(fmt::format("Paintshop\\CARA_01\\Extra_{:02}_GUI.jpg", d), *gui);
    }
    go(kPaintShopScreen);
    EXPECT_EQ(thumbnailsDrawn(), 8u);
    click(kDecalDown);
    EXPECT_EQ(thumbnailsDrawn(), 8u);
}

TEST_F(PaintShopTest, PaintAndDecalCostsAndTheNoDecalButton) {
    go(kPaintShopScreen);
    EXPECT_TRUE(printedText("$150  4 hours")) << "rattle can";
    click(kStandard);
    click(kThumb0);
    EXPECT_TRUE(printedText("$750  8 hours")) << "B_Paint_01 450 and 6.5 h, B_Decal_00 300 and 2.5 h";
    click(kNoDecal);
    EXPECT_TRUE(printedText("$450  6 hours"));
    click(kCustom);
    EXPECT_TRUE(printedText("$1200  8 hours"));
}

TEST_F(PaintShopTest, BuyingAPaintJobWithADecal) {
    useNineDecalCar();
    go(kPaintShopScreen);
    click(kStandard);
    click(kThumb0 - 4);  // the second thumbnail
    career->state.money = 749;
    click(kBuy);
    EXPECT_TRUE(drawn("menu\\paintshop\\paint_nomoney_popup.JPG"));
    tap(SDL_SCANCODE_SPACE);
    career->state.money = 750;
    frame();
    click(kBuy);
    ASSERT_TRUE(drawn("menu\\paintshop\\paint_areyousure_popup.JPG"));
    tap(SDL_SCANCODE_Y);
    EXPECT_EQ(menus->currentId, kGarageScreen);
    const game::OwnedCar& wagon = career->state.cars[1];
    EXPECT_EQ(career->state.money, 0);
    EXPECT_EQ(wagon.gloss, 2);
    EXPECT_EQ(wagon.decal, 1);
    const std::string decal = game::stringFromCharField(wagon.decalName);
    EXPECT_TRUE(decal.starts_with("Paintshop\\")) << decal;
    EXPECT_TRUE(decal.ends_with(".tga")) << decal;

    // Back in the shop the decal is chosen again, a stored name that is gone is not.
    go(kPaintShopScreen);
    EXPECT_TRUE(printedText("$750  8 hours"));
    std::snprintf(career->state.cars[1].decalName.data(), 160, "Paintshop\\CARB_02\\Gone.tga");
    go(kPaintShopScreen);
    EXPECT_TRUE(printedText("$450  6 hours"));
}

TEST_F(PaintShopTest, ASliderFollowsTheMouseWhileHeld) {
    go(kPaintShopScreen);
    pointAt(kSaturation);
    mouseButton(true);
    frames(2);  // the grab, then the frame that shows it
    EXPECT_TRUE(menus->hideCursor);
    EXPECT_TRUE(drawn("menu\\paintshop\\paint_greenslider.jpg"));
    moveMouse(-300);  // 1.5 to the left: clamped at 0
    frame();
    mouseButton(false);
    frames(2);
    EXPECT_FALSE(menus->hideCursor);
    EXPECT_EQ(knobX(23), static_cast<std::int32_t>(menus->current->refRect(23).left));
    click(kBuy);
    tap(SDL_SCANCODE_Y);
    EXPECT_EQ(car().rgb[0], car().rgb[1]) << "no saturation: a grey";
    EXPECT_EQ(car().rgb[1], car().rgb[2]);
}

TEST_F(PaintShopTest, AnUnchangedPreviewRepaintsNothing) {
    go(kPaintShopScreen);
    frame();
    const std::int64_t first = previewPaints();
    EXPECT_GE(first, 1);
    frames(5);
    EXPECT_EQ(previewPaints(), first);
    click(kCustom);
    EXPECT_EQ(previewPaints(), first + 1);
    frames(3);
    EXPECT_EQ(previewPaints(), first + 1);
}

TEST_F(PaintShopTest, EscAndBackLeaveForTheGarage) {
    go(kPaintShopScreen);
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(menus->currentId, kGarageScreen);
    go(kPaintShopScreen);
    click(0xA8);
    EXPECT_EQ(menus->currentId, kGarageScreen);
}

}  // namespace
}  // namespace tvx::career_ui
