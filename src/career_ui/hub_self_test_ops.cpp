/*
 * Lets JSON test steps snapshot, dump, change, advance and check the career state, and supplies
 * the argument and path helpers that the garage ops use too. The reading ops turn the career into
 * JSON and work on that copy, while set and advance act on the live career. Snapshots are kept by
 * name in the context's state, so a later step can compare against them or test how far a value
 * has moved. A snapshot must therefore be taken before a step that refers to it.
 */
#include "career_ui/self_test_ops.h"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <system_error>

#include "devtools/registry.h"
#include "game/career.h"
#include "game/career_snapshot.h"
#include "ui/menu_system.h"

namespace tvx::career_ui {

using devtools::Context;
using devtools::StepResult;
using nlohmann::json;

namespace {

constexpr char kSnapshotsKey[] = "career_ui_snapshots";
const StepResult kNoCareer{false, "no menu career"};

using SnapshotStore = std::map<std::string, json>;

// Gives null both when there is no menu system and when it has no career, so one check in an op
// covers both.
game::Career* careerOf(const Context& context) {
    const ui::MenuSystem* menus = context.get<ui::MenuSystem>();
    return menus ? menus->career : nullptr;
}

// The run's snapshot store, made on first use.
SnapshotStore& snapshotStore(Context& context) {
    // The context holds the store as shared_ptr<void>, which still destroys it as a SnapshotStore.
    // The cast below relies on nothing of another type being kept under this key.
    std::shared_ptr<void>& entry = context.state[kSnapshotsKey];
    if (!entry) entry = std::make_shared<SnapshotStore>();
    return *static_cast<SnapshotStore*>(entry.get());
}

// Returns a pointer into the map, or null for an unknown name. Map nodes do not move, so adding
// other snapshots leaves it valid; storing the same name again changes the value it points to.
const json* findSnapshot(Context& context, const std::string& name) {
    const SnapshotStore& store = snapshotStore(context);
    const auto it = store.find(name);
    return it == store.end() ? nullptr : &it->second;
}

// Profile texts are 8-bit bytes, not always UTF-8.
std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Expects a value already truncated by the caller. For int32, 2147483647.9 arrives as 2147483647
// and passes, while 2147483648.0 throws. The exact bounds hold for 32-bit types; the maximum of a
// 64-bit type would round up in a double.
template <typename T>
T asInteger(double truncated, std::string_view key) {
    // Both bounds are exact in a double; the NaN fails both tests.
    if (!(truncated >= static_cast<double>(std::numeric_limits<T>::min()) &&
          truncated <= static_cast<double>(std::numeric_limits<T>::max()))) {
        throw ArgumentOutOfRange(fmt::format("{} out of range", key));
    }
    return static_cast<T>(truncated);
}

template <typename T>
T integerArg(const json& value, std::string_view key) {
    if (value.is_boolean()) return value.get<bool>() ? T{1} : T{0};
    // This must come before the is_number_integer test, which is also true for unsigned values.
    // Read as int64, a number above that type's maximum would turn negative.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            throw ArgumentOutOfRange(fmt::format("{} out of range", key));
        }
        return static_cast<T>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        // Comparing in 64 bits rejects -1 for an unsigned T instead of turning it into 4294967295.
        if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
            throw ArgumentOutOfRange(fmt::format("{} out of range", key));
        }
        return static_cast<T>(v);
    }
    if (value.is_number_float()) return asInteger<T>(std::trunc(value.get<double>()), key);
    return value.get<T>();  // the library's type error
}

// Stores a JSON copy, so later career changes do not touch it. Using a name again replaces the
// earlier snapshot.
StepResult opSnapshot(Context& context, const json& step) {
    const game::Career* career = careerOf(context);
    if (!career) return kNoCareer;
    json state = game::careerToJson(*career);
    const std::string name = step.contains("name") ? step.at("name").get<std::string>() : "default";
    snapshotStore(context)[name] = std::move(state);
    return {true, {}};
}

