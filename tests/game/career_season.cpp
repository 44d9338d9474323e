/*
 * Plays a whole career by script through the calls of Career and turns both its course and its end
 * state into text. After a start with a car, parts and paint, a weekly round repeats until week 48
 * or the round limit: repair, street race, sale of spare parts, event entry, race day and a step
 * to the next week. Choices and the car's times come from the week number and the career's state.
 * Refused actions are logged and do not stop the run. Script works directly on the caller's
 * Career, so describeCareer can print the result afterwards.
 */
#include "career_season.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>

#include "game/career_calendar.h"
#include "game/career_tables.h"
#include "game/game_data.h"
#include "game/text_helpers.h"

namespace tvx::game::season {

namespace {

constexpr std::uint32_t kSeasonWeeks = 48;
// Ends the loop even if the calendar does not move on; the summary then reports the season as
// unfinished.
constexpr int kRoundLimit = 200;
// Street results by week: win, lose, win, collision, win, foul, win, breakdown.
constexpr std::array<std::int32_t, 8> kStreetResults{1, 2, 1, 3, 1, 4, 1, 5};

std::string field(std::span<const char> f) { return stringFromCharField(f); }

// Holds references into the caller's career, which must outlive it. run does not reset summary_ or
// quickRaced_, so one object serves one season.
class Script {
public:
    Script(Career& career, std::string* log) : c_(career), s_(career.state), d_(career.data()), log_(log) {}

    SeasonSummary run(std::string_view playerName) {
        c_.newCareer(playerName);
        say("new {}: money {} cars {} lot {} used {} events {}", playerName, s_.money, s_.cars.size(),
            s_.lot.size(), s_.usedParts.size(), s_.events.size());
        // The car has to come first: fitting and painting act on the current car, which
        // buyCheapestLotCar gets selected.
        buyCheapestLotCar();
        fitUpgrades();
        paint();
        while (s_.hours / kHoursPerWeek < kSeasonWeeks && summary_.rounds < kRoundLimit) {
            ++summary_.rounds;
            week();
        }
        summary_.finished = s_.hours / kHoursPerWeek >= kSeasonWeeks;
        say("end after {} rounds", summary_.rounds);
        return summary_;
    }

private:
    // A null log skips the formatting, but the arguments are evaluated before the call, so an
    // action written as an argument still takes place.
    template <typename... Args>
    void say(fmt::format_string<Args...> format, Args&&... args) {
        if (!log_) return;
        *log_ += fmt::format(format, std::forward<Args>(args)...);
        *log_ += '\n';
    }

    void buyCheapestLotCar() {
        std::int32_t best = -1;
        for (std::size_t i = 0; i < s_.lot.size(); ++i) {
            if (s_.lotSold[i]) continue;
            // Strictly less keeps the first of equally priced cars. Sold entries are skipped, and
            // if all are sold best stays -1 and nothing is bought.
            if (best < 0 || carLotPrice(d_, s_.lot[i]) < carLotPrice(d_, s_.lot[static_cast<std::size_t>(best)])) {
                best = static_cast<std::int32_t>(i);
            }
        }
        if (best < 0) return;
        const auto i = static_cast<std::uint32_t>(best);
        const std::int32_t price = carLotPrice(d_, s_.lot[i]);
        const CareerStatus st = c_.buyLotCar(i, "Season Car");
        c_.ensureCarSelected();
        say("buy lot car {} ({}) for {}: {}; money {}", i, field(s_.lot[i].ini), price, careerStatusName(st), s_.money);
    }

    // A new part of the slot's first candidate, onto the current car.
    void buyAndFit(std::int32_t slot) {
        const CatalogSlot& sl = d_.slots[static_cast<std::size_t>(slot)];
        if (sl.partIndices.empty()) return;
        const std::int32_t part = sl.partIndices[0];
        const CareerStatus bought = c_.buyPart(part);
        // The index size() - 1 relies on a bought part joining the end of the shelf. After a
        // refused purchase nothing is fitted, and the fit column of the log repeats the refusal.
        CareerStatus fitted = bought;
        if (bought == CareerStatus::ok) fitted = c_.installShelfPart(static_cast<std::int32_t>(s_.shelf.size() - 1));
        say("buy {} for {}: {}, fit: {}; money {} hours {}", d_.parts[static_cast<std::size_t>(part)].name,
            d_.parts[static_cast<std::size_t>(part)].price, careerStatusName(bought), careerStatusName(fitted),
            s_.money, s_.hours);
    }

