/*
 * Runs scripted career scenarios: each step is a JSON object whose fields become arguments of
 * Career calls, and the answer is a pass flag with a message. The steps share one CareerSession
 * kept in the run's named state, which holds the catalogue, the generator, the career, the last
 * street roster and the named snapshots. A career has to exist first, because reg refuses its
 * operations until the session holds one. Several operations read money or hours before the call
 * and report the difference after it. Expectations look at the career's JSON form, so they see
 * just what careerToJson writes.
 */
#include "game/self_test_ops.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/vfs.h"
#include "devtools/registry.h"
#include "game/career_calendar.h"
#include "game/career_snapshot.h"
#include "game/career_tables.h"
#include "game/text_helpers.h"

namespace tvx::game {

using devtools::StepResult;
using nlohmann::json;

namespace {

// ensureCareerSession stores the session under this key and findCareerSession casts the stored
// pointer back without a type check, so nothing else may be kept under it.
constexpr const char* kStateKey = "career";
// cheapestLotCar indexes both lot and lotSold with 0 to 5, so the two need at least this many
// entries.
constexpr std::int32_t kLotCars = 6;
// The first hour of each day of a week.
constexpr std::array<std::uint64_t, 7> kDayStart{0, 8, 12, 16, 20, 24, 28};
// Larger amounts of days, weeks or hours never fit the hour counter.
constexpr double kMaxDays = 1ull << 40;
// 2^40 is 256 times the range of a 32-bit hour counter, yet small enough that a product with a
// week's hours stays well inside 64 bits.
constexpr std::int64_t kMaxTerm = std::int64_t{1} << 40;

// The replace handler swaps bytes that are not valid UTF-8 for a replacement character; the
// default handler would throw, and the step would lose its message.
std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Callers build the message before the status is looked at, so on failure it is dropped and the
// status name takes its place.
StepResult fromStatus(CareerStatus status, std::string message) {
    if (status == CareerStatus::ok) return {true, std::move(message)};
    return {false, "status " + std::string(careerStatusName(status))};
}

std::int32_t moneyOf(const Career& career) { return career.state.money; }

// What a step cost: the money before less the money after, in 64 bits.
std::int64_t paid(std::int32_t before, const Career& career) {
    // Both sides are widened before subtracting: 2000000000 less -2000000000 is 4000000000, which
    // 32 bits cannot hold. A gain comes out negative.
    return std::int64_t{before} - std::int64_t{moneyOf(career)};
}

// The cheapest unsold lot car (the first of equal prices), or -1.
std::int32_t cheapestLotCar(const Career& career) {
    std::int32_t best = -1;
    std::int32_t bestPrice = 0;
    for (std::int32_t i = 0; i < kLotCars; ++i) {
        if (career.state.lotSold[static_cast<std::size_t>(i)] != 0) continue;
        const std::int32_t price = carLotPrice(career.data(), career.state.lot[static_cast<std::size_t>(i)]);
        // The strict comparison keeps the first of equal prices. With 900, 700 (sold), 800 and
        // 800, index 0 is taken first, 1 is skipped, 2 replaces 0, and 3 does not replace 2.
        if (best < 0 || price < bestPrice) {
            best = i;
            bestPrice = price;
        }
    }
    return best;
}

// "shelf" when given, else the first shelf part named "part", else -1.
std::int32_t shelfArg(const Career& career, const json& step) {
    // An explicit index is returned as given, without a range check. With neither "shelf" nor
    // "part" in the step, the at() below throws.
    if (step.contains("shelf")) return step.at("shelf").get<std::int32_t>();
    const std::string name = step.at("part").get<std::string>();
    const std::vector<PartInstance>& shelf = career.state.shelf;
    for (std::size_t i = 0; i < shelf.size(); ++i) {
        // The fixed-size name field is cut at its first zero byte before the comparison, which is
        // exact in letter case.
        if (stringFromCharField(shelf[i].name) == name) return static_cast<std::int32_t>(i);
    }
    return -1;
}

// Builds the outcome handed to recordRaceTimes from one JSON object: the step itself for street
// and quick races, one element of "results" for a drag event. Times and speed that are not given
// are 0.
RaceOutcome outcomeArg(const json& step) {
    static const std::array<std::string_view, 5> kOutcomes{"win", "lose", "collision", "foul", "breakdown"};
    RaceOutcome outcome;
    const std::string text = step.value("outcome", std::string("win"));
    for (std::size_t i = 0; i < kOutcomes.size(); ++i) {
        // Result codes start at 1 in the order of the list, so "win" is 1 and "breakdown" is 5. A
        // word outside the list leaves the result as RaceOutcome initialises it.
        if (text == kOutcomes[i]) outcome.result = static_cast<std::int32_t>(i + 1);
    }
    outcome.et = step.value("et", 0.0);
    outcome.oppEt = step.value("opp_et", 0.0);
    outcome.topSpeed = step.value("top_speed", 0.0);
    return outcome;
}

// Starts a career in the run's session, replacing an earlier one. The catalogue is loaded just the
// first time, and snapshots taken before stay available.
StepResult opCareerNew(devtools::Context& context, const json& step) {
    std::string error;
    CareerSession* session = ensureCareerSession(context, error);
    if (!session) return {false, error};
    // Read as 64 bits and then reduced modulo 2^32, so a seed of -1 becomes 4294967295.
    const auto seed = static_cast<std::uint32_t>(step.value("seed", std::int64_t{1}));
    const std::string name = step.value("name", std::string("Tester"));
    // The seed must be in place before the career is built and started, so that whatever either
    // step draws from the generator follows from it.
    session->rng.state = seed;
    session->career = std::make_unique<Career>(session->data, session->rng);
    session->career->newCareer(name);
    const Career& career = *session->career;
    return {true, fmt::format("money {} lot {} events {}", career.state.money, kLotCars, career.state.events.size())};
}

StepResult opBuyCar(CareerSession& session, const json& step) {
    Career& career = *session.career;
    // When each lot car is sold the index is -1, which reaches buyLotCar as 4294967295; its status
    // then decides the step.
    const std::int32_t lot = step.contains("lot") ? step.at("lot").get<std::int32_t>() : cheapestLotCar(career);
    const std::string name = step.value("name", std::string("Test Car"));
    const std::int32_t before = moneyOf(career);
    const CareerStatus status = career.buyLotCar(static_cast<std::uint32_t>(lot), name);
    // Later steps such as career_repair work on the current car record, so a purchase makes sure
    // that one is selected.
    if (status == CareerStatus::ok) career.ensureCarSelected();
    return fromStatus(status, fmt::format("lot {} for ${}", lot, paid(before, career)));
}

StepResult opBuyPart(CareerSession& session, const json& step) {
    Career& career = *session.career;
    const std::int32_t before = moneyOf(career);
    CareerStatus status;
    // "used" wins when both fields are present. It is an index handed to buyUsedPart, while "part"
    // is a catalogue name that must resolve before anything is bought.
    if (step.contains("used")) {
        status = career.buyUsedPart(step.at("used").get<std::int32_t>());
    } else {
        const std::int32_t part = session.data.findPartByName(step.at("part").get<std::string>());
        if (part < 0) return {false, "unknown part"};
        status = career.buyPart(part);
    }
    return fromStatus(status, fmt::format("paid ${}", paid(before, career)));
}

StepResult opSellPart(CareerSession& session, const json& step) {
    Career& career = *session.career;
    const std::int32_t before = moneyOf(career);
    const CareerStatus status = career.sellShelfPart(shelfArg(career, step));
    // paid() is negative for income, so the sign is turned: 500 before and 650 after give -150,
    // reported as "got $150".
    return fromStatus(status, fmt::format("got ${}", -paid(before, career)));
}

StepResult opInstallPart(CareerSession& session, const json& step) {
    Career& career = *session.career;
    const std::uint32_t before = career.state.hours;
    const CareerStatus status = career.installShelfPart(shelfArg(career, step));
    // The hours are read again after the call, so the message shows how far installing moved the
    // career's clock.
    return fromStatus(status, fmt::format("took {} h", career.state.hours - before));
}

StepResult opUninstallPart(CareerSession& session, const json& step) {
    const std::int32_t slot = session.data.findSlot(step.at("slot").get<std::string>());
    return fromStatus(session.career->uninstallPart(slot), "removed");
}

// Replaces the part in a slot with a newly bought one of the same catalogue index. It needs a
// current car and an occupied slot, and checks both before any money is spent.
StepResult opRepair(CareerSession& session, const json& step) {
    Career& career = *session.career;
    const std::string slotName = step.at("slot").get<std::string>();
    const OwnedCar* car = career.state.currentCarRecord();
    if (!car) return {false, "no car"};
    const std::int32_t slot = session.data.findSlot(slotName);
    const std::int32_t at = slot < 0 ? -1 : car->findSlotPart(session.data, slot);
    if (at < 0) return {false, "slot empty"};
    // The catalogue index is copied out before buying, so the steps below no longer depend on the
    // car record.
    const std::int32_t part = car->parts[static_cast<std::size_t>(at)].index;
    const std::int32_t before = moneyOf(career);
    if (const CareerStatus bought = career.buyPart(part); bought != CareerStatus::ok) return fromStatus(bought, {});
    // This relies on buyPart appending to the shelf, which makes the new part the last entry. If
    // that order changed, another part would be installed.
    const auto last = static_cast<std::int32_t>(career.state.shelf.size()) - 1;
    return fromStatus(career.installShelfPart(last), fmt::format("repair cost ${}", paid(before, career)));
}

StepResult opPaint(CareerSession& session, const json& step) {
    // Red is the default colour. A given "rgb" needs at least three numbers, since at() throws on
    // a shorter array; further ones are ignored.
    std::array<float, 3> rgb{1.0f, 0.0f, 0.0f};
    if (step.is_object() && step.contains("rgb")) {
        const json& values = step.at("rgb");
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = values.at(i).get<float>();
    }
    const bool decal = step.value("decal", false);
    const std::string decalName = step.value("decal_name", std::string("NONE"));
    const std::int32_t gloss = step.value("gloss", 2);
    return fromStatus(session.career->paintCar(gloss, decal, decalName, rgb), "painted");
}

// Moves the clock by hours, weeks and calendar days added together, or straight to the next race
// day, in which case the three amounts are ignored.
StepResult opAdvanceDays(CareerSession& session, const json& step) {
    Career& career = *session.career;
    if (step.value("skip_to_race_day", false)) {
        if (career.skipToRaceDay()) return {true, "race day"};
        return {false, "no event to skip to"};
    }
    const std::int64_t hours = step.value("hours", std::int64_t{0});
    const std::int64_t weeks = step.value("weeks", std::int64_t{0});
    // Fractions of a day are dropped, so 1.9 counts as one day.
    const double days = std::trunc(step.value("days", 0.0));
    const std::uint32_t now = career.state.hours;
    const std::string beyond =
        fmt::format("the advance leaves the hour counter's range 0..{} (now at hour {})",
                    std::numeric_limits<std::uint32_t>::max(), now);
    // The day test is written as a negated "less than" so that a NaN is refused as well, before
    // the cast below. Negative days pass here and count as zero.
    if (std::abs(hours) > kMaxTerm || std::abs(weeks) > kMaxTerm || !(days < kMaxDays)) return {false, beyond};
    const std::uint64_t dayCount = days > 0 ? static_cast<std::uint64_t>(days) : 0;
    // Hours or weeks may be negative as long as the sum is not: from hour 0, one day (8 hours) and
    // -4 hours advance by 4.
    const std::int64_t total = hours + std::int64_t{kHoursPerWeek} * weeks +
                               static_cast<std::int64_t>(hoursForDays(now, dayCount));
    // The sum is formed in 64 bits because 32 bits would wrap: hour 4294967290 plus 10 is
    // 4294967300, above the maximum of 4294967295, and is refused.
    if (total < 0 || std::uint64_t{now} + static_cast<std::uint64_t>(total) > std::numeric_limits<std::uint32_t>::max()) {
        return {false, beyond};
    }
    career.advanceHours(static_cast<std::uint32_t>(total));
    return {true, fmt::format("hours {}", career.state.hours)};
}

// The first event from the current week on that is open to the bracket: the
// tour for bracket 4, any other event for the other brackets; -1 for none.
std::int32_t openEventFor(const Career& career, std::int64_t bracket) {
    const std::uint32_t week = career.state.hours / kHoursPerWeek;
    const std::vector<CalendarEvent>& events = career.state.events;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const CalendarEvent& e = events[i];
        if (e.week < week || e.registered != 0) continue;
        // Two yes-or-no answers are compared: bracket 4 accepts just events with title 0, another
        // bracket just those with a different title. The first match in list order wins, which is
        // the earliest one only if the list is sorted by week.
        if ((e.title == 0) == (bracket == 4)) return static_cast<std::int32_t>(i);
    }
    return -1;
}

// An explicit "event" skips the search and its week and registration tests, leaving the decision
// to enterEvent. A search without a match passes -1 on.
StepResult opEnterEvent(CareerSession& session, const json& step) {
    Career& career = *session.career;
    const std::int64_t bracket = step.value("bracket", std::int64_t{0});
    const std::int32_t event =
        step.contains("event") ? step.at("event").get<std::int32_t>() : openEventFor(career, bracket);
    const std::int32_t before = moneyOf(career);
    const CareerStatus status = career.enterEvent(event, static_cast<std::uint32_t>(bracket));
    return fromStatus(status, fmt::format("event {} fee ${}", event, paid(before, career)));
}

// Plays a street race without driving: roster, start, wear, then the result. The order matters, as
// wear belongs to a race that has started and streetDelta is read once the result is recorded.
StepResult streetResult(CareerSession& session, const json& step) {
    Career& career = *session.career;
    const std::int32_t location = step.value("location", 0);
    const bool pink = step.value("pink", false);
    const std::int64_t sel = step.value("sel", std::int64_t{0});
    const std::int64_t wearTicks = step.value("wear_ticks", std::int64_t{0});
    // The roster is stored in the session, not in a local, so it outlives this step.
    session.roster = makeLocationRoster(career, location);
    const CareerStatus status = career.startStreetRace(*session.roster, static_cast<std::uint32_t>(sel), pink);
    if (status != CareerStatus::ok) return fromStatus(status, {});
    const std::int32_t racer = career.streetRacer;  // the race's end forgets it
    for (std::int64_t i = 0; i < wearTicks; ++i) {
        // The record is looked up again for each tick, and the loop ends early once there is no
        // current car.
        OwnedCar* car = career.state.currentCarRecord();
        if (!car) break;
        career.wearStep(*car);
    }
    career.recordRaceTimes(outcomeArg(step));
    return {true, fmt::format("racer {} delta ${}", racer, career.streetDelta)};
}

// Settles the event of the current week. "force" lifts just the race-day test; the event must
// still exist and be registered.
StepResult dragResult(CareerSession& session, const json& step) {
    Career& career = *session.career;
    const auto week = static_cast<std::int32_t>(career.state.hours / kHoursPerWeek);
    const std::int32_t event = career.findEventByWeek(week);
    if (event < 0 || (!career.raceDayStatus() && !step.value("force", false))) return {false, "not a race day"};
    const CalendarEvent& entry = career.state.events[static_cast<std::size_t>(event)];
    if (entry.registered == 0) return {false, "not registered"};
    career.setupEventRace(static_cast<std::int32_t>(entry.bracket));
    if (step.contains("results")) {
        for (const json& result : step.at("results")) {
            // Results beyond stage 3 are ignored. The stage is tested before each round, so no
            // opponent is made for a round that will not be run.
            if (career.eventStage > 3) break;
            makeEventOpponent(career);
            career.recordRaceTimes(outcomeArg(result));
        }
    }
    return {true, fmt::format("place {}", career.applyEventResult(event))};
}

StepResult opApplyRaceResult(CareerSession& session, const json& step) {
    const std::string race = step.value("race", std::string("street"));
    if (race == "street") return streetResult(session, step);
    if (race == "drag") return dragResult(session, step);
    if (race == "quick") {
        makeQuickRace(*session.career);
        session.career->recordRaceTimes(outcomeArg(step));
        return {true, "quick race"};
    }
    return {false, "race must be street|drag|quick"};
}

StepResult opSnapshot(CareerSession& session, const json& step) {
    // Stores a separate JSON copy, so later steps do not alter it. Reusing a name overwrites the
    // earlier snapshot.
    session.snapshots[step.value("name", std::string("default"))] = careerToJson(*session.career);
    return {true, {}};
}

// The reference tokens of an expectation path: a JSON pointer when it starts
// with "/", else a dotted path (cars[0].name and cars.0.name both give
// cars, 0, name). The empty path is the whole snapshot.
std::vector<std::string> pathTokens(const std::string& path) {
    std::vector<std::string> tokens;
    if (path.empty()) return tokens;
    const bool pointer = path.front() == '/';
    std::string token;
    const auto finish = [&] {
        if (pointer) {
            // "~1" has to be replaced before "~0": "~01" then yields "~1", whereas the reverse
            // order would turn it into "/".
            token = devtools::replaceAll(devtools::replaceAll(token, "~1", "/"), "~0", "~");
        }
        tokens.push_back(token);
        token.clear();
    };
    for (std::size_t i = pointer ? 1 : 0; i < path.size(); ++i) {
        const char c = path[i];
        // A separator closes the current token even when it is empty, so "/a/" gives "a" and an
        // empty token. In a dotted path "/" separates too, and "]" is dropped.
        if (c == '/' || (!pointer && (c == '.' || c == '['))) {
            finish();
        } else if (pointer || c != ']') {
            token.push_back(c);
        }
    }
    finish();
    return tokens;
}

// An array index: decimal digits without leading zeros.
std::optional<std::size_t> arrayIndex(const std::string& token) {
    // At most 18 digits keep the value below 10^18, so the sum cannot overflow 64 bits. "0" is
    // accepted, "01" is not.
    if (token.empty() || token.size() > 18 || (token.size() > 1 && token[0] == '0')) return std::nullopt;
    std::size_t value = 0;
    for (const char c : token) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return value;
}

// Follows the tokens down from the root and returns a pointer into it, valid while the root lives
// and is unchanged, or null where a step has no match. No tokens give the root itself.
const json* walk(const json& root, const std::vector<std::string>& tokens) {
    const json* at = &root;
    for (const std::string& token : tokens) {
        if (at->is_object()) {
            const auto it = at->find(token);
            if (it == at->end()) return nullptr;
            at = &*it;
        } else if (at->is_array()) {
            const auto index = arrayIndex(token);
            if (!index || *index >= at->size()) return nullptr;
            at = &(*at)[*index];
        } else {
            return nullptr;
        }
    }
    return at;
}

// Null counts as 0 and a scalar as 1, so a string has size 1 whatever its length.
std::size_t sizeOf(const json& value) {
    if (value.is_null()) return 0;
    if (value.is_object() || value.is_array()) return value.size();
    return 1;
}

StepResult expectSnapshot(const CareerSession& session, const json& current, const std::string& name) {
    const auto it = session.snapshots.find(name);
    if (it == session.snapshots.end()) return {false, "unknown snapshot"};
    if (it->second == current) return {true, "state equals snapshot"};
    // The message carries the JSON Patch that turns the snapshot into the current state, which
    // names each differing path.
    return {false, "state differs: " + compact(json::diff(it->second, current))};
}

// "snapshot" and "exists" each settle the step alone, in that order. Otherwise the path must
// exist, and "equals", "min", "max" and "size" must all hold where given; with none of them,
// finding the path is enough.
StepResult opExpect(CareerSession& session, const json& step) {
    const json current = careerToJson(*session.career);
    if (step.contains("snapshot")) return expectSnapshot(session, current, step.at("snapshot").get<std::string>());
    const std::string path = step.value("path", std::string());
    const std::vector<std::string> tokens = pathTokens(path);
    const json* found = walk(current, tokens);
    if (step.contains("exists")) {
        if ((found != nullptr) == step.at("exists").get<bool>()) return {true, {}};
        return {false, path};
    }
    if (!found) return {false, "no such path: " + path};
    // A copy, because "delta_from" replaces the value by its change since the snapshot: money 5000
    // then and 4200 now give -800, and the tests below see -800.
    json value = *found;
    if (step.contains("delta_from")) {
        const auto snapshot = session.snapshots.find(step.at("delta_from").get<std::string>());
        const json* old = snapshot == session.snapshots.end() ? nullptr : walk(snapshot->second, tokens);
        if (!old) return {false, "no snapshot value for " + path};
        // Integers are subtracted as integers, which keeps large values exact; other numbers go
        // through double.
        if (value.is_number_integer()) {
            value = value.get<std::int64_t>() - old->get<std::int64_t>();
        } else {
            value = value.get<double>() - old->get<double>();
        }
    }
    if (step.contains("equals") && value != step.at("equals")) {
        return {false, fmt::format("{} = {}, want {}", path, compact(value), compact(step.at("equals")))};
    }
    if (step.contains("min") && value.get<double>() < step.at("min").get<double>()) {
        return {false, fmt::format("{} = {} < min", path, compact(value))};
    }
    if (step.contains("max") && value.get<double>() > step.at("max").get<double>()) {
        return {false, fmt::format("{} = {} > max", path, compact(value))};
    }
    if (step.contains("size") && sizeOf(value) != step.at("size").get<std::uint64_t>()) {
        return {false, fmt::format("{} size {}", path, sizeOf(value))};
    }
    return {true, fmt::format("{} = {}", path, compact(value))};
}

}  // namespace