// Writes the given fields straight into the live career and leaves the others alone. Money and
// covers may be negative; map_tier and seed may not. Values are applied in the order read, so one
// that is out of range stops the step after the fields before it have changed.
StepResult opSet(Context& context, const json& step) {
    game::Career* career = careerOf(context);
    if (!career) return kNoCareer;
    game::CareerState& state = career->state;
    if (step.contains("money")) state.money = int32Arg(step.at("money"), "money");
    if (step.contains("map_tier")) state.mapTier = uint32Arg(step.at("map_tier"), "map_tier");
    if (step.contains("seed")) career->rng().state = uint32Arg(step.at("seed"), "seed");
    if (step.contains("covers")) state.covers = int32Arg(step.at("covers"), "covers");
    return {true, {}};
}

StepResult opDump(Context& context, const json& step) {
    const game::Career* career = careerOf(context);
    if (!career) return kNoCareer;
    const json state = game::careerToJson(*career);
    const std::string path = step.contains("path") ? step.at("path").get<std::string>() : "";
    std::string text = "<none>";
    if (path.empty()) {
        text = state.dump(1, ' ', false, json::error_handler_t::replace);
    } else if (const json::json_pointer pointer = stateJsonPointer(path); state.contains(pointer)) {
        text = state.at(pointer).dump(1, ' ', false, json::error_handler_t::replace);
    }
    if (step.contains("file")) {
        const std::string name = step.at("file").get<std::string>();
        std::filesystem::path file;
        try {
            file = devtools::resolveOutputPath(context, name);
        } catch (const devtools::PathRefused& e) {
            return {false, e.what()};
        }
        // Cleared so that a leftover error from earlier work is not reported as the reason for
        // this failure. If the stream fails without setting errno, EIO stands in.
        errno = 0;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (out) out << text;
        // Buffered text may reach the disk only on close, so closing before the last test lets a
        // late write error be noticed.
        if (out) out.close();
        if (!out) {
            const std::error_code reason(errno ? errno : EIO, std::generic_category());
            return {false, fmt::format("cannot write {}: {}", devtools::pathText(file), reason.message())};
        }
    }
    return {true, std::move(text)};
}

StepResult expectSnapshot(Context& context, const json& state, const std::string& name) {
    const json* snapshot = findSnapshot(context, name);
    if (!snapshot) return {false, "unknown snapshot"};
    // The diff is a JSON patch leading from the snapshot to the present state, so the values it
    // shows are the current ones.
    if (*snapshot != state) return {false, "state differs: " + compact(json::diff(*snapshot, state))};
    return {true, "state equals snapshot"};
}

// The expected value from "equals_path": x read from the source, less the
// delta snapshot's value when the tested value is a change, then scaled.
StepResult expectedFromPath(Context& context, const json& state, const json& step, const json* delta, json& expected) {
    const std::string equalsPath = step.at("equals_path").get<std::string>();
    const json* source = &state;
    const bool fromSnapshot = step.contains("from");
    // An unknown snapshot name leaves source null, which the next check reports as a missing
    // value.
    if (fromSnapshot) source = findSnapshot(context, step.at("from").get<std::string>());
    const json::json_pointer q = stateJsonPointer(equalsPath);
    if (!source || !source->contains(q)) return {false, "no value at " + equalsPath};
    double x = source->at(q).get<double>();
    // With an explicit "from", x is that snapshot's plain value. Otherwise it becomes a change as
    // well: 50 now against 30 in the delta snapshot gives 20, and with scale -5 and plus 0 the
    // expected value is -100.
    if (delta && !fromSnapshot) {
        if (!delta->contains(q)) return {false, "no snapshot value at " + equalsPath};
        x -= delta->at(q).get<double>();
    }
    const double scale = step.contains("scale") ? step.at("scale").get<double>() : 1.0;
    const double plus = step.contains("plus") ? step.at("plus").get<double>() : 0.0;
    expected = plus + scale * x;
    return {true, {}};
}

bool sameValue(const json& v, const json& e) {
    // Numbers compare as doubles whatever their stored type, so 3 equals 3.0. There is no
    // tolerance, and integers beyond 2^53 can lose their last digits.
    if (v.is_number() && e.is_number()) return v.get<double>() == e.get<double>();
    return v == e;
}