    void fitUpgrades() {
        for (const char* name : {"ENGINE_05", "CHASSIS_03", "BODY_01"}) {
            const std::int32_t slot = d_.findSlot(name);
            if (slot >= 0) buyAndFit(slot);
        }
        const CareerStatus used = c_.buyUsedPart(0);
        CareerStatus fitted = used;
        if (used == CareerStatus::ok) fitted = c_.installShelfPart(static_cast<std::int32_t>(s_.shelf.size() - 1));
        say("buy used part 0: {}, fit: {}; money {}", careerStatusName(used), careerStatusName(fitted), s_.money);
        const std::int32_t paintSlot = d_.findSlot("BODY_00");
        // The removal happens inside the argument, so it runs with or without a log.
        if (paintSlot >= 0) say("take off BODY_00: {}", careerStatusName(c_.uninstallPart(paintSlot)));
        const std::int32_t chassis = d_.findSlot("CHASSIS_03");
        if (chassis >= 0) {
            const CareerStatus off = c_.uninstallPart(chassis);
            const CareerStatus on =
                s_.shelf.empty() ? off : c_.installShelfPart(static_cast<std::int32_t>(s_.shelf.size() - 1));
            say("take off CHASSIS_03: {}, fit again: {}; hours {}", careerStatusName(off), careerStatusName(on),
                s_.hours);
        }
    }

    void paint() {
        const OwnedCar* car = s_.findCurrentCar();
        std::string decal = "NONE";
        if (car && car->gencar < d_.cars.size()) {
            const std::vector<std::string>* images = d_.entryFor(d_.cars[car->gencar].model);
            if (images && !images->empty()) decal = images->front();
        }
        const CareerStatus st = c_.paintCar(2, true, decal, {0.2f, 0.4f, 0.6f});
        say("paint 2 with decal {}: {}; money {} hours {}", decal, careerStatusName(st), s_.money, s_.hours);
    }

    // Required slots without a live part get the slot's first candidate; a
    // garage without cars buys the cheapest lot car.
    void repair() {
        if (!s_.findCurrentCar()) buyCheapestLotCar();
        const OwnedCar* car = s_.findCurrentCar();
        // A raceable car has a live part in each required slot, so nothing is left to do.
        // Otherwise the loop fills the required slots only; empty or broken optional ones do not
        // keep a car from racing.
        if (!car || c_.isCarRaceable(*car)) return;
        for (std::size_t slot = 0; slot < d_.slots.size(); ++slot) {
            if (!d_.slots[slot].required) continue;
            const std::int32_t at = car->findSlotPart(d_, static_cast<std::int32_t>(slot));
            if (at >= 0 && car->parts[static_cast<std::size_t>(at)].life > 0) continue;
            say("repair {}", d_.slots[slot].name);
            buyAndFit(static_cast<std::int32_t>(slot));
            car = s_.findCurrentCar();
        }
    }

    // Tier and slot run through cycles of 5 and 6, so their pairs repeat only after 30 weeks. Week
    // 11, for example, gives tier 1, slot 5, a pink race and, from kStreetResults[11 % 8], result
    // 3. The next pink week is 35, which also gives result 3.
    void streetRace(std::uint32_t week) {
        const std::int32_t tier = static_cast<std::int32_t>(week % 5);
        std::uint32_t slot = week % 6;
        const bool pink = week % 24 == 11;
        const StreetRoster roster = makeLocationRoster(c_, tier);
        CareerStatus st = c_.startStreetRace(roster, slot, pink);
        if (st == CareerStatus::no_money) {
            // The cheapest racer of the roster instead (the first of equals).
            std::uint32_t cheapest = 0;
            // A tie keeps the lower slot. If the cheapest is the slot already tried, there is no
            // second attempt and the refusal stands.
            for (std::uint32_t s = 1; s < roster.racerSlots.size(); ++s) {
                if (c_.racerValue(racerOf(roster, s)) < c_.racerValue(racerOf(roster, cheapest))) cheapest = s;
            }
            if (cheapest != slot) {
                say("week {} street tier {} slot {}: no_money; the cheapest is slot {}", week, tier, slot, cheapest);
                slot = cheapest;
                st = c_.startStreetRace(roster, slot, pink);
            }
        }
        if (st != CareerStatus::ok) {
            // Only the last status counts, so a failed retry adds one refusal and not two.
            ++summary_.streetRefusals[st];
            say("week {} street tier {} slot {}: {}", week, tier, slot, careerStatusName(st));
            return;
        }
        ++summary_.streetRaces;
        const std::int32_t racer = c_.streetRacer;
        const bool prize = c_.prizeOffered != 0;
        const std::int32_t result = kStreetResults[week % kStreetResults.size()];
        const double et = 12.0 + 0.25 * (week % 7);
        c_.recordRaceTimes({result, et, et + 0.3, 100.0 + week});
        bool broke = (result == 1 || result == 2) && wear(et);
        // Hard driving: five more wear steps, as the street-race self-test's
        // wear ticks give.
        if (OwnedCar* car = s_.currentCarRecord()) {
            // wearStep stands to the left of the or so that it runs on all five ticks; the other
            // way round, the first break would end the wear.
            for (int tick = 0; tick < 5; ++tick) broke = c_.wearStep(*car) || broke;
        }
        say("week {} street tier {} slot {}{}{} racer {} result {} et {:.2f}: delta {} money {} respect {} map {}{}",
            week, tier, slot, pink ? " pink" : "", prize ? " prize" : "", racer, result, et, c_.streetDelta,
            s_.money, s_.earnedRespect, s_.mapTier, broke ? " broke" : "");
    }

