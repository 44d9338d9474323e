// A year of the calendar a day at a time: 48 weeks of the sample catalogue
// and of degenerate catalogues, with the weekly refresh and the schedule.

#include "game/career.h"

#include <gtest/gtest.h>

#include <functional>

#include "career_fixtures.h"
#include "game/career_calendar.h"
#include "sample_catalogue.h"

namespace tvx::game {
namespace {

using namespace fixtures;

constexpr std::uint32_t kDayHours[] = {8, 4, 4, 4, 4, 4, 8};

struct YearStats {
    int refreshes = 0;
    std::uint32_t tourWeek = 0;
};

// Advances 48 weeks a day at a time and checks the calendar after each day.
YearStats runYear(Career& career) {
    YearStats stats;
    CareerState& s = career.state;
    bool tenAhead = false;
    for (std::uint32_t week = 0; week < kWeeksPerYear; ++week) {
        for (std::uint32_t day = 0; day < 7; ++day) {
            s.lotSold[0] = 1;
            career.advanceHours(kDayHours[day]);
            const bool crossed = day == 6;
            EXPECT_EQ(s.lotSold[0] == 0, crossed) << "week " << week << " day " << day;
            stats.refreshes += s.lotSold[0] == 0;
            const CalendarTime t = splitCalendarHours(s.hours);
            EXPECT_EQ(t.week, crossed ? week + 1 : week);
            EXPECT_EQ(t.day, crossed ? 0u : day + 1);
        }
        const std::uint32_t now = s.hours / kHoursPerWeek;
        for (std::size_t i = 1; i < s.events.size(); ++i) {
            EXPECT_LT(s.events[i - 1].week, s.events[i].week) << "week " << now << " event " << i;
        }
        if (s.events.empty()) {
            ADD_FAILURE() << "no events in week " << now;
            return stats;
        }
        const std::uint32_t last = s.events.back().week;
        // Ten weeks ahead plus one step of 1 to 3 weeks, or the jump to the tour.
        EXPECT_LE(last, now + 17) << "week " << now;
        if (last >= now + 10) tenAhead = true;
        else EXPECT_FALSE(tenAhead) << "fell back below ten weeks ahead in week " << now;
    }
    EXPECT_TRUE(tenAhead);
    for (const CalendarEvent& e : s.events) {
        if (e.title == 0) {
            EXPECT_EQ(stats.tourWeek, 0u) << "one tour in the first year";
            stats.tourWeek = e.week;
        }
    }
    return stats;
}

TEST(CareerYearTest, SampleCatalogueDayByDay) {
    const GameData& d = test::sampleCatalogue();
    CareerRng rng;
    Career career(d, rng);
    const YearStats stats = runYear(career);
    EXPECT_EQ(stats.refreshes, 48);
    EXPECT_EQ(stats.tourWeek, kTourWeek);
    EXPECT_EQ(career.state.usedParts.size(), 15u);
    const std::int32_t tour = career.findEventByWeek(20);
    ASSERT_GT(tour, 0);
    const std::uint32_t before = career.state.events[static_cast<std::size_t>(tour) - 1].week;
    EXPECT_TRUE(before >= 13 && before <= 19) << before;
}

// The degenerate catalogues run the year and leave out what they cannot
// make: used parts of a kind without a slot (outside BODY_00 and BODY_04) or
// of a slot without parts; a part of maximum life 0 gets life 0.
TEST(CareerYearTest, DegenerateCataloguesRunTheYear) {
    const struct {
        const char* what;
        std::function<GameData()> build;
        std::size_t usedParts;
    } cases[] = {
        {"ten special cars", [] { return carsCatalogue(10, 10); }, 0},
        {"no body slot outside BODY_00 and BODY_04",
         [] {
             GameData d = carsCatalogue(12, 2);
             addOneSlotPerKind(d, "BODY_04", true, 5);
             return d;
         },
         10},
        {"slots without parts",
         [] {
             GameData d = carsCatalogue(3, 0);
             addOneSlotPerKind(d, "BODY_01", true, 5, false);
             return d;
         },
         0},
        {"maximum life 0",
         [] {
             GameData d = carsCatalogue(3, 0);
             addOneSlotPerKind(d, "BODY_01", false, 0);
             return d;
         },
         15},
        {"no cars, slots or parts", [] { return GameData{}; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GameData d = c.build();
        CareerRng rng;
        Career career(d, rng);
        const YearStats stats = runYear(career);
        EXPECT_EQ(stats.refreshes, 48);
        EXPECT_EQ(stats.tourWeek, kTourWeek);
        EXPECT_EQ(career.state.usedParts.size(), c.usedParts);
        for (const PartInstance& p : career.state.usedParts) {
            ASSERT_NE(p.catalogPart(d), nullptr);
            EXPECT_LE(p.life, p.catalogPart(d)->maxLife);
            EXPECT_EQ(p.life == 0, p.catalogPart(d)->maxLife == 0);
        }
    }
}

}  // namespace
}  // namespace tvx::game