// Checks one value, or its change since the delta_from snapshot, against an exact value and
// inclusive limits. With none of these given, it proves just that the path exists.
StepResult expectValue(Context& context, const json& state, const json& step) {
    const std::string path = step.at("path").get<std::string>();
    const json::json_pointer p = stateJsonPointer(path);
    if (!state.contains(p)) return {false, "no value at " + path};
    json v = state.at(p);
    const json* delta = nullptr;
    if (step.contains("delta_from")) {
        delta = findSnapshot(context, step.at("delta_from").get<std::string>());
        if (!delta || !delta->contains(p)) return {false, "no snapshot value at " + path};
        v = state.at(p).get<double>() - delta->at(p).get<double>();
    }
    json expected;  // null: nothing to compare with
    if (step.contains("value")) expected = step.at("value");
    // Runs after "value" and overwrites it, so equals_path wins when a step names both.
    if (step.contains("equals_path")) {
        if (StepResult r = expectedFromPath(context, state, step, delta, expected); !r.ok) return r;
    }
    if (!expected.is_null() && !sameValue(v, expected)) {
        return {false, fmt::format("{} = {}, expected {}", path, compact(v), compact(expected))};
    }
    if (step.contains("min") && v < step.at("min")) {
        return {false, fmt::format("{} = {} < {}", path, compact(v), compact(step.at("min")))};
    }
    if (step.contains("max") && v > step.at("max")) {
        return {false, fmt::format("{} = {} > {}", path, compact(v), compact(step.at("max")))};
    }
    return {true, fmt::format("{} = {}", path, compact(v))};
}

StepResult opExpect(Context& context, const json& step) {
    const game::Career* career = careerOf(context);
    if (!career) return kNoCareer;
    const json state = game::careerToJson(*career);
    // A snapshot comparison covers the whole state and returns at once, so path, min and max in
    // the same step are ignored.
    if (step.contains("snapshot")) return expectSnapshot(context, state, step.at("snapshot").get<std::string>());
    return expectValue(context, state, step);
}

StepResult opAdvance(Context& context, const json& step) {
    game::Career* career = careerOf(context);
    if (!career) return kNoCareer;
    const std::uint32_t hours = step.contains("hours") ? uint32Arg(step.at("hours"), "hours") : 0;
    // The career counts an advance in 16 bits: a larger count wraps.
    career->advanceHours(static_cast<std::uint16_t>(hours));
    return {true, fmt::format("hours {}", career->state.hours)};
}

}  // namespace

// Rewrites a dotted path as a JSON pointer: "cars[0].parts[2].life" becomes
// "/cars/0/parts/2/life". Dots and opening brackets become slashes and closing brackets vanish, so
// a key containing one of them cannot be reached. An empty path gives "/", which is not the whole
// document; opDump handles that case itself.
json::json_pointer stateJsonPointer(std::string_view path) {
    std::string pointer = "/";
    for (const char c : path) {
        if (c == ']') continue;
        pointer += c == '.' || c == '[' ? '/' : c;
    }
    return json::json_pointer(pointer);
}

std::int32_t int32Arg(const json& value, std::string_view key) { return integerArg<std::int32_t>(value, key); }
std::uint32_t uint32Arg(const json& value, std::string_view key) { return integerArg<std::uint32_t>(value, key); }

// Catches ArgumentOutOfRange and nothing else. A missing key or a wrong JSON type raises the
// library's exception, which passes through to the caller.
devtools::OpFunction guardedOp(devtools::OpFunction op) {
    return [op = std::move(op)](Context& context, const json& step) -> StepResult {
        try {
            return op(context, step);
        } catch (const ArgumentOutOfRange& e) {
            return {false, e.what()};
        }
    };
}

void registerHubSelfTestOps() {
    devtools::registerOp("career_ui_snapshot", guardedOp(opSnapshot));
    devtools::registerOp("career_ui_dump", guardedOp(opDump));
    devtools::registerOp("career_ui_expect", guardedOp(opExpect));
    devtools::registerOp("career_ui_advance", guardedOp(opAdvance));
    devtools::registerOp("career_ui_set", guardedOp(opSet));
}

}  // namespace tvx::career_ui
