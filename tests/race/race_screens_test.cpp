// The race's menu screens on the sample game's pages, drawn through the
// recording renderer by a started menu runtime with the career on the
// sample catalogue: the dragstrip event page through an event (qualifying,
// a failed qualifying, all stages won), its disabled keys, and the quick
// stats page with and without a result.

#include "race/race_screens.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "game/career.h"
#include "game/career_calendar.h"
#include "game/career_tables.h"
#include "log_capture.h"
#include "race/race_setup.h"
#include "race_world.h"
#include "recording_renderer.h"
#include "sample_catalogue.h"
#include "ui/menu_system.h"

namespace tvx::race {
namespace {

// Kept unsigned because these values do not fit a signed 32-bit integer; pointAt casts them to
// compare with what pickKeyOf returns.
constexpr std::uint32_t kLastMinuteKey = 0xFF000000u, kRaceKey = 0xFC000000u, kGarageKey = 0xF8000000u;

// Owns a fresh career, a renderer that records frames, and a started menu system that points at
// both. The declaration order matters: the career is built with rng, and menus comes after career
// and renderer so that it is destroyed before the objects it points to.
class RaceScreensTest : public ::testing::Test {
protected:
    RaceScreensTest() : career(test::sampleCatalogue(), rng) {
        registerScreens();
        career.newCareer("Ann");
        ui::MenuDeps deps;
        deps.vfs = &test::raceWorld().vfs;
        deps.career = &career;
        // Stands in for starting a quick race: it only counts the requests, which the quick stats
        // test reads.
        deps.services.quickRace = [this] {
            ++quickRaces;
            return true;
        };
        menus = std::make_unique<ui::MenuSystem>(std::move(deps));
        std::string error;
        // A non-fatal check, because a fatal ASSERT returns from its function and does not compile
        // in a constructor.
        EXPECT_TRUE(menus->start(error)) << error;
        menus->titleVideoActive = false;
        menus->sprites.renderer = &renderer;
    }
    ~RaceScreensTest() override {
        // The last result and the pending setup are reached through free functions and outlive the
        // fixture, so both are emptied here. Otherwise a race asked for in one test would still be
        // pending in the next.
        menus->sprites.renderer = nullptr;
        lastRaceResult() = {};
        takePendingRaceSetup();
    }

    // A registered event in this week, at that stage with those results.
    void eventAt(std::int32_t stage, std::array<std::uint32_t, 4> won, std::uint32_t bracket = 1) {
        // The week comes from the career's own clock, so the event counts as this week's whatever
        // hour a new career starts at.
        const std::uint32_t week = game::splitCalendarHours(career.state.hours).week;
        career.state.events.clear();
        game::CalendarEvent event;
        event.week = week;
        event.title = 3;
        event.registered = 1;
        event.bracket = bracket;
        career.state.events.push_back(event);
        career.eventBracket = static_cast<std::int32_t>(bracket);
        career.eventStage = stage;
        career.stageWon = won;
        // Stage 0 is the qualifying run and takes kind 6; each later stage takes 7, including
        // stage 4, where the event is over.
        career.pendingKind = stage == 0 ? 6 : 7;
    }
    void show(std::int32_t id) {
        menus->gotoScreen(id);
        // Draws the screen once after the switch, since drawn and drawnAt look only at the last
        // recorded frame.
        menus->frame(1.0 / 60, 800, 600);
    }
    // Refs belong to the current screen, so this is meaningful only after show has switched to the
    // screen under test.
    const ui::RefRect& ref(std::int32_t id) const { return menus->current->refRect(id); }
    // Whether the last frame drew the image at the top-left of the ref.
    bool drawnAt(const std::string& image, std::int32_t refId) const {
        const std::string name = "menu/dragstrip/" + image;
        const ui::RefRect& r = ref(refId);
        for (const render::Sprite& s : renderer.frames().back().sprites) {
            const auto* t = renderer.texture(s.texture);
            // A sprite whose texture the renderer does not know is passed over. The position must
            // match exactly, so the right image in the wrong slot fails.
            if (t != nullptr && t->desc.name == name && s.x == static_cast<float>(r.left) &&
                s.y == static_cast<float>(r.top)) {
                return true;
            }
        }
        return false;
    }
    // Takes the full image name and ignores the position, which suits the roll-over highlights.
    bool drawn(const std::string& name) const {
        return std::any_of(renderer.frames().back().sprites.begin(), renderer.frames().back().sprites.end(),
                           [&](const render::Sprite& s) {
                               const auto* t = renderer.texture(s.texture);
                               return t != nullptr && t->desc.name == name;
                           });
    }
    // Compares whole strings: "Qualify" is not found in a printed "Qualifying".
    bool printed(const std::string& text) const {
        return std::find(menus->printedTexts.begin(), menus->printedTexts.end(), text) != menus->printedTexts.end();
    }
    // The cursor on the middle of the region with the key, then a frame
    // (with a click when asked).
    void pointAt(std::uint32_t key, bool click) {
        const auto& hits = menus->current->hits;
        const auto hit = std::find_if(hits.begin(), hits.end(),
                                      [&](const ui::HitRect& h) { return ui::pickKeyOf(h.value) == static_cast<std::int32_t>(key); });
        // A missing key ends only this helper, not the test that called it.
        ASSERT_NE(hit, hits.end());
        menus->setCursor(static_cast<std::int32_t>((hit->left + hit->right) / 2),
                         static_cast<std::int32_t>((hit->top + hit->bottom) / 2));
        // Set before the frame, so that the frame sees the click together with the new cursor
        // position.
        menus->clicked = click;
        menus->frame(1.0 / 60, 800, 600);
    }

