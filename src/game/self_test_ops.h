#pragma once
// The career's self-test operations: a career made from a seed and a name,
// kept in the run's named state, that scenario steps buy for, fit, paint,
// wear, move through the calendar, enter in events and give race results
// without racing, and compare with expectations and with named snapshots.
// The steps run the career's own rules, so a scenario that starts from the
// same seed replays the same lots, events, opponents and wear.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "devtools/context.h"
#include "game/career.h"
#include "game/career_opponents.h"
#include "game/game_data.h"

namespace tvx::game {

// The career of a self-test run, kept in the run's named state under
// "career". The career points into the catalogue and the generator of the
// same object, which is never moved.
struct CareerSession {
    GameData data;
    CareerRng rng{1, 0};
    std::unique_ptr<Career> career;  // none until career_new or load_profile
    std::optional<StreetRoster> roster;  // the last street race's roster
    std::map<std::string, nlohmann::json> snapshots;
};

// The run's career session, made (with the catalogue loaded from the run's
// game data) on first use; none with the reason in `error`.
CareerSession* ensureCareerSession(devtools::Context& context, std::string& error);
// The run's career session without making one; none when there is none.
CareerSession* findCareerSession(devtools::Context& context);

using CareerOp = std::function<devtools::StepResult(CareerSession&, const nlohmann::json&)>;

// Registers an operation that needs a career: without one the step fails
// with "<name>: run career_new or load_profile first".
void reg(const std::string& name, CareerOp op);

// career_new, career_buy_car, career_buy_part, career_sell_part,
// career_install_part, career_uninstall_part, career_repair, career_paint,
// career_advance_days, career_enter_event, career_apply_race_result,
// career_snapshot and expect, in that order.
void registerSelfTestOps();

// The hours that "days" whole calendar days take from `hour` on: to the
// start of the next day, then day by day (8 hours for days 0 and 6 of a
// week, 4 for the others).
std::uint64_t hoursForDays(std::uint64_t hour, std::uint64_t days);

}  // namespace tvx::game
