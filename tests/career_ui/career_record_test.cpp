// The career record and the magazine: the events placed in and their
// scrolling, the record's texts, the covers button, paging through the
// covers in both directions, and covers that cannot be shown (a missing
// file, a covers folder that would leave the saves folder).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "calendar_events.h"
#include "career_fixture.h"
#include "career_ui/screen_flow.h"
#include "core/image.h"
#include "game/career_calendar.h"
#include "game/text_helpers.h"
#include "log_capture.h"

namespace tvx::career_ui {
namespace {

using test::CareerScreenTest;

constexpr std::uint32_t kScrollUp = 0xFF;
constexpr std::uint32_t kScrollDown = 0xFC;
constexpr std::uint32_t kCovers = 0xF8;
constexpr std::uint32_t kLeft = 0xFF;
constexpr std::uint32_t kRight = 0xFC;
constexpr std::uint32_t kMagazineBack = 0xFB;

// An event registered (unless said) with its bracket and place.
game::CalendarEvent placed(std::uint32_t week, std::uint16_t title, std::uint32_t bracket, std::uint16_t place,
                           bool registered = true) {
    return test::eventAt(week, title, registered, bracket, place);
}

class CareerRecordTest : public CareerScreenTest {
protected:
    CareerRecordTest() { start(); }

    // Covers 0..count-1 in the career's covers folder, cover n being
    // 100 + n pixels wide, so that the one shown can be told apart.
    void writeCovers(int count) {
        std::string error;
        const std::filesystem::path folder = saves.path() / "covers" / "TESTER";
        std::filesystem::create_directories(folder);
        for (int n = 0; n < count; ++n) {
            core::Image cover;
            cover.width = 100 + n;
            cover.height = 60;
            cover.pixels.assign(static_cast<std::size_t>(cover.width * cover.height * 4), 200);
            ASSERT_TRUE(core::writeJpg(folder / ("COVER" + std::to_string(n) + ".JPG"), cover, 90, error)) << error;
        }
        career->state.covers = count;
    }