    game::CareerRng rng{1, 0};
    game::Career career;
    test::RecordingRenderer renderer;
    std::unique_ptr<ui::MenuSystem> menus;
    int quickRaces = 0;
};

TEST_F(RaceScreensTest, TheLadderBeforeTheQualifyingRun) {
    // Stage 0 makes slot 3, the qualifying run, the next one up, and leaves the three stage slots
    // 6, 8 and 11 upcoming.
    eventAt(0, {0, 0, 0, 0}, 1);
    show(kDragstripScreenId);
    EXPECT_TRUE(drawnAt("dragstrip_event_03.jpg", 0));
    EXPECT_TRUE(printed("15-20 sec."));
    EXPECT_TRUE(printed("Qualify"));
    EXPECT_TRUE(drawnAt("dragstrip_msg_nextup.jpg", 3));
    for (const std::int32_t slot : {6, 8, 11}) EXPECT_TRUE(drawnAt("dragstrip_msg_upcoming.jpg", slot)) << slot;
    EXPECT_TRUE(drawnAt("dragstrip_lastminute.jpg", 13));
    EXPECT_TRUE(drawnAt("dragstrip_raceback.jpg", 14));
    EXPECT_FALSE(drawnAt("dragstrip_garageback.jpg", 16));
    EXPECT_TRUE(drawnAt("dragstrip_number_first.jpg", 10)) << "stage 0 counts as first";
    EXPECT_TRUE(printed("$0"));

    // The garage key shows no highlight and does nothing while the event runs.
    pointAt(kGarageKey, true);
    EXPECT_FALSE(drawn("menu/dragstrip/dragstrip_garageback_roll.jpg"));
    EXPECT_EQ(menus->currentId, kDragstripScreenId);
    pointAt(kRaceKey, false);
    EXPECT_TRUE(drawn("menu/dragstrip/dragstrip_raceback_roll.jpg"));
    // The race button makes the qualifying run pending and asks for the race.
    menus->clicked = true;
    // The cursor still rests on the race key from the pointAt above, so this click lands there.
    menus->frame(1.0 / 60, 800, 600);
    const std::optional<RaceSetup> setup = takePendingRaceSetup();
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->kind, RaceKind::Qualifying);
}

TEST_F(RaceScreensTest, AfterAFailedQualifyingTheEventIsOverWithLastPlace) {
    // Stage 4 with a zero in the first entry of the results means the qualifying run was lost, so
    // slot 3 shows the disqualification and its time, 16.25.
    eventAt(4, {0, 0, 0, 0}, 2);
    career.stageEt = {16.25, 0, 0, 0};
    show(kDragstripScreenId);
    EXPECT_TRUE(printed("Done"));
    EXPECT_TRUE(drawnAt("dragstrip_msg_disqualified.jpg", 3));
    EXPECT_TRUE(printed("16.25"));
    EXPECT_TRUE(drawnAt("dragstrip_number_dq.jpg", 10));
    EXPECT_TRUE(drawnAt("dragstrip_msg_lastplace.jpg", 17));
    EXPECT_TRUE(drawnAt("dragstrip_garageback.jpg", 16));
    EXPECT_FALSE(drawnAt("dragstrip_raceback.jpg", 14));
    EXPECT_TRUE(printed("$0"));

    // Now the race keys do nothing and the garage button ends the event.
    pointAt(kLastMinuteKey, true);
    EXPECT_FALSE(drawn("menu/dragstrip/dragstrip_lastminute_roll.jpg"));
    EXPECT_FALSE(hasPendingRaceSetup());
    // Read before the click, because ending the event moves the career clock on by 8 hours.
    const std::uint32_t hours = career.state.hours;
    pointAt(kGarageKey, true);
    EXPECT_EQ(menus->currentId, 12);
    EXPECT_EQ(career.state.hours, hours + 8);
}

TEST_F(RaceScreensTest, AllStagesWonGiveFirstPlaceAndTheFirstPrize) {
    eventAt(4, {1, 1, 1, 1}, 3);
    show(kDragstripScreenId);
    for (const std::int32_t slot : {6, 8, 11}) EXPECT_TRUE(drawnAt("dragstrip_msg_win.jpg", slot)) << slot;
    EXPECT_TRUE(drawnAt("dragstrip_msg_qualified.jpg", 3));
    EXPECT_TRUE(drawnAt("dragstrip_msg_firstplace.jpg", 17));
    EXPECT_TRUE(drawnAt("dragstrip_number_first.jpg", 10));
    // The expected prize is taken from the career's own table for bracket 3 and place 1, so a
    // change to the prizes does not break this test.
    EXPECT_TRUE(printed("$" + std::to_string(game::eventPrize(3, 1))));
    EXPECT_TRUE(printed("sub 12 sec."));
    // Esc ends the event as the garage button does.
    SDL_Event esc{};
    esc.type = SDL_EVENT_KEY_DOWN;
    esc.key.scancode = SDL_SCANCODE_ESCAPE;
    menus->handleEvent(esc);
    menus->frame(1.0 / 60, 800, 600);
    EXPECT_EQ(menus->currentId, 12);
    // Index 0 counts first places, so finishing the event has also entered the result in the
    // career.
    EXPECT_EQ(career.state.placeCounts[0], 1);
}

TEST_F(RaceScreensTest, TheTopBracketHasNoLabelAndAWeekWithoutAnEventOnlyTheBase) {
    // The results start with the qualifying run: {1, 0, 0, 0} at stage 2 means qualified, stage 1
    // lost (slot 6) and stage 2 still to run (slot 8). Bracket 4 lies past the four labels.
    eventAt(2, {1, 0, 0, 0}, 4);
    show(kDragstripScreenId);
    EXPECT_TRUE(printed("Stage 2"));
    EXPECT_TRUE(drawnAt("dragstrip_msg_loss.jpg", 6));
    EXPECT_TRUE(drawnAt("dragstrip_msg_nextup.jpg", 8));
    for (const char* label : {"20-22 sec.", "15-20 sec.", "12-15 sec.", "sub 12 sec."}) EXPECT_FALSE(printed(label));

    career.state.events.clear();
    // Must exist before the screen is shown again, to catch the error logged on the way.
    test::LogCapture log;
    show(kDragstripScreenId);
    EXPECT_EQ(log.count("[error] dragstrip: no event this week"), 1) << log.text();
    EXPECT_FALSE(drawnAt("dragstrip_msg_nextup.jpg", 8));
    EXPECT_TRUE(menus->printedTexts.empty());
}

TEST_F(RaceScreensTest, QuickStatsShowTheLastResult) {
    // With no valid result the page still draws: it shows a loss and prints 17.00 twice.
    lastRaceResult() = {};
    show(kQuickStatsScreenId);
    EXPECT_TRUE(drawn("menu/stats/stats_you_lost.jpg"));
    EXPECT_EQ(std::count(menus->printedTexts.begin(), menus->printedTexts.end(), std::string("17.00")), 2);

    // A reference to the shared result, so the next show reads these values. The opponent's time
    // of 0 is printed as DNF.
    RaceResult& last = lastRaceResult();
    last.valid = true;
    last.kind = RaceKind::Quick;
    last.outcome = RaceOutcome::Won;
    last.playerEt = 12.345;
    last.opponentEt = 0;
    last.topSpeedMph = 118.5;
    show(kQuickStatsScreenId);
    EXPECT_TRUE(drawn("menu/stats/stats_you_won.jpg"));
    // 12.345 has no exact binary form, so either rounding to two decimals is accepted.
    EXPECT_TRUE(printed("12.35") || printed("12.34"));
    EXPECT_TRUE(printed("DNF"));
    EXPECT_TRUE(printed("118.50 mph"));

    // The same key value as the last minute key of the dragstrip page; keys are looked up among
    // the current screen's regions only.
    pointAt(0xFF000000u, true);
    EXPECT_EQ(quickRaces, 1) << "race again asks the hook";
    // With the hook empty, the click must be ignored rather than call it, so the count stays at 1.
    menus->services.quickRace = nullptr;
    pointAt(0xFF000000u, true);
    EXPECT_EQ(quickRaces, 1);
    pointAt(0xFC000000u, true);
    EXPECT_EQ(menus->currentId, 0);
}

}  // namespace
}  // namespace tvx::race
