/*
 * Builds, edits, loads and saves the control set-up. A new InputConfig already holds the default
 * bindings, and reading a file starts from one, so an action the file leaves out keeps its
 * defaults. Loading runs from loadInputConfig through inputConfigFromJson to readConfig, whose
 * helpers throw on a bad entry; inputConfigFromJson catches that and hands out only a config that
 * was read to the end. Edits through setBinding and bindPedals work directly on the per-action
 * lists, and saving turns the whole config into one JSON text before it goes to the file writer.
 */
#include "input/input_config.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/file_io.h"
#include "core/path_text.h"
#include "core/settings.h"
#include "core/user_dirs.h"

namespace tvx::input {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Expects empty lists, since bindTexts appends. An input may stand under two actions, such as
// "pad:a" for Accelerate and MenuAccept; bindTexts does not look at other lists, so both stay.
void fillDefaults(InputConfig& c) {
    c.bindTexts(Action::Accelerate,
                {"key:W", "pad:a", "pad:dpup", "padaxis:righttrigger+", "joy:0", "joyaxis:1-"});
    c.bindTexts(Action::SteerLeft, {"key:A", "pad:dpleft", "padaxis:leftx-", "joyaxis:0-"});
    c.bindTexts(Action::SteerRight, {"key:D", "pad:dpright", "padaxis:leftx+", "joyaxis:0+"});
    c.bindTexts(Action::Brake, {"key:Space", "pad:y", "pad:dpdown", "padaxis:lefttrigger+", "joy:3", "joyaxis:1+"});
    c.bindTexts(Action::Boost, {"key:B", "pad:x", "joy:2"});
    c.bindTexts(Action::Escape, {"key:Escape", "pad:start"});
    c.bindTexts(Action::ShiftUp, {"key:E", "pad:b", "pad:rightshoulder", "joy:1"});
    c.bindTexts(Action::ShiftDown, {"key:Q", "pad:leftshoulder"});
    c.bindTexts(Action::ScreenShot, {"key:F12"});
    c.bindTexts(Action::SwitchCam, {"key:F1", "pad:back"});
    c.bindTexts(Action::SloMotion, {"key:M"});
    c.bindTexts(Action::Skip, {"key:F3"});
    c.bindTexts(Action::Pause, {"key:P"});
    c.bindTexts(Action::MenuUp, {"key:Up", "pad:dpup", "padaxis:lefty-", "joyhat:0:up"});
    c.bindTexts(Action::MenuDown, {"key:Down", "pad:dpdown", "padaxis:lefty+", "joyhat:0:down"});
    c.bindTexts(Action::MenuLeft, {"key:Left", "pad:dpleft", "padaxis:leftx-", "joyhat:0:left"});
    c.bindTexts(Action::MenuRight, {"key:Right", "pad:dpright", "padaxis:leftx+", "joyhat:0:right"});
    c.bindTexts(Action::MenuAccept, {"key:Return", "pad:a", "joy:0"});
    c.bindTexts(Action::MenuBack, {"pad:b", "joy:1"});
}

// Deals with the bindings of `other` that match `binding`; true when its list changed.
bool resolveMatches(std::vector<Binding>& other, const Binding& binding, const Binding* displaced,
                    ConflictMode mode) {
    // Swap needs something to trade. When the new binding was appended, or the slot already held
    // the same one, a matching entry is erased as in Remove mode; writing an equal binding back
    // would keep the match.
    const bool swap = mode == ConflictMode::Swap && displaced && !(*displaced == binding);
    bool changed = false;
    for (auto it = other.begin(); it != other.end();) {
        if (!it->matches(binding)) {
            ++it;
        } else if (swap) {
            *it = *displaced;
            changed = true;
            ++it;
        } else {
            // erase returns the element after the removed one, so the iterator must not be
            // advanced again.
            it = other.erase(it);
            changed = true;
        }
    }
    return changed;
}

// Bindings without a device go too, because they would also answer to this joystick. Axes tied to
// another device stay, as do keys, buttons and hats.
void removePedalAxes(std::vector<Binding>& list, const std::string& guid) {
    std::erase_if(list, [&](const Binding& b) {
        return b.kind == BindingKind::JoyAxis && (b.device.empty() || b.device == guid);
    });
}

Binding joyAxis(std::int32_t axis, AxisDirection direction, const std::string& guid) {
    Binding b;
    b.kind = BindingKind::JoyAxis;
    b.code = axis;
    b.direction = direction;
    b.device = guid;
    return b;
}

// --- reading -----------------------------------------------------------

const json* member(const json& object, const char* name) {
    // The result points into the object and is valid only as long as that is. A key present with a
    // null value still gives a pointer, not nullptr.
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

void readBindings(const json& bindings, InputConfig& config) {
    for (const auto& [key, value] : bindings.items()) {
        const auto action = actionFromId(key);
        // An unknown action id is skipped, while a bad text under a known one throws and fails the
        // whole read.
        if (!action) continue;
        std::vector<Binding>& list = config.list(*action);
        // The file's list replaces the defaults rather than adding to them, so an empty array
        // leaves the action unbound.
        list.clear();
        // In nlohmann::json a bare string iterates as one element and null as none, so "key:W"
        // without an array is read as a list of one.
        for (const json& element : value) {
            const std::string text = element.get<std::string>();
            const auto binding = parseBinding(text);
            if (!binding) throw std::runtime_error("bad binding '" + text + "' for " + key);
            list.push_back(*binding);
        }
    }
}

AxisCalibration readCalibrationEntry(const json& value) {
    if (!value.is_object()) {
        throw json::type_error::create(306, std::string("cannot use value() with ") + value.type_name(), &value);
    }
    AxisCalibration c;
    core::readOptional(value, "min", c.min);
    core::readOptional(value, "center", c.center);
    core::readOptional(value, "max", c.max);
    core::readOptional(value, "invert", c.invert);
    // The centre may lie on either end, as for a pedal that rests at its minimum: 0, 0, 255
    // passes. The range itself must not be empty, so 0, 0, 0 is refused.
    if (!(c.min <= c.center && c.center <= c.max && c.min < c.max)) {
        throw std::runtime_error("calibration needs min <= center <= max");
    }
    return c;
}

void readCalibration(const json& calibration, InputConfig& config) {
    for (const auto& [guid, axes] : calibration.items()) {
        for (const auto& [axisKey, value] : axes.items()) {
            // Keys are compared as numbers after parsing, so "1" and "01" name the same axis and
            // the one read later wins.
            const auto axis = parseInt(axisKey);
            if (!axis) throw std::runtime_error("bad axis '" + axisKey + "'");
            config.calibration[guid][*axis] = readCalibrationEntry(value);
        }
    }
}

void readConfig(const json& root, InputConfig& config) {
    if (!root.is_object()) throw std::runtime_error("not an object");
    core::readOptional(root, "controller", config.controller);
    // Numbers out of range are pulled to the nearest limit instead of failing the read: a
    // controller of 7 becomes 3 and a sensitivity of 12 becomes 9.
    config.controller = std::clamp(config.controller, -1, 3);
    core::readOptional(root, "sensitivity", config.sensitivity);
    config.sensitivity = std::clamp(config.sensitivity, 0, 9);
    core::readOptional(root, "steerExponent", config.steerExponent);
    config.steerExponent = std::clamp(config.steerExponent, 0.1f, 10.0f);
    if (const json* bindings = member(root, "bindings")) readBindings(*bindings, config);
    if (const json* calibration = member(root, "calibration")) readCalibration(*calibration, config);
}

// --- writing -----------------------------------------------------------

json calibrationObject(const CalibrationMap& calibration) {
    // Starts as an object so that an empty calibration is written as {} and not as null.
    json out = json::object();
    for (const auto& [guid, axes] : calibration) {
        json& device = out[guid] = json::object();
        for (const auto& [axis, c] : axes) {
            device[std::to_string(axis)] = {{"min", c.min}, {"center", c.center}, {"max", c.max}, {"invert", c.invert}};
        }
    }
    return out;
}

json configObject(const InputConfig& config) {
    json bindings = json::object();
    for (std::size_t i = 0; i < kActionCount; ++i) {
        // Every action gets an entry, even with no bindings. Leaving out an empty list would bring
        // the defaults back at the next load.
        json& list = bindings[std::string(kActionTable[i].id)] = json::array();
        // The lists should hold only bindings that pass roundTrips: a text parseBinding rejects
        // makes readBindings throw, and then none of the file is used.
        for (const Binding& b : config.bindings[i]) list.push_back(bindingToText(b));
    }
    // The default nlohmann object sorts its keys, so the file shows them alphabetically and not in
    // this order.
    return {
        {"version", 1},
        {"controller", config.controller},
        {"sensitivity", config.sensitivity},
        {"steerExponent", static_cast<double>(config.steerExponent)},
        {"bindings", std::move(bindings)},
        {"calibration", calibrationObject(config.calibration)},
    };
}

}  // namespace

InputConfig::InputConfig() { fillDefaults(*this); }

void InputConfig::bindTexts(Action action, std::initializer_list<std::string_view> texts) {
    for (const std::string_view text : texts) {
        if (auto binding = parseBinding(text)) list(action).push_back(std::move(*binding));
    }
}

void InputConfig::setController(std::int32_t choice) {
    if (choice >= 0 && choice <= 3) {
        controller = choice;
    } else if (choice == 4) {
        controller = 0;
    }
}

bool actionsConflict(Action a, Action b) {
    // An action never conflicts with itself, which also keeps setBinding from sweeping the list it
    // has just changed.
    if (a == b) return false;
    const ActionGroup ga = actionGroup(a), gb = actionGroup(b);
    return ga == gb || ga == ActionGroup::Global || gb == ActionGroup::Global;
}

// Stores the new binding first, then goes through the lists of all conflicting actions. If
// Accelerate's slot holds key:W and is set to key:B while a conflicting Boost holds key:B, Swap
// gives Boost key:W, Remove takes key:B from Boost, and Allow leaves both with key:B.
std::vector<Action> InputConfig::setBinding(Action action, std::size_t slot, const Binding& newBinding,
                                            ConflictMode mode) {
    const Binding binding = newBinding;  // the caller's may live in one of the lists
    std::vector<Binding>& own = list(action);
    // Stays empty when the binding is appended, which tells resolveMatches that there is nothing
    // to swap in.
    std::optional<Binding> displaced;
    if (slot < own.size()) {
        displaced = std::move(own[slot]);
        own[slot] = binding;
    } else {
        own.push_back(binding);
    }
    std::vector<Action> changed;
    if (mode == ConflictMode::Allow) return changed;
    for (std::size_t i = 0; i < kActionCount; ++i) {
        const Action other = actionAt(i);
        if (!actionsConflict(action, other)) continue;
        if (resolveMatches(bindings[i], binding, displaced ? &*displaced : nullptr, mode)) changed.push_back(other);
    }
    return changed;
}

std::vector<BindingConflict> InputConfig::conflicts() const {
    std::vector<BindingConflict> out;
    for (std::size_t i = 0; i < kActionCount; ++i) {
        // Starting at i + 1 visits each pair of actions once, with the lower index first. Each
        // matching pair of bindings is reported, so two actions can appear several times.
        for (std::size_t j = i + 1; j < kActionCount; ++j) {
            if (!actionsConflict(actionAt(i), actionAt(j))) continue;
            for (const Binding& a : bindings[i]) {
                for (const Binding& b : bindings[j]) {
                    if (a.matches(b)) out.push_back({actionAt(i), actionAt(j), a});
                }
            }
        }
    }
    return out;
}

// The old axes must go before the new ones are added, or the removal would take those as well.
// Matches in other actions are not resolved here, unlike in setBinding.
void InputConfig::bindPedals(bool separate, const std::string& guid, std::int32_t accelAxis,
                             std::int32_t brakeAxis) {
    removePedalAxes(list(Action::Accelerate), guid);
    removePedalAxes(list(Action::Brake), guid);
    if (separate) {
        list(Action::Accelerate).push_back(joyAxis(accelAxis, AxisDirection::Full, guid));
        list(Action::Brake).push_back(joyAxis(brakeAxis, AxisDirection::Full, guid));
    } else {
        // On a combined axis both pedals use accelAxis, its negative half for the accelerator and
        // its positive half for the brake; brakeAxis is not read.
        list(Action::Accelerate).push_back(joyAxis(accelAxis, AxisDirection::Negative, guid));
        list(Action::Brake).push_back(joyAxis(accelAxis, AxisDirection::Positive, guid));
    }
}

fs::path inputConfigPath(const core::Settings& settings) {
    if (!settings.input.bindingsFile.empty()) return core::pathFromUtf8(settings.input.bindingsFile);
    return core::configDir() / "input.json";
}

bool inputConfigFromJson(std::string_view text, InputConfig& out, std::string& error) {
    try {
        // Filled apart from `out`, so an exception halfway through drops only this local config.
        InputConfig config;
        readConfig(json::parse(text), config);
        out = std::move(config);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool loadInputConfig(const fs::path& file, InputConfig& out, std::string& error) {
    std::string text, reason;
    const core::ReadStatus status = core::readWholeFile(file, text, reason);
    if (status == core::ReadStatus::Missing) {
        out = InputConfig{};
        return true;
    }
    // `reason` comes from the file read or from the JSON reader, whichever failed; the second runs
    // only if the first succeeded.
    if (status == core::ReadStatus::Ok && inputConfigFromJson(text, out, reason)) return true;
    // A failed parse leaves `out` as the caller passed it, so the defaults have to be set
    // explicitly.
    out = InputConfig{};
    error = core::pathToUtf8(file) + ": " + reason;
    return false;
}

std::string inputConfigToJson(const InputConfig& config) {
    // The replace handler substitutes invalid UTF-8, for instance in a device text, where the
    // default handler would throw.
    return configObject(config).dump(2, ' ', false, json::error_handler_t::replace);
}

bool writeFileAtomically(const fs::path& file, const InputConfig& config, std::string& error) {
    if (file.has_parent_path()) {
        std::error_code ignored;  // a failure shows when the file is written
        fs::create_directories(file.parent_path(), ignored);
    }
    return core::writeFileAtomic(file, inputConfigToJson(config), error);
}

}  // namespace tvx::input