    // The width of the cover drawn in the last frame, or 0.
    float shownCoverWidth() const {
        if (renderer.frames().empty()) return 0;
        for (const render::Sprite& s : renderer.frames().back().sprites) {
            const auto* texture = renderer.texture(s.texture);
            if (texture != nullptr && texture->desc.name.find("COVER") != std::string::npos) return s.w;
        }
        return 0;
    }
};

TEST_F(CareerRecordTest, PlacedEventsAreListedAndScroll) {
    career->state.events = {
        placed(1, 3, 0, 1),         placed(2, 4, 4, 2),  // bracket 4: no class label
        placed(3, 5, 1, 0),                              // registered, no place
        placed(4, 6, 2, 3, false),                       // not registered
        placed(5, 7, 3, 5),         placed(6, 8, 1, 2), placed(7, 9, 2, 1),
        placed(40, 10, 1, 1),                            // after the current week
    };
    career->state.hours = 10 * game::kHoursPerWeek;
    go(kCareerScreen);
    for (const char* t : {"20 - 22 sec", "1st", "$300", "2nd", "$2275", "5th", "$0", "sub 12 sec"}) {
        EXPECT_TRUE(printedText(t)) << t;
    }
    EXPECT_TRUE(drawn("menu\\career\\career_event_04.jpg")) << "the bracket-4 event's title";
    EXPECT_FALSE(drawn("menu\\career\\career_event_05.jpg")) << "no place";
    EXPECT_FALSE(drawn("menu\\career\\career_event_06.jpg")) << "not registered";
    EXPECT_FALSE(drawn("menu\\career\\career_event_09.jpg")) << "the fifth row waits for a scroll";
    EXPECT_FALSE(drawn("menu\\career\\career_event_10.jpg")) << "after the current week";

    clickOn(kScrollDown);
    clickOn(kScrollDown);  // stops with the last event in the fourth row
    frame();
    EXPECT_TRUE(drawn("menu\\career\\career_event_09.jpg"));
    EXPECT_FALSE(drawn("menu\\career\\career_event_03.jpg"));
    EXPECT_TRUE(drawn("menu\\career\\career_event_04.jpg"));
    clickOn(kScrollUp);
    clickOn(kScrollUp);
    frame();
    EXPECT_TRUE(drawn("menu\\career\\career_event_03.jpg"));
}

TEST_F(CareerRecordTest, TheRecordsTexts) {
    game::CareerState& s = career->state;
    s.lifetimeEarnings = 1234;
    s.placeCounts = {3, 2, 1};
    s.hours = 77;
    s.raceWins = 9;
    s.raceLosses = 4;
    go(kCareerScreen);
    for (const char* t : {"Tester", "$1234", "3", "2", "1", "77 hours", "9/4", "--.--"}) {
        EXPECT_TRUE(printedText(t)) << t;
    }
    s.bestEt = 11.5f;
    frame();
    EXPECT_TRUE(printedText("11.50"));

    // Without covers the covers button is dead and dark.
    EXPECT_FALSE(drawn("menu\\career\\career_covers.jpg"));
    pointAt(kCovers);
    frame();
    EXPECT_FALSE(drawn("menu\\career\\career_covers_roll.jpg"));
    clickOn(kCovers);
    EXPECT_EQ(menus->currentId, kCareerScreen);
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(menus->currentId, kGarageScreen);
}

TEST_F(CareerRecordTest, CoversPageBothWays) {
    writeCovers(3);
    go(kCareerScreen);
    EXPECT_TRUE(drawn("menu\\career\\career_covers.jpg"));
    clickOn(kCovers);
    ASSERT_EQ(menus->currentId, kMagazineScreen);
    frame();
    EXPECT_EQ(shownCoverWidth(), 100);
    for (const float want : {101.f, 102.f, 100.f}) {
        clickOn(kRight);
        frame();
        EXPECT_EQ(shownCoverWidth(), want);
    }
    for (const float want : {102.f, 101.f, 100.f}) {
        clickOn(kLeft);
        frame();
        EXPECT_EQ(shownCoverWidth(), want);
    }
    clickOn(kMagazineBack);
    EXPECT_EQ(menus->currentId, kCareerScreen);
    go(kMagazineScreen);
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(menus->currentId, kCareerScreen);
}

TEST_F(CareerRecordTest, CoversThatCannotBeShown) {
    struct Case {
        const char* name;
        const char* folder;
        const char* logged;
    };
    const Case cases[] = {
        {"a missing cover file", "covers\\TESTER", "magazine: "},
        {"a folder that climbs out", "..\\..\\x", "magazine: covers folder '..\\..\\x' leaves the saves folder"},
        {"a rooted folder", "\\covers", "magazine: covers folder '\\covers' leaves the saves folder"},
        {"a drive", "C:\\covers", "magazine: covers folder 'C:\\covers' leaves the saves folder"},
    };
    writeCovers(1);
    // Cover 1 is missing.
    career->state.covers = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game::copyToCharField(career->state.coversDir, c.folder);
        tvx::test::LogCapture log;
        go(kMagazineScreen);
        if (std::string(c.name) == "a missing cover file") {
            EXPECT_EQ(shownCoverWidth(), 100) << "cover 0 is there";
            clickOn(kRight);
            frame();
            EXPECT_EQ(shownCoverWidth(), 0);
            EXPECT_EQ(log.count("magazine: " + (saves.path() / "covers" / "TESTER" / "COVER1.JPG").string()), 1)
                << log.text();
        } else {
            EXPECT_EQ(shownCoverWidth(), 0);
            EXPECT_EQ(log.count(c.logged), 1) << log.text();
        }
        clickOn(kRight);  // the arrows and back still work
        clickOn(kMagazineBack);
        EXPECT_EQ(menus->currentId, kCareerScreen);
    }
}

}  // namespace
}  // namespace tvx::career_ui
