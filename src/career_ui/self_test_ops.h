#pragma once
// The career screens' self-test operations. The hub set looks at the career
// behind the screens and sets it up: named snapshots of the whole career
// state, a few fields set, the state or one value printed or checked, and
// calendar hours passed. The garage set drives the screens as a player
// would (mouse, drag and drop), wears a part, saves and reloads the
// profile, checks the race a screen started, measures the colour of a box
// of the last frame, and sweeps every catalogue car through the garage and
// both races. They reach the menus and their career through the run's
// context; main thread only.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "devtools/context.h"

namespace tvx::career_ui {

// "roster_sweep": every catalogue car through a fresh career, the garage,
// the test track and a dragstrip event, upgraded, painted and inspected.
devtools::StepResult rosterSweep(devtools::Context& context, const nlohmann::json& step);

// "career_ui_snapshot", "career_ui_dump", "career_ui_expect",
// "career_ui_advance" and "career_ui_set", in that order.
void registerHubSelfTestOps();
// "career_ui_mouse", "career_ui_drag", "career_ui_part",
// "career_ui_save_reload", "career_ui_race_running", "career_ui_pixel" and
// "roster_sweep", in that order.
void registerGarageSelfTestOps();

// A state path (money, cars[0].name) as a JSON pointer: "/" in front, every
// "." and "[" written as "/", every "]" removed. Throws the JSON library's
// parse error for a pointer it cannot read ("~" not followed by 0 or 1).
nlohmann::json::json_pointer stateJsonPointer(std::string_view path);

// The text with the first occurrence of `placeholder` replaced by `value`;
// unchanged without one, the value in front for an empty placeholder.
std::string replaceFirst(std::string text, std::string_view placeholder, std::string_view value);

// Thrown by the argument readers for an integer that does not fit its
// field; the operations turn it into the step's failure "{key} out of range".
class ArgumentOutOfRange : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An integer argument of a 32-bit field: a JSON integer, an unsigned
// integer, a float truncated toward zero or a boolean (0 or 1). Throws
// ArgumentOutOfRange ("{key} out of range") for a value outside the field
// (a NaN or an infinity too), the JSON library's type error for any other
// kind of value.
std::int32_t int32Arg(const nlohmann::json& value, std::string_view key);
std::uint32_t uint32Arg(const nlohmann::json& value, std::string_view key);

// The operation with ArgumentOutOfRange turned into a failed step with its
// text; the JSON library's errors still leave it.
devtools::OpFunction guardedOp(devtools::OpFunction op);

}  // namespace tvx::career_ui
