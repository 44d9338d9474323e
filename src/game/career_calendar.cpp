// The calendar of a career: hours, weeks, the event schedule and the event
// ladder.

#include "game/career_calendar.h"

#include <algorithm>
#include <limits>

#include "game/career.h"
#include "game/career_tables.h"

namespace tvx::game {

namespace {

// Held in 64 bits so that a sum can be compared with it before being narrowed to the 32-bit hour
// counter.
constexpr std::uint64_t kMaxHours = std::numeric_limits<std::uint32_t>::max();

// The product is formed in 64 bits, as a large week number times 36 would wrap in 32. Week 20
// gives 20 * 36 + 28 = 748.
std::uint64_t raceDayStart(std::uint64_t week) { return week * kHoursPerWeek + kRaceDayHour; }

// The first match is the earliest event only while the list ascends by week, so normalizeEvents
// has to run first. The pointer goes stale once the list changes.
const CalendarEvent* firstEventFrom(const std::vector<CalendarEvent>& events, std::uint64_t week) {
    const auto it = std::find_if(events.begin(), events.end(), [&](const CalendarEvent& e) { return e.week >= week; });
    return it == events.end() ? nullptr : &*it;
}

}  // namespace

CalendarTime splitCalendarHours(std::uint32_t hours) {
    const std::uint32_t r = hours % kHoursPerWeek;
    // Day 0 is twice as long as days 1 to 5, hence the shift by one below: hour 8 gives 8 / 4 - 1
    // = day 1, hour 0, and hour 27 gives day 5, hour 3.
    if (r < 8) return {hours / kHoursPerWeek, 0, r};
    if (r >= kRaceDayHour) return {hours / kHoursPerWeek, 6, r - kRaceDayHour};
    return {hours / kHoursPerWeek, r / 4 - 1, r % 4};
}

// The two middle heats sort the entrant into the pair 1/2, 3/4 or 5/6, and the last heat decides
// within the pair. Wins of {1, 1, 0, 1} at stage 4 give place 3; with the last heat lost as well
// they give 4. Stage 0 is answered before the qualifying heat is looked at.
std::int32_t eventPlaceFromResult(std::int32_t stage, const std::array<std::uint32_t, 4>& won) {
    if (stage == 0) return 1;
    if (!won[0]) return -1;
    const int middle = (won[1] ? 1 : 0) + (won[2] ? 1 : 0);  // stage races 1 and 2 won
    const std::int32_t afterThree = middle == 2 ? 1 : middle == 1 ? 3 : 5;
    switch (stage) {
        case 1: return 1;
        case 2: return won[1] ? 1 : 3;
        case 3: return afterThree;
        case 4: return won[3] ? afterThree : afterThree + 1;
        default: return 0;
    }
}

void Career::advanceHours(std::uint32_t amount) {
    const std::uint32_t old = state.hours;
    // Added in 64 bits and capped, so the clock stops at the top instead of wrapping back to week
    // 0.
    state.hours = static_cast<std::uint32_t>(std::min(std::uint64_t{old} + amount, kMaxHours));
    passWeeks(old);
}

// After the counter moved on from `oldHours`: the weekly refresh once, then a
// scheduling step for every week crossed. Once a step changes nothing, every
// later one would change nothing too, so the rest are left out.
void Career::passWeeks(std::uint32_t oldHours) {
    const std::uint32_t oldWeek = oldHours / kHoursPerWeek;
    const std::uint32_t newWeek = state.hours / kHoursPerWeek;
    if (newWeek == oldWeek) return;
    // The refresh and the scheduling steps draw from the same generator, so swapping them would
    // change both the lots and the events that a given seed produces.
    refreshLots();
    for (std::uint32_t w = oldWeek; w < newWeek; ++w) {
        if (!scheduleStep()) break;
    }
}

// Leaves weeks strictly ascending by dropping an entry that is not later than the one kept before
// it: 3, 5, 5, 4, 7 becomes 3, 5, 7. The index stays put after an erase, because a new neighbour
// has moved into that position. Event indexes held by a caller may shift.
void Career::normalizeEvents() {
    std::vector<CalendarEvent>& events = state.events;
    std::size_t i = 1;
    while (i < events.size()) {
        if (events[i - 1].week < events[i].week) ++i;
        else events.erase(events.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void Career::scheduleNextEvent() { scheduleStep(); }

bool Career::scheduleStep() {
    const std::size_t before = state.events.size();
    normalizeEvents();
    std::uint32_t c = state.hours / kHoursPerWeek;
    if (!state.events.empty()) {
        const std::uint32_t last = state.events.back().week;
        // Enough is planned once the last event lies more than 10 weeks ahead: in week 5 a last
        // event in week 16 stops here, one in week 15 does not. Entries dropped by normalizeEvents
        // still count as a change.
        if (c + 10 < last) return state.events.size() != before;
        c = last;
    }
    CalendarEvent event;
    const std::uint32_t inYear = c % kWeeksPerYear;
    // From these weeks the next event is the tour, without a draw: week 65 is week 17 of its year,
    // so 65 - 17 + 20 = 68. Ordinary steps are at most 3 weeks and the window is 7 wide, so a
    // chain of events cannot jump over the tour.
    if (inYear >= 13 && inYear <= 19) {
        event.week = c - inYear + kTourWeek;
        event.title = 0;
    } else {
        // Two separate statements fix the order of the draws: the first sets a gap of 1 to 3
        // weeks, the second a title of 1 to 13. The new week is later than the last one, which
        // keeps the list ascending.
        const std::uint32_t d1 = rng_->draw();
        const std::uint32_t d2 = rng_->draw();
        event.week = c + d1 % 3 + 1;
        event.title = static_cast<std::uint16_t>(d2 % 13 + 1);
    }
    state.events.push_back(event);
    return true;
}

std::int32_t Career::findEventByWeek(std::int32_t week) const {
    // Without this test -1 would convert to the largest unsigned week in the comparison below.
    if (week < 0) return -1;
    const auto& events = state.events;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].week == static_cast<std::uint32_t>(week)) return static_cast<std::int32_t>(i);
    }
    return -1;
}

bool Career::raceDayStatus() const {
    const std::uint32_t week = state.hours / kHoursPerWeek;
    const std::uint32_t hour = state.hours % kHoursPerWeek;
    const bool hasEvent = std::any_of(state.events.begin(), state.events.end(),
                                      [&](const CalendarEvent& e) { return e.week == week; });
    // Only the first two hours of the race day count, hours 28 and 29 of the week.
    return hasEvent && (hour == kRaceDayHour || hour == kRaceDayHour + 1);
}

bool Career::skipToRaceDay() {
    normalizeEvents();
    const std::uint64_t h = state.hours;
    // Adding 4 makes the last four hours of a week count as the next one: hour 31 still gives week
    // 0, hour 32 gives week 1. In hours 29 to 31 of an event week the target is therefore already
    // past and the call fails.
    const std::uint64_t w0 = (h + 4) / kHoursPerWeek;
    const std::uint64_t w1 = w0 + 1;
    std::uint64_t target = raceDayStart(w1);
    if (!state.events.empty()) {
        if (const CalendarEvent* e = firstEventFrom(state.events, w0)) target = raceDayStart(e->week);
        if (h > target) return false;
        // Standing exactly at the start of a race day moves on to the following event. If there is
        // none, the target stays equal to the present hour and the call succeeds with no time
        // passing.
        if (h == target) {
            const CalendarEvent* next = firstEventFrom(state.events, w1);
            if (next && h <= raceDayStart(next->week)) target = raceDayStart(next->week);
        }
    }
    advanceHours(static_cast<std::uint32_t>(std::min(target - h, kMaxHours)));
    return true;
}

CareerStatus Career::enterEvent(std::int32_t event, std::uint32_t bracket) {
    // All refusals come before the first write, so a failed entry leaves both the money and the
    // event as they were.
    if (event < 0 || static_cast<std::size_t>(event) >= state.events.size()) return CareerStatus::no_event;
    if (bracket > 4) return CareerStatus::bad_index;
    CalendarEvent& e = state.events[static_cast<std::size_t>(event)];
    if (e.registered) return CareerStatus::not_allowed;
    if (bracket == 4) {
        const OwnedCar* car = state.currentCarRecord();
        if (!car) return CareerStatus::no_car;
        if (car->gloss < 2) return CareerStatus::need_custom_paint;
    }
    // Place 0 of the prize lookup serves as the entry fee; places from 1 up are used for the
    // payout in applyEventResult.
    const std::int32_t fee = eventPrize(static_cast<std::int32_t>(bracket), 0);
    const bool raceDay = state.hours / kHoursPerWeek == e.week && state.hours % kHoursPerWeek >= kRaceDayHour;
    const std::int64_t needed = raceDay ? 2 * std::int64_t{fee} : fee;
    if (state.money < needed) return CareerStatus::no_money;
    state.money = addWrapped(state.money, -fee);
    e.registered = 1;
    e.bracket = bracket;
    return CareerStatus::ok;
}

void Career::setupEventRace(std::int32_t bracket) {
    eventStage = 0;
    stageWon = {};
    stageEt = {};
    opponentEt = {};
    eventBracket = std::clamp(bracket, 0, kEtBrackets - 1);
    // Both values are discarded, but the draws move the generator on; dropping them would change
    // every later random choice.
    rng_->draw();
    rng_->draw();
    const auto& times = kEventOpponentTimes[static_cast<std::size_t>(eventBracket)];
    // Copying starts at element 1, so element 0 keeps the 0 set above. makeEventOpponent reads
    // elements 1 to 3.
    std::copy(times.begin(), times.end(), opponentEt.begin() + 1);
}

void Career::recordStageResult(const RaceOutcome& outcome) {
    if (eventStage < 0 || eventStage > 3) return;
    const auto stage = static_cast<std::size_t>(eventStage);
    stageEt[stage] = outcome.et;
    const bool won = outcome.result == 1;
    // A lost qualifying heat jumps to stage 4 with stageWon[0] still 0, which eventPlaceFromResult
    // turns into -1. Later heats move the ladder on whether won or lost.
    if (pendingKind == 6) {
        if (won) {
            stageWon[stage] = 1;
            ++eventStage;
        } else {
            eventStage = 4;
        }
    } else {
        stageWon[stage] = won ? 1 : 0;
        ++eventStage;
    }
    const OwnedCar* car = state.currentCarRecord();
    // A car that can no longer race ends the ladder early. Heats not run stay unwon: with heats 0
    // and 1 won and a breakdown after heat 1, the place is 4.
    if (!car || !isCarRaceable(*car)) eventStage = 4;
}

std::int32_t Career::applyEventResult(std::int32_t event) {
    const std::int32_t place = eventPlaceFromResult(eventStage, stageWon);
    // Places -1 and 0 store and pay nothing, though the hours below still pass.
    if (place > 0 && event >= 0 && static_cast<std::size_t>(event) < state.events.size()) {
        CalendarEvent& e = state.events[static_cast<std::size_t>(event)];
        e.place = static_cast<std::uint16_t>(place);
        if (place <= 3) {
            const auto p = static_cast<std::size_t>(place);
            state.placeCounts[p - 1] = addWrapped(state.placeCounts[p - 1], 1);
            addMoney(eventPrize(static_cast<std::int32_t>(std::min<std::uint32_t>(e.bracket, 4)), place));
        }
    }
    // The event is settled before the clock moves, because a new week can erase or append entries
    // and leave the index or the reference pointing elsewhere.
    advanceHours(8);
    pendingKind = 0;
    return place;
}

}  // namespace tvx::game
