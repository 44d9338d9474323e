// The race's two menu pages drawn for real by both back ends on the sample
// game's pages: the dragstrip event page in the middle of an event (the
// qualifying won, stage 1 lost, stage 2 next, the race button lit) and the
// quick stats page after a won quick race. The pictures are written as
// "race-page-<page>-<back end>.png" into the working folder, checked at a
// few places and compared between the back ends.

#include <gtest/gtest.h>

#include "display_pictures.h"
#include "game/career.h"
#include "game/career_calendar.h"
#include "platform/display.h"
#include "race/race_screens.h"
#include "race/race_setup.h"
#include "race_world.h"
#include "sample_catalogue.h"
#include "ui/menu_system.h"

namespace tvx::race {
namespace {

using render::Backend;
using ui::test::Picture;
using ui::test::Pictures;

constexpr double kBackendRmse = 3.0;

class RacePagePictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(platform::init(error)) << error;
        registerScreens();
    }
    static void TearDownTestSuite() { platform::shutdown(); }

    void capture(Backend backend, Pictures& pictures) {
        ui::test::drawWithBackend(backend, [&](render::IRenderer& renderer) { draw(renderer, backend, pictures); });
    }

    void draw(render::IRenderer& renderer, Backend backend, Pictures& pictures) {
        game::CareerRng rng{1, 0};
        game::Career career(test::sampleCatalogue(), rng);
        career.newCareer("Ann");
        game::CalendarEvent event;
        event.week = game::splitCalendarHours(career.state.hours).week;
        event.title = 5;
        event.registered = 1;
        event.bracket = 2;
        career.state.events = {event};
        career.eventBracket = 2;
        career.eventStage = 2;
        career.stageWon = {1, 0, 0, 0};
        ui::MenuDeps deps;
        deps.vfs = &test::raceWorld().vfs;
        deps.career = &career;
        ui::MenuSystem menus(std::move(deps));
        std::string error;
        ASSERT_TRUE(menus.start(error)) << error;
        menus.titleVideoActive = false;
        menus.sprites.renderer = &renderer;
        const auto shoot = [&](std::int32_t screen, std::int32_t pointAtRef, const std::string& name) {
            menus.gotoScreen(screen);
            const ui::RefRect& r = menus.current->refRect(pointAtRef);
            menus.setCursor(static_cast<std::int32_t>(r.left + 10), static_cast<std::int32_t>(r.top + 10));
            menus.frame(1.0 / 60, ui::test::kPictureWidth, ui::test::kPictureHeight);
            ui::test::keepPicture(renderer, backend, "race-page-" + name, pictures[name]);
        };
        shoot(kDragstripScreenId, 14, "dragstrip");
        RaceResult& last = lastRaceResult();
        last = {RaceKind::Quick, RaceOutcome::Won, 1, 12.87, 13.42, 121.5, true};
        shoot(kQuickStatsScreenId, 6, "quickstats");
        last = {};
        menus.sprites.releaseAll();
    }

    // The middle of a ref rectangle of a page.
    static std::pair<std::int32_t, std::int32_t> middle(const ui::RefRect& r) {
        return {static_cast<std::int32_t>((r.left + r.right) / 2), static_cast<std::int32_t>((r.top + r.bottom) / 2)};
    }
};

TEST_F(RacePagePictures, BothPagesOnBothBackEnds) {
    Pictures openGl, vulkan;
    capture(Backend::OpenGL, openGl);
    capture(Backend::Vulkan, vulkan);
    ui::test::expectBackEndsAlike(openGl, vulkan, kBackendRmse);
    for (const Pictures* pictures : {&openGl, &vulkan}) {
        const Picture& strip = pictures->at("dragstrip");
        // The ladder: qualified (blue) at the qualifying slot, loss (red) at
        // stage 1, next up (amber) at stage 2.
        const auto qualified = strip.at(185, 200);
        const auto loss = strip.at(185, 265);
        const auto next = strip.at(185, 330);
        EXPECT_GT(qualified[2], qualified[0] + 60) << ui::test::show(qualified);
        EXPECT_GT(loss[0], loss[2] + 80) << ui::test::show(loss);
        EXPECT_GT(next[0], next[2] + 80) << ui::test::show(next);
        EXPECT_GT(next[1], loss[1] + 60) << ui::test::show(next);
        const Picture& stats = pictures->at("quickstats");
        const auto banner = stats.at(215, 100);
        EXPECT_GT(banner[1], banner[0] + 60) << "the green won banner " << ui::test::show(banner);
    }
}

}  // namespace
}  // namespace tvx::race
