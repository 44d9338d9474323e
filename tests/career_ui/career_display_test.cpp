// The five career screens drawn for real by both back ends on the sample
// game: the garage with its car on the stage, the map, the racers with the
// race accepted, the last-minute tuning with a slider held, and a won
// street race. The pictures are written as "<screen>-<back end>.png" into
// the test's binary folder and compared between the back ends.

#include <gtest/gtest.h>

#include <string>

#include "career_ui/screen_flow.h"
#include "race/race_setup.h"
#include "screen_pictures.h"

namespace tvx::career_ui {
namespace {

using render::Backend;
using ui::test::Picture;
using ui::test::Pictures;

constexpr double kBackendRmse = 4.0;

// Pixels in the box that are neither black nor the backdrop's grey.
int litPixels(const Picture& p, std::int32_t x0, std::int32_t y0, std::int32_t w, std::int32_t h) {
    int n = 0;
    for (std::int32_t y = y0; y < y0 + h; ++y) {
        for (std::int32_t x = x0; x < x0 + w; ++x) {
            const ui::test::Rgb c = p.at(x, y);
            n += c[0] + c[1] + c[2] > 60;
        }
    }
    return n;
}

class CareerPictures : public test::ScreenPictures {
protected:
    void shoot(render::IRenderer& real, Backend backend, Pictures& pictures) override {
        go(kGarageScreen);
        frames(30);
        keep(real, backend, "garage", pictures);

        career->state.mapTier = 2;
        go(kMapScreen);
        pointAt(0xF0);
        frame();
        keep(real, backend, "map", pictures);

        career->state.money = 100000;
        shopReturn().location = 1;
        go(kRacersScreen);
        menus->keys.press(ui::kDikReturn);
        frames(2);
        keep(real, backend, "racers", pictures);

        race::setPendingRaceSetup(race::RaceSetup{});
        go(kLastMinuteScreen);
        pointAt(0xEC);
        mouseButton(true);
        frames(2);
        keep(real, backend, "lastminute", pictures);
        mouseButton(false);
        frame();

        race::lastRaceResult() = {race::RaceKind::Street, race::RaceOutcome::Won, 1, 13.42, 14.05, 104.5, true};
        shopReturn().matchRacer = 12;
        career->streetDelta = 340;
        go(kStatsScreen);
        frame();
        keep(real, backend, "stats", pictures);
        race::takePendingRaceSetup();
    }
};

TEST_F(CareerPictures, FiveScreensOnBothBackEnds) {
    Pictures openGl, vulkan;
    capture(Backend::OpenGL, openGl);
    capture(Backend::Vulkan, vulkan);
    for (const Pictures* pictures : {&openGl, &vulkan}) {
        ASSERT_EQ(pictures->size(), 5u);
        const Picture& garage = pictures->at("garage");
        // The car on the stage (472, 327, 285 x 214, black behind it).
        EXPECT_GT(litPixels(garage, 500, 350, 230, 170), 2000) << "the car shows on the stage";
    }
    ui::test::expectBackEndsAlike(openGl, vulkan, kBackendRmse);
}

}  // namespace
}  // namespace tvx::career_ui
