// The calendar: hours and weeks, the weekly refresh and the event schedule,
// the skip to race day, entering events and the event ladder.

#include "game/career_calendar.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "career_fixtures.h"
#include "game/career.h"
#include "game/career_tables.h"

namespace tvx::game {
namespace {

using namespace fixtures;

// Without cars, slots or parts the weekly refresh takes exactly 36 draws
// (six lot cars: picture, car and four for the look) and a scheduling step 2
// or, for the tour, none.
constexpr std::uint64_t kRefreshDraws = 36;

// The default title is not 0, because 0 is the title the scheduling tests expect of the tour.
CalendarEvent eventIn(std::uint32_t week, std::uint16_t title = 1) {
    CalendarEvent e;
    e.week = week;
    e.title = title;
    return e;
}

std::vector<std::uint32_t> weeks(const CareerState& s) {
    std::vector<std::uint32_t> out;
    for (const CalendarEvent& e : s.events) out.push_back(e.week);
    return out;
}

// The career is built from data and rng, so they must be declared before it. `s` is an alias of
// the career's state: assigning a new CareerState to it resets the career in place, and assigning
// to rng likewise restarts the draws the career makes.
struct Calendar : ::testing::Test {
    GameData data;
    CareerRng rng;
    Career career{data, rng};
    CareerState& s = career.state;
};

// A week has 36 hours: day 0 covers hours 0 to 7, days 1 to 5 have four hours each, and day 6
// covers 28 to 35. So 27 is the last hour of day 5 and 28 starts day 6. The largest counter value
// is 119304647 * 36 + 3, hence day 0, hour 3.
TEST(CareerCalendarTest, SplitsHoursIntoWeekDayAndHour) {
    const struct {
        std::uint32_t hours, week, day, hour;
    } cases[] = {
        {0, 0, 0, 0},  {7, 0, 0, 7},  {8, 0, 1, 0},  {11, 0, 1, 3},  {12, 0, 2, 0},
        {27, 0, 5, 3}, {28, 0, 6, 0}, {35, 0, 6, 7}, {36, 1, 0, 0},  {36 * 47 + 30, 47, 6, 2},
        {std::numeric_limits<std::uint32_t>::max(), 119304647, 0, 3},
    };
    for (const auto& c : cases) {
        const CalendarTime t = splitCalendarHours(c.hours);
        EXPECT_EQ(t.week, c.week) << c.hours;
        EXPECT_EQ(t.day, c.day) << c.hours;
        EXPECT_EQ(t.hour, c.hour) << c.hours;
    }
}

// The weekly refresh runs once however many weeks are crossed, while scheduling runs once for
// each. Going from 0 to 72 crosses two weeks and so costs 36 + 2 * 2 = 40 draws.
TEST_F(Calendar, AdvanceRefreshesOnceAndSchedulesOncePerWeekCrossed) {
    const struct {
        std::uint32_t from, amount;
        std::uint64_t draws;
        std::size_t events;
    } cases[] = {
        {0, 35, 0, 0},                      // still week 0
        {30, 10, kRefreshDraws + 2, 1},     // one week crossed
        {0, 72, kRefreshDraws + 4, 2},      // two weeks, one refresh
        {35, 1, kRefreshDraws + 2, 1},
    };
    for (const auto& c : cases) {
        s = CareerState{};
        rng = CareerRng{};
        s.hours = c.from;
        // All flags start as sold, so that a refresh shows as a cleared flag and its absence as an
        // unchanged one.
        s.lotSold.fill(1);
        career.advanceHours(c.amount);
        EXPECT_EQ(s.hours, c.from + c.amount);
        EXPECT_EQ(rng.draws, c.draws) << "from " << c.from << " by " << c.amount;
        EXPECT_EQ(s.events.size(), c.events) << "from " << c.from << " by " << c.amount;
        EXPECT_EQ(s.lotSold[0], c.draws ? 0u : 1u) << "the refresh clears the sold flags";
    }
}


// The advance ends at hour 1085, in week 30, and scheduling looks ahead from there. A step adds an
// event 1 to 3 weeks after the last one as long as that one is at most 10 weeks ahead, so the last
// lands in weeks 41 to 43. No tour falls in this range, which is why every event costs two draws.
TEST_F(Calendar, ALongAdvanceSchedulesUpToTenWeeksAhead) {
    s.hours = 5;
    career.advanceHours(36 * 30);
    const std::uint32_t week = s.hours / 36;
    ASSERT_FALSE(s.events.empty());
    EXPECT_GT(s.events.back().week, week + 10);
    EXPECT_LE(s.events.back().week, week + 13);
    EXPECT_EQ(rng.draws, kRefreshDraws + 2 * s.events.size());
    for (std::size_t i = 1; i < s.events.size(); ++i) {
        const std::uint32_t gap = s.events[i].week - s.events[i - 1].week;
        EXPECT_TRUE(gap >= 1 && gap <= 3) << "event " << i;
    }
}

// The counter saturates instead of wrapping. The start lies 10 hours below the top, in the week
// before the last one, so one boundary is crossed and one event is added; a further advance at the
// top crosses none.
TEST_F(Calendar, HourCounterStopsAtItsLargestValue) {
    constexpr std::uint32_t kTop = std::numeric_limits<std::uint32_t>::max();
    s.hours = kTop - 10;
    career.advanceHours(65535);
    EXPECT_EQ(s.hours, kTop);
    EXPECT_EQ(s.events.size(), 1u) << "one week crossed";
    career.advanceHours(kTop);
    EXPECT_EQ(s.hours, kTop);
    EXPECT_EQ(s.events.size(), 1u);

    s.events.clear();
    // The next race day would lie in the following week, beyond the counter's range, so the skip
    // stops at the top and still reports success.
    s.hours = kTop - 2;
    EXPECT_TRUE(career.skipToRaceDay());
    EXPECT_EQ(s.hours, kTop) << "no wrap to a small hour";
}

TEST_F(Calendar, SchedulingSteps) {
    struct Case {
        const char* what;
        std::uint32_t hours;
        std::vector<std::uint32_t> before;
        std::uint32_t minWeek, maxWeek;  // of the new event; 0 and 0 for none
        bool tour;
    };
    // A new event is counted from the last event's week, or from the current week when there is
    // none. If that week is 13 to 19 of a 48-week year, the tour in week 20 comes next: from week
    // 61, which is 48 + 13, it is week 68. Nothing is added once the last event is more than 10
    // weeks ahead, so from week 3 an event in week 13 still allows a step and one in week 14 does
    // not.
    const Case cases[] = {
        {"no events: 1 to 3 weeks after the current one", 36 * 3 + 5, {}, 4, 6, false},
        {"last event in week 12", 36 * 3, {5, 12}, 13, 15, false},
        {"last event in week 13: the tour", 36 * 3, {13}, 20, 20, true},
        {"last event in week 19: the tour", 36 * 12, {19}, 20, 20, true},
        {"current week 15 without events: the tour", 36 * 15, {}, 20, 20, true},
        {"week 20 itself is not in the window", 36 * 12, {20}, 21, 23, false},
        {"the next year's tour", 36 * 60, {61}, 68, 68, true},
        {"last event 10 weeks ahead", 36 * 3, {13}, 20, 20, true},
        {"last event 11 weeks ahead: nothing", 36 * 3, {14}, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.events.clear();
        for (std::uint32_t w : c.before) s.events.push_back(eventIn(w, 3));
        s.hours = c.hours;
        rng = CareerRng{};
        career.scheduleNextEvent();
        if (c.maxWeek == 0) {
            EXPECT_EQ(s.events.size(), c.before.size());
            EXPECT_EQ(rng.draws, 0u);
            continue;
        }
        ASSERT_EQ(s.events.size(), c.before.size() + 1);
        const CalendarEvent& e = s.events.back();
        EXPECT_GE(e.week, c.minWeek);
        EXPECT_LE(e.week, c.maxWeek);
        // The tour has a fixed week and title and needs no random number; any other event draws
        // its gap first and its title second.
        EXPECT_EQ(rng.draws, c.tour ? 0u : 2u);
        if (c.tour) EXPECT_EQ(e.title, 0);
        else EXPECT_TRUE(e.title >= 1 && e.title <= 13);
        EXPECT_EQ(e.reserved2, 100);
        EXPECT_EQ(e.registered, 0u);
        EXPECT_EQ(e.place, 0);
    }

    // The draws themselves: state 1 gives 41 and 18467.
    s.events = {eventIn(12)};
    s.hours = 36 * 2;
    rng = CareerRng{};
    career.scheduleNextEvent();
    // This works out to week 12 + 2 + 1 = 15 and title 7 + 1 = 8, so swapping the two draws would
    // show.
    EXPECT_EQ(s.events.back().week, 12u + 41 % 3 + 1);
    EXPECT_EQ(s.events.back().title, 18467 % 13 + 1);
}

// The list is filtered in its stored order and not sorted: an event stays only if its week is
// above that of the last one kept. After 5 the events of weeks 3 and 5 go, after 7 that of week 6,
// and after 9 the second 9. The titles show that the earlier of two equal weeks is the one kept.
TEST_F(Calendar, NormalizingKeepsTheFirstEventOfEachWeekInIncreasingOrder) {
    s.events = {eventIn(5, 1), eventIn(3, 2), eventIn(5, 3), eventIn(7, 4), eventIn(6, 5), eventIn(9, 6), eventIn(9, 7)};
    career.normalizeEvents();
    EXPECT_EQ(weeks(s), (std::vector<std::uint32_t>{5, 7, 9}));
    EXPECT_EQ(s.events[0].title, 1);
    EXPECT_EQ(s.events[2].title, 6);
}

// The lookup returns an index into the events, or -1 when no event has that week. The race day
// status is true only at hours 28 and 29 of a week that has an event; hour 30 is too late, though
// it still belongs to day 6.
TEST_F(Calendar, FindsEventsAndRaceDays) {
    s.events = {eventIn(1), eventIn(4)};
    EXPECT_EQ(career.findEventByWeek(4), 1);
    EXPECT_EQ(career.findEventByWeek(2), -1);
    EXPECT_EQ(career.findEventByWeek(-1), -1);
    const std::pair<std::uint32_t, bool> hours[] = {
        {36 + 27, false}, {36 + 28, true}, {36 + 29, true}, {36 + 30, false}, {72 + 28, false}, {28, false},
    };
    for (const auto& [h, raceDay] : hours) {
        s.hours = h;
        EXPECT_EQ(career.raceDayStatus(), raceDay) << h;
    }
}

TEST_F(Calendar, SkipsToTheNextRaceDay) {
    struct Case {
        const char* what;
        std::uint32_t from;
        std::vector<std::uint32_t> events;
        // The expected return value, which is not the same as a changed clock: at hour 28 with no
        // later event the call returns true and the hour stays 28.
        bool moved;
        std::uint32_t to;
    };
    // The target is hour 28 of the chosen week. From hour 32 on the search starts with the next
    // week, so hour 32 without events leads to week 2 and not week 1. Hours 30 of an event's week
    // refuses the skip, whereas hour 28 looks for a later event.
    const Case cases[] = {
        {"no events: the next week's race day", 3, {}, true, 36 + 28},
        {"no events, last four hours: the week after", 32, {}, true, 72 + 28},
        {"this week's event", 3, {0, 2}, true, 28},
        {"hour 30 of the event's week", 30, {0, 2}, false, 30},
        {"hour 28 of the event's week: the next event", 28, {0, 2}, true, 72 + 28},
        {"hour 28 and no later event: stays", 28, {0}, true, 28},
        {"the last four hours look at the next week", 33, {0, 1}, true, 36 + 28},
        {"only past events: the next week", 36 * 5, {1, 2}, true, 36 * 6 + 28},
        {"an event far ahead from a profile", 0, {5000}, true, 5000 * 36 + 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.events.clear();
        for (std::uint32_t w : c.events) s.events.push_back(eventIn(w));
        s.hours = c.from;
        EXPECT_EQ(career.skipToRaceDay(), c.moved);
        EXPECT_EQ(s.hours, c.to);
    }
}

TEST_F(Calendar, EnteringAnEvent) {
    GameData slots;
    const std::int32_t engine = addSlot(slots, "ENGINE_00", SlotKind::Engine, true);
    addPart(slots, engine, "E");
    // A separate career is needed because this one has a required engine slot in its data. No part
    // is fitted to the cars below, and bracket 4 still accepts one with custom paint, so entering
    // does not ask for a car that can race.
    Career c(slots, rng);
    struct Case {
        const char* what;
        std::int32_t event;
        std::uint32_t bracket;
        std::int32_t money;
        std::uint32_t hours;
        int car;  // -1 none, else its gloss
        bool registered;
        CareerStatus status;
        std::int32_t moneyAfter;
    };
    // The event index is checked before the bracket, as index 2 with bracket 9 gives no_event. The
    // fee is 100 for bracket 1 and 500 for bracket 4. On the event's own race day bracket 1 asks
    // for more money in hand than it takes: 150 is refused, while 200 is accepted and leaves 100.
    // A refusal leaves the money untouched.
    const Case cases[] = {
        {"index below 0", -1, 0, 1000, 0, -1, false, CareerStatus::no_event, 1000},
        {"index past the end", 2, 9, 1000, 0, -1, false, CareerStatus::no_event, 1000},
        {"bracket 5", 0, 5, 1000, 0, -1, false, CareerStatus::bad_index, 1000},
        {"registered already", 0, 1, 1000, 0, -1, true, CareerStatus::not_allowed, 1000},
        {"bracket 4 without a car", 0, 4, 1000, 0, -1, false, CareerStatus::no_car, 1000},
        {"bracket 4 with factory paint", 0, 4, 1000, 0, 1, false, CareerStatus::need_custom_paint, 1000},
        {"bracket 4 with custom paint", 0, 4, 1000, 0, 2, false, CareerStatus::ok, 500},
        {"bracket 1 before the race day", 0, 1, 100, 36 + 27, -1, false, CareerStatus::ok, 0},
        {"bracket 1 on the race day with 150", 0, 1, 150, 36 + 28, -1, false, CareerStatus::no_money, 150},
        {"bracket 1 on the race day with 200", 0, 1, 200, 36 + 28, -1, false, CareerStatus::ok, 100},
        {"another week's race day", 1, 1, 100, 36 + 28, -1, false, CareerStatus::ok, 0},
        {"in debt", 0, 0, -100, 0, -1, false, CareerStatus::no_money, -100},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c.state = CareerState{};
        c.state.events = {eventIn(1), eventIn(3)};
        c.state.events[0].registered = k.registered ? 1 : 0;
        c.state.money = k.money;
        c.state.hours = k.hours;
        if (k.car >= 0) {
            c.state.cars.resize(1);
            c.state.cars[0].gloss = static_cast<std::uint16_t>(k.car);
            c.state.currentCar = 0;
        }
        EXPECT_EQ(c.enterEvent(k.event, k.bracket), k.status);
        EXPECT_EQ(c.state.money, k.moneyAfter);
        if (k.status == CareerStatus::ok) {
            const CalendarEvent& e = c.state.events[static_cast<std::size_t>(k.event)];
            EXPECT_EQ(e.registered, 1u);
            EXPECT_EQ(e.bracket, k.bracket);
        }
    }
}

// The stage is the number of results in, and entry 0 of `won` is the qualifier; losing that gives
// -1. Which heats were won matters, not just how many: after four results {1,1,1,0} is place 2 but
// {1,1,0,1} is place 3. With no result yet the place is 1, and a stage outside 0 to 4 gives 0.
TEST(CareerEventLadderTest, PlacesFromTheHeatsRun) {
    using W = std::array<std::uint32_t, 4>;
    const struct {
        std::int32_t stage;
        W won;
        std::int32_t place;
    } cases[] = {
        {0, {0, 0, 0, 0}, 1}, {1, {0, 0, 0, 0}, -1}, {4, {0, 1, 1, 1}, -1}, {1, {1, 0, 0, 0}, 1},
        {2, {1, 1, 0, 0}, 1}, {2, {1, 0, 0, 0}, 3},  {3, {1, 1, 1, 0}, 1},  {3, {1, 0, 1, 0}, 3},
        {3, {1, 1, 0, 0}, 3}, {3, {1, 0, 0, 0}, 5},  {4, {1, 1, 1, 1}, 1},  {4, {1, 1, 1, 0}, 2},
        {4, {1, 1, 0, 1}, 3}, {4, {1, 0, 1, 0}, 4},  {4, {1, 0, 0, 1}, 5},  {4, {1, 0, 0, 0}, 6},
        {5, {1, 1, 1, 1}, 0}, {-1, {1, 1, 1, 1}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eventPlaceFromResult(c.stage, c.won), c.place)
            << "stage " << c.stage << " won " << c.won[0] << c.won[1] << c.won[2] << c.won[3];
    }
}

// A career with a raceable current car (one required slot), registered for
// an event of week 1 in bracket 2, at the start of its race day.
struct Ladder : ::testing::Test {
    GameData data;
    CareerRng rng;
    Career career{data, rng};
    std::int32_t enginePart = -1;

    void SetUp() override {
        const std::int32_t engine = addSlot(data, "ENGINE_00", SlotKind::Engine, true);
        enginePart = addPart(data, engine, "E", 5);
        fresh();
    }

    // Only the saved state is replaced here. The ladder's own fields, such as eventStage and
    // stageWon, keep their values until setupEventRace() clears them, so race() has to follow. The
    // engine must be fitted, because a car that cannot race ends the ladder after one result.
    void fresh() {
        career.state = CareerState{};
        OwnedCar car;
        car.fitPart(data, makePartInstance(data, enginePart));
        career.state.cars.push_back(car);
        career.state.currentCar = 0;
        career.state.events = {eventIn(1)};
        career.state.events[0].registered = 1;
        career.state.events[0].bracket = 2;
        career.state.hours = 36 + 28;
        career.state.money = 1000;
    }

    // Runs the heats with these results (1 win, 2 lose): the qualifier as
    // kind 6, the rest as kind 7, while the ladder is open.
    void race(const std::vector<std::int32_t>& results) {
        career.setupEventRace(2);
        // The time is raised before it is used, so the first result gets 12.25, the second 12.5
        // and so on, and each recorded time can be told apart.
        double et = 12.0;
        for (std::int32_t r : results) {
            career.pendingKind = career.eventStage == 0 ? 6 : 7;
            career.recordStageResult(RaceOutcome{r, et += 0.25, 13.0, 110.0});
        }
    }
};

// The fields are filled with leftovers first, so that the reset is visible. The bracket is clamped
// to 0 to 4, turning 7 into 4 and -3 into 0. The opponent times are set for the three heats, and
// the entry of the qualifier stays 0.
TEST_F(Ladder, PreparingAnEventRace) {
    career.pendingKind = 2;
    career.eventStage = 3;
    career.stageWon = {1, 1, 1, 1};
    career.setupEventRace(7);
    EXPECT_EQ(career.eventBracket, 4);
    EXPECT_EQ(career.eventStage, 0);
    EXPECT_EQ(career.stageWon, (std::array<std::uint32_t, 4>{}));
    EXPECT_EQ(career.opponentEt, (std::array<double, 4>{0, 9.1, 8.8, 8.5}));
    EXPECT_EQ(rng.draws, 2u);
    EXPECT_EQ(career.pendingKind, 2) << "left alone";
    career.setupEventRace(-3);
    EXPECT_EQ(career.eventBracket, 0);
}

TEST_F(Ladder, ResultsPlacesPrizesAndHours) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> results;
        std::int32_t stage, place;
        std::int32_t prize;
    };
    // A lost qualifier moves the stage straight to 4, which closes the ladder; a fifth result then
    // finds it closed. In bracket 2 the first place pays 1500 and the third 500.
    const Case cases[] = {
        {"qualifier lost", {2}, 4, -1, 0},
        {"qualifier and every heat won", {1, 1, 1, 1}, 4, 1, 1500},
        {"qualifier won, no heat", {1, 2, 2, 2}, 4, 6, 0},
        {"qualifier won, heats 1 and 3", {1, 1, 2, 1}, 4, 3, 500},
        {"two heats, then stopped", {1, 1, 1}, 3, 1, 1500},
        {"nothing raced", {}, 0, 1, 1500},
        {"a fifth result changes nothing", {1, 2, 1, 1, 1}, 4, 3, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        race(c.results);
        EXPECT_EQ(career.eventStage, c.stage);
        // Set by hand so that the check for 0 below also means something when nothing was raced.
        career.pendingKind = 7;
        EXPECT_EQ(career.applyEventResult(0), c.place);
        // The event stores 0 for a failed qualifier, although the call itself returns -1. The
        // place counters cover places 1 to 3 only, so place 6 is stored in the event but not
        // counted.
        EXPECT_EQ(career.state.events[0].place, c.place > 0 ? c.place : 0);
        EXPECT_EQ(career.state.money, 1000 + c.prize);
        EXPECT_EQ(career.state.lifetimeEarnings, c.prize);
        const std::int32_t counted = c.place >= 1 && c.place <= 3 ? 1 : 0;
        EXPECT_EQ(career.state.placeCounts[0] + career.state.placeCounts[1] + career.state.placeCounts[2], counted);
        EXPECT_EQ(career.state.hours, 36u + 36) << "8 hours pass in every case";
        EXPECT_EQ(career.pendingKind, 0);
    }
}

TEST_F(Ladder, HeatsRecordTimesAndEndWhenTheCarCannotRace) {
    race({1, 2});
    EXPECT_EQ(career.eventStage, 2);
    EXPECT_EQ(career.stageWon, (std::array<std::uint32_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(career.stageEt, (std::array<double, 4>{12.25, 12.5, 0, 0}));

    // With its required part worn out the car cannot race on. The win is still recorded in entry 2
    // before the stage jumps from 2 to 4.
    career.state.cars[0].parts[0].life = 0;
    career.pendingKind = 7;
    career.recordStageResult(RaceOutcome{1, 12.0, 12.5, 100});
    EXPECT_EQ(career.eventStage, 4) << "the broken engine ends the ladder";
    EXPECT_EQ(career.stageWon[2], 1u);

    // With no results to play, this call just reopens the ladder at stage 0.
    race({});
    career.state.currentCar = -1;
    career.pendingKind = 6;
    career.recordStageResult(RaceOutcome{1, 12.0, 12.5, 100});
    EXPECT_EQ(career.eventStage, 4) << "no current car";
}

// Index 5 is past the single event. The place is still worked out from the ladder, here 1 after
// two wins, but no prize is paid and no event is changed; the clock goes from 64 to 72.
TEST_F(Ladder, AppliedResultOfAnUnknownEventOnlyPassesTheHours) {
    race({1, 1});
    EXPECT_EQ(career.applyEventResult(5), 1);
    EXPECT_EQ(career.state.money, 1000);
    EXPECT_EQ(career.state.events[0].place, 0);
    EXPECT_EQ(career.state.hours, 72u);
}

}  // namespace
}  // namespace tvx::game