    // The roster's entries are numbers within its tier, and ten are added per tier: entry 3 in
    // tier 2 is racer 23.
    static std::int32_t racerOf(const StreetRoster& r, std::uint32_t slot) {
        return r.racerSlots[slot] + 10 * r.tier;
    }

    bool wear(double et) {
        OwnedCar* car = s_.currentCarRecord();
        return car && c_.wearCar(*car, et);
    }

    void enterNextEvent(std::uint32_t week) {
        for (std::size_t e = 0; e < s_.events.size(); ++e) {
            const CalendarEvent& ev = s_.events[e];
            // Past events and those already entered are passed over. The first one left gets a
            // single attempt, and the return follows even a refusal, so the next try comes in a
            // later round.
            if (ev.week < week || ev.registered) continue;
            const std::uint32_t bracket = ev.title == 0 ? 4 : week % 4;
            const CareerStatus st = c_.enterEvent(static_cast<std::int32_t>(e), bracket);
            say("enter {} (week {}) bracket {}: {}; money {}", eventTitle(ev.title), ev.week, bracket,
                careerStatusName(st), s_.money);
            return;
        }
    }

    void raceDay() {
        if (!c_.skipToRaceDay()) return;
        // Taken from the clock again, since skipToRaceDay may have moved it past the week in which
        // the round began.
        const std::uint32_t week = s_.hours / kHoursPerWeek;
        const std::int32_t e = c_.findEventByWeek(static_cast<std::int32_t>(week));
        if (e < 0 || !c_.raceDayStatus() || !s_.events[static_cast<std::size_t>(e)].registered) return;
        c_.setupEventRace(static_cast<std::int32_t>(s_.events[static_cast<std::size_t>(e)].bracket));
        std::string heats;
        // The loop has no step of its own for eventStage; it relies on the Career calls in its
        // body to move the stage past 3. The heat number only varies the times.
        for (std::uint32_t heat = 0; c_.eventStage <= 3; ++heat) {
            const RaceOpponent opp = makeEventOpponent(c_);
            // Times run from 11.5 to 13.5: week 7 gives 12.5 in the first heat and 13.0 in the
            // second. A time equal to the opponent's counts as a loss.
            const double et = 11.5 + 0.5 * ((week + heat) % 5);
            const std::int32_t result = et < opp.targetEt ? 1 : 2;
            c_.recordRaceTimes({result, et, opp.targetEt, 120.0});
            const bool broke = wear(et);
            heats += fmt::format(" {:.2f}/{:.2f}{}{}", et, opp.targetEt, result == 1 ? "W" : "L", broke ? "!" : "");
        }
        const std::int32_t place = c_.applyEventResult(e);
        ++summary_.ladders;
        // The clamp keeps the index within 0 to 6, so a place beyond either end is counted in the
        // outermost entry.
        ++summary_.places[static_cast<std::size_t>(std::clamp(place, 0, 6))];
        const CalendarEvent& ev = s_.events[static_cast<std::size_t>(e)];
        say("week {} {} bracket {}:{} place {}; money {}", week, eventTitle(ev.title), ev.bracket, heats, place,
            s_.money);
    }