// The pointer is borrowed: the run's state owns the session.
CareerSession* findCareerSession(devtools::Context& context) {
    const auto it = context.state.find(kStateKey);
    return it == context.state.end() ? nullptr : static_cast<CareerSession*>(it->second.get());
}

CareerSession* ensureCareerSession(devtools::Context& context, std::string& error) {
    if (CareerSession* session = findCareerSession(context)) return session;
    if (!context.vfs) {
        error = "no game data mounted";
        return nullptr;
    }
    auto session = std::make_shared<CareerSession>();
    if (!GameData::load(session->data, *context.vfs, error)) return nullptr;
    // Stored only after the catalogue has loaded, so a failed load leaves no half-filled session
    // behind and the next call tries again.
    context.state[kStateKey] = session;
    return session.get();
}

void reg(const std::string& name, CareerOp op) {
    // The session is looked up at each run of the step, not at registration, when there may be
    // none. The failure spells out StepResult so that both returns of the lambda have one type.
    devtools::registerOp(name, [name, op = std::move(op)](devtools::Context& context, const json& step) {
        CareerSession* session = findCareerSession(context);
        if (!session || !session->career) return StepResult{false, name + ": run career_new or load_profile first"};
        return op(*session, step);
    });
}

void registerSelfTestOps() {
    // Registered directly, since reg would refuse it for lack of the career it is there to make.
    devtools::registerOp("career_new", opCareerNew);
    reg("career_buy_car", opBuyCar);
    reg("career_buy_part", opBuyPart);
    reg("career_sell_part", opSellPart);
    reg("career_install_part", opInstallPart);
    reg("career_uninstall_part", opUninstallPart);
    reg("career_repair", opRepair);
    reg("career_paint", opPaint);
    reg("career_advance_days", opAdvanceDays);
    reg("career_enter_event", opEnterEvent);
    reg("career_apply_race_result", opApplyRaceResult);
    reg("career_snapshot", opSnapshot);
    reg("expect", opExpect);
}

// Counts days across weeks, steps ahead, and turns the day number back into an hour. With 36-hour
// weeks, hour 10 is in day 1; one day on is day 2, which starts at hour 12, so the answer is 2.
std::uint64_t hoursForDays(std::uint64_t hour, std::uint64_t days) {
    if (days == 0) return 0;
    const std::uint64_t inWeek = hour % kHoursPerWeek;
    std::uint64_t day = 0;
    while (day + 1 < kDayStart.size() && kDayStart[day + 1] <= inWeek) ++day;
    const std::uint64_t target = hour / kHoursPerWeek * kDayStart.size() + day + days;
    // Division and remainder carry over into the next week: from hour 30 (day 6), one day on is
    // day 7, which is week 1, day 0, hour 36, so 6 hours.
    return target / kDayStart.size() * kHoursPerWeek + kDayStart[target % kDayStart.size()] - hour;
}

}  // namespace tvx::game
