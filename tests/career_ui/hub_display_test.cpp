// The calendar, the shopper's event pages, the career record and the
// magazine drawn for real by both back ends on the sample game. The
// magazine's covers are written the way a tour win writes them: a frame
// read back from the renderer (the garage with its car, and the calendar),
// cut to the cover and blended with the cover template, saved as JPEG in
// the career's covers folder. The pictures go to "<screen>-<back end>.png"
// in the test's binary folder and are compared between the back ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "calendar_events.h"
#include "career_ui/screen_flow.h"
#include "core/image.h"
#include "game/career_calendar.h"
#include "race/race_cover.h"
#include "sample_game.h"
#include "screen_pictures.h"

namespace tvx::career_ui {
namespace {

using render::Backend;
using ui::test::Picture;
using ui::test::Pictures;
using test::eventAt;

constexpr double kBackendRmse = 4.0;

class HubPictures : public test::ScreenPictures {
protected:
    // The sample game's first cover template (the race pages' file).
    static const sampledata::GameFile& coverTemplate() {
        static const sampledata::SampleGame race = [] {
            sampledata::SampleGame game;
            sampledata::addRacePages(game);
            return game;
        }();
        for (const sampledata::GameFile& f : race.files) {
            if (f.path == "menu\\magazine\\magazine_01.tga") return f;
        }
        ADD_FAILURE() << "no cover template";
        return race.files.front();
    }

    // Cover n of the career from a picture, as the race's cover writer makes it.
    void writeCover(const Picture& frame, std::int32_t n) {
        core::Image cover = race::coverFromFrame(frame.pixels, frame.width, frame.height);
        const std::vector<std::uint8_t>& bytes = coverTemplate().data;
        std::string error;
        const std::optional<core::Image> overlay = core::decodeImage(bytes, "magazine_01.tga", error);
        ASSERT_TRUE(overlay.has_value()) << error;
        race::blendCoverTemplate(cover, *overlay);
        const std::filesystem::path folder = saves.path() / "covers" / "TESTER";
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(core::writeJpg(folder / ("COVER" + std::to_string(n) + ".JPG"), cover, 90, error)) << error;
    }

    void shoot(render::IRenderer& real, Backend backend, Pictures& pictures) override {
        game::CareerState& s = career->state;
        s.hours = 21 * game::kHoursPerWeek + 9;  // week 21 (shown as 22), day 2: the page of weeks 20 to 23
        s.money = 4200;
        s.events = {eventAt(2, 3, true, 1, 2),  eventAt(6, 7, true, 0, 1), eventAt(10, 11, true, 2, 3),
                    eventAt(17, 5, true, 1),     eventAt(20, 0, false, 0),  eventAt(21, 2, true, 1),
                    eventAt(22, 9, false, 0),    eventAt(68, 0, false, 0)};
        go(kGarageScreen);
        frames(30);
        keep(real, backend, "cover-source-garage", pictures);
        writeCover(pictures["cover-source-garage"], 0);

        go(kCalendarScreen);
        clickOn(0xF8);  // the registered event of week 21
        pointAt(0xFC);  // the tour's row
        frame();
        keep(real, backend, "calendar", pictures);
        writeCover(pictures["calendar"], 1);
        s.covers = 2;

        shopReturn().handedEvent = 6;
        go(kEventPageScreen);
        clickOn(236);
        pointAt(220);
        frame();
        keep(real, backend, "shopper_events", pictures);

        car().gloss = 2;
        s.hours = 18 * game::kHoursPerWeek;  // two weeks before the tour
        go(kTourPageScreen);
        pointAt(236);
        frame();
        keep(real, backend, "shopper_tvx", pictures);

        s.hours = 21 * game::kHoursPerWeek + 9;
        go(kCareerScreen);
        pointAt(0xF8);
        frame();
        keep(real, backend, "career", pictures);

        clickOn(0xF8);
        clickOn(0xFC);  // to the calendar's cover
        pointAt(0xFC);
        frame();
        keep(real, backend, "magazine", pictures);
    }
};

TEST_F(HubPictures, CalendarEventPagesCareerAndMagazineOnBothBackEnds) {
    Pictures openGl, vulkan;
    capture(Backend::OpenGL, openGl);
    capture(Backend::Vulkan, vulkan);
    for (const Pictures* pictures : {&openGl, &vulkan}) {
        ASSERT_EQ(pictures->size(), 6u);
        // The magazine shows the calendar's cover: the calendar page's grid
        // at the place of its first day cell (300, 110).
        const Picture& magazine = pictures->at("magazine");
        const Picture& calendar = pictures->at("calendar");
        EXPECT_TRUE(ui::test::closeTo(magazine.at(330, 130), calendar.at(330, 130), 40))
            << ui::test::show(magazine.at(330, 130)) << " against " << ui::test::show(calendar.at(330, 130));
    }
    ui::test::expectBackEndsAlike(openGl, vulkan, kBackendRmse);
}

}  // namespace
}  // namespace tvx::career_ui