    void week() {
        const std::uint32_t week = s_.hours / kHoursPerWeek;
        repair();
        streetRace(week);
        // At least 10 rather than exactly 10, because the clock may pass that week without a round
        // starting in it; the flag keeps it to one race.
        if (week >= 10 && !quickRaced_) {
            quickRaced_ = true;
            const RaceEntrants q = makeQuickRace(c_);
            c_.recordRaceTimes({1, 11.0, 12.0, 130.0});
            say("quick race at {} for {:.1f}: car {} and car {}", q.location, q.targetEt, q.first.carIndex,
                q.second.carIndex);
        }
        // Sells from the front until four parts are left, which spares the newest ones at the end.
        // The loop relies on each sale shortening the shelf.
        while (s_.shelf.size() > 4) {
            const std::int32_t before = s_.money;
            c_.sellShelfPart(0);
            say("sell a shelf part for {}", s_.money - before);
        }
        enterNextEvent(week);
        raceDay();
        // Fills up the current week from wherever the round left the clock. Exactly on a boundary
        // the remainder is 0 and a full week is added, so the step is never 0.
        c_.advanceHours(kHoursPerWeek - s_.hours % kHoursPerWeek);
    }

    Career& c_;
    CareerState& s_;
    const GameData& d_;
    std::string* log_;
    SeasonSummary summary_;
    bool quickRaced_ = false;
};

std::string describePart(const GameData& d, const PartInstance& p) {
    const CatalogPart* c = p.catalogPart(d);
    // A part without a catalogue entry shows 0 as its maximum life.
    return fmt::format("{}:{}/{}", field(p.name), p.life, c ? c->maxLife : 0);
}

}  // namespace

SeasonSummary runSeason(Career& career, std::string_view playerName, std::string* log) {
    return Script(career, log).run(playerName);
}

std::string describeCareer(const Career& career) {
    const CareerState& s = career.state;
    const GameData& d = career.data();
    std::string out = fmt::format(
        "money {} lifetime {} earned respect {} total respect {} respect level {} penalty tier {} map tier {}\n",
        s.money, s.lifetimeEarnings, s.earnedRespect, s.totalRespect(d), s.respectLevel, s.penaltyTier, s.mapTier);
    const CalendarTime t = splitCalendarHours(s.hours);
    out += fmt::format("hours {} (week {} day {} hour {}) best et {:.3f} wins {} losses {} places {} {} {} "
                       "covers {} {}\n",
                       s.hours, t.week, t.day, t.hour, s.bestEt, s.raceWins, s.raceLosses, s.placeCounts[0],
                       s.placeCounts[1], s.placeCounts[2], s.covers, field(s.coversDir));
    out += "racer wins";
    for (std::size_t r = 0; r < s.racerWins.size(); ++r) {
        if (s.racerWins[r]) out += fmt::format(" {}:{}", r, s.racerWins[r]);
    }
    out += fmt::format("\ncurrent car {}\n", s.currentCar);
    for (const OwnedCar& car : s.cars) {
        out += fmt::format("car {} {} gencar {} worked {} best {:.3f} gloss {} decal {} {} rgb {:.1f} {:.1f} {:.1f} "
                           "value {} parts",
                           field(car.name), field(car.ini), car.gencar, car.hoursWorked, car.bestEt, car.gloss,
                           car.decal, field(car.decalName), car.rgb[0], car.rgb[1], car.rgb[2], carValue(d, car));
        for (const PartInstance& p : car.parts) out += " " + describePart(d, p);
        out += '\n';
    }
    out += "shelf";
    for (const PartInstance& p : s.shelf) out += " " + describePart(d, p);
    out += "\n";
    for (const CalendarEvent& e : s.events) {
        out += fmt::format("event week {} title {} registered {} bracket {} place {}\n", e.week, e.title,
                           e.registered, e.bracket, e.place);
    }
    out += fmt::format("pending kind {} stage {} street racer {} delta {}\n", career.pendingKind, career.eventStage,
                       career.streetRacer, career.streetDelta);
    // The draw count and state show whether two runs used the generator alike, even where all the
    // lines above came out equal.
    out += fmt::format("draws {} state {}\n", career.rng().draws, career.rng().state);
    return out;
}

}  // namespace tvx::game::season
