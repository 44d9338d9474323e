// The launcher's self-test operations: a hidden launcher in a test folder,
// driven by scenario steps, whose saved files the steps then check.

#include "launcher/self_test_ops.h"

#include <cmath>
#include <fstream>
#include <system_error>

#include <SDL3/SDL.h>
#include <fmt/format.h>

#include "core/game_dir.h"
#include "core/path_text.h"
#include "core/settings.h"
#include "devtools/registry.h"
#include "launcher/launcher.h"
#include "launcher/launcher_model.h"
#include "render/renderer.h"
#include "save/settings_blob.h"

namespace tvx::launcher {
namespace {

namespace fs = std::filesystem;
using devtools::Context;
using devtools::StepResult;
using nlohmann::json;

// The key under which launcher_open stores its State in the run's context and stateOf looks it up
// again.
constexpr const char* kStateKey = "launcher";

// Declared in order of dependence. Members are destroyed in reverse, so the launcher goes before
// the model it was built on, and the model before the settings whose address it was loaded with.
// Keep that order when adding members.
struct State {
    core::Settings settings;
    fs::path settingsFile;
    fs::path savesDir;
    fs::path inputFile;
    std::unique_ptr<Model> model;
    std::unique_ptr<Launcher> launcher;
};

// Null until launcher_open has succeeded. The cast is unchecked, so nothing but a State may ever
// be stored under this key.
State* stateOf(Context& context) {
    const auto found = context.state.find(kStateKey);
    return found == context.state.end() ? nullptr : static_cast<State*>(found->second.get());
}

StepResult fail(std::string message) { return {false, std::move(message)}; }
StepResult pass(std::string message) { return {true, std::move(message)}; }

// A missing "field" is looked up as an empty key, and a failed lookup leaves its reason in
// `error`, which is otherwise untouched.
std::optional<int> fieldArg(const json& args, std::string& error) {
    const std::string key = args.value("field", std::string());
    const std::optional<int> field = launcherFieldIndex(key);
    if (!field) error = "unknown launcher field '" + key + "'";
    return field;
}

// Lets a scenario write a value as text or as plain JSON: "high" stays high without quotes, 3
// becomes "3" and true becomes "true". An absent argument gives empty text. The replace handler
// keeps dump from throwing on text that is not valid UTF-8.
std::string anyText(const json& args, const char* name) {
    if (!args.contains(name)) return {};
    const json& value = args.at(name);
    return value.is_string() ? value.get<std::string>() : value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// These words are what launcher_expect compares with its "result" argument, so changing one
// changes what scenarios must write. A launcher that is still running reports "none".
const char* resultName(std::int32_t result) {
    switch (result) {
        case kResultRunning: return "none";
        case kResultLaunch: return "launch";
        case kResultControls: return "configure_controls";
        case kResultQuit: return "quit";
        default: return "?";
    }
}

// A folder a step may empty: strictly below the run's output folder.
bool removableFolder(const Context& context, const fs::path& folder) {
    // Both paths are made absolute and canonical before they are compared, so a spelling such as
    // "x/.." cannot pass for a folder of its own. The output folder itself is refused by the
    // inequality, whatever isInsideFolder answers for two equal paths.
    std::error_code ec;
    const fs::path out = fs::weakly_canonical(fs::absolute(context.outputDir, ec), ec);
    const fs::path target = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    return !ec && target != out && devtools::isInsideFolder(folder, context.outputDir);
}

// Throws instead of returning a failed step, so the error goes to whoever runs the operation. Null
// is let through.
void requireObject(const json& args) {
    if (!args.is_object() && !args.is_null()) throw json::type_error::create(302, "arguments must be an object", &args);
}

// Builds a fresh State in an emptied folder and replaces the launcher of any earlier
// launcher_open. All files the launcher is given to save to lie in that folder, which is where
// launcher_expect_file later looks.
StepResult opOpen(Context& context, const json& args) {
    requireObject(args);
    const std::string dir = args.value("dir", std::string("launcher_test"));
    const bool hideDevice = args.value("hide_device", false);
    std::optional<fs::path> gameDir;
    // "game_dir" has three cases: a string names the folder and turns the search off, false means
    // no folder and no search, and anything else, including an absent argument, leaves the search
    // on.
    bool search = true;
    if (args.contains("game_dir")) {
        const json& value = args.at("game_dir");
        if (value.is_string()) {
            gameDir = core::pathFromUtf8(value.get<std::string>());
            search = false;
        } else if (value.is_boolean() && !value.get<bool>()) {
            search = false;
        }
    }
    const fs::path folder = devtools::resolveOutputPath(context, dir);
    // Checked before anything is changed, so a refused open leaves the earlier launcher and its
    // files as they were.
    if (!removableFolder(context, folder)) return fail("refused: " + dir + " is not a folder below the output folder");
    // The draw callback holds a bare pointer into the State being dropped here, so the two must be
    // cleared together, with no frame drawn in between.
    context.state.erase(kStateKey);
    context.drawFrame = nullptr;
    auto state = std::make_shared<State>();
    std::error_code ec;
    // Emptying the folder first keeps files of an earlier launcher from satisfying a later check.
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    state->settingsFile = folder / "settings.json";
    state->savesDir = folder / "saves";
    state->inputFile = folder / "input.json";
    if (search) gameDir = core::resolveGameDir(std::nullopt, std::nullopt).folder;
    state->model = loadLauncherModel(&state->settings, {state->settingsFile, state->savesDir, state->inputFile}, gameDir);
    // The folder is set only if the loaded model's check accepted it.
    if (gameDir && state->model->folderCheck.ok) state->model->setGameDir(*gameDir);
    state->launcher = std::make_unique<Launcher>(*state->model);
    // Without a renderer the launcher still works for steps that don't draw, and "hide_device" has
    // no effect.
    if (context.renderer != nullptr) {
        state->launcher->setRenderer(context.renderer);
        // Comes after setRenderer, so nothing that call stores can replace the blank texts. The
        // anisotropy limit stays the renderer's real one.
        if (hideDevice) state->model->setGpuInfo("", "", context.renderer->info().maxAnisotropy);
    }
    // The callback captures this pointer without owning it. It stays valid as long as the State
    // remains in context.state, which is why a new open clears the callback.
    Launcher* launcher = state->launcher.get();
    context.drawFrame = [launcher](render::IRenderer&) {
        int count = 0;
        int w = 0, h = 0;
        // SDL hands over an array that the caller must free. The first window's size in pixels is
        // used, and without a window the launcher is drawn at 0 by 0.
        SDL_Window** windows = SDL_GetWindows(&count);
        if (windows != nullptr && count > 0) SDL_GetWindowSizeInPixels(windows[0], &w, &h);
        SDL_free(windows);
        launcher->draw(w, h);
    };
    // An unusable folder changes only the message. The step passes all the same, so scenarios can
    // work on a launcher that has no game folder.
    const bool usable = state->model->folderCheck.ok;
    // From here on the map entry keeps the State alive for later steps, as the local pointer ends
    // with this function.
    context.state[kStateKey] = state;
    return pass(fmt::format("settings in {}; game dir {}", devtools::pathText(folder), usable ? "usable" : "not set"));
}

// The game folder goes through the launcher as a path, while the other fields are parsed from text
// by the model. An absent "value" is tried as empty text. The success message shows the display
// text, which need not be the text launcher_expect compares.
StepResult opSet(State& state, int field, const json& args) {
    const std::string value = anyText(args, "value");
    const bool ok = field == kGameDir ? state.launcher->setGameDir(core::pathFromUtf8(value))
                                       : state.model->setFromText(field, value);
    if (!ok) return fail(fmt::format("{} = '{}' rejected", launcherFieldKey(field), value));
    return pass(fmt::format("{} = {}", launcherFieldKey(field), state.model->displayText(field)));
}

// Cycles one step at a time, by default once in direction 1, and stops at the first refusal. With
// "times" at 0 or below the loop doesn't run, so the step passes for any field, even one that is
// not a choice.
StepResult opCycle(State& state, int field, const json& args) {
    const std::int64_t times = args.value("times", std::int64_t{1});
    const int direction = args.value("dir", 1);
    for (std::int64_t i = 0; i < times; ++i) {
        if (!state.model->cycle(field, direction)) return fail("not a choice field");
    }
    return pass(fmt::format("{} = {}", launcherFieldKey(field), state.model->displayText(field)));
}

// Clicks either at "x" and "y" or on the row of a named field. If the field has no row at the
// moment, the given coordinates are used, or -1,-1 when there are none.
StepResult opClick(Context&, State& state, const json& args) {
    std::int32_t x = args.value("x", -1);
    std::int32_t y = args.value("y", -1);
    if (args.contains("field")) {
        std::string error;
        const std::optional<int> field = fieldArg(args, error);
        if (!field) return fail(error);
        Launcher& launcher = *state.launcher;
        launcher.hoverAt(0, 0);
        // Points into launcher.rows, so it must not be used once a call may have changed the rows.
        // Here the click position is worked out before clickAt runs. If several rows carry the
        // field, the last one wins.
        const Launcher::Row* match = nullptr;
        for (const Launcher::Row& row : launcher.rows) {
            if (row.field == field) match = &row;
        }
        if (match != nullptr) {
            // A plus box with a width means the row has a pair of step boxes. The click then goes
            // to plus, or to minus on request, and otherwise to the row itself.
            const render::Rect& target =
                match->plus.w > 0 ? (args.value("minus", false) ? match->minus : match->plus) : match->rect;
            // The middle of the target: x 100 with width 40 gives 120.
            x = target.x + target.w / 2;
            y = target.y + target.h / 2;
        }
    }
    if (!state.launcher->clickAt(x, y, args.value("right", false))) return fail(fmt::format("nothing at {},{}", x, y));
    return pass(fmt::format("click {},{}", x, y));
}

// Takes key names as SDL spells them, such as "Down" or "Return". SDL answers 0 for a name it
// doesn't know. A known key passes whatever it did, and the message only reports which field has
// the focus afterwards.
StepResult opKey(Context&, State& state, const json& args) {
    const std::string name = args.value("key", std::string());
    const std::int64_t times = args.value("times", std::int64_t{1});
    const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
    if (key == 0) return fail("unknown key " + name);
    for (std::int64_t i = 0; i < times; ++i) state.launcher->keyDown(static_cast<std::int32_t>(key));
    const std::optional<std::int32_t> focused = state.launcher->focusedField();
    return pass(fmt::format("{} -> selected {}", name, focused ? launcherFieldKey(*focused) : "none"));
}

// Passes whatever the activation led to. A scenario that cares about the outcome follows up with
// launcher_expect and "result".
StepResult opActivate(State& state, int field, const json&) {
    state.launcher->activate(field);
    return pass(fmt::format("result {} {}", resultName(state.launcher->result), state.launcher->status));
}

// Runs an import to its end inside a single step. The "timeout" argument is in seconds.
StepResult opImportCd(Context& context, State& state, const json& args) {
    const std::string dest = args.value("dest", std::string("launcher_import_cd"));
    const fs::path target = devtools::resolveOutputPath(context, dest);
    const fs::path source = devtools::resolveInputPath(context, args.value("from", std::string()));
    const std::int64_t timeout = args.value("timeout", std::int64_t{120});
    Launcher& launcher = *state.launcher;
    // A step that timed out returns with its import still in place. This test therefore has to
    // come before remove_all, which could otherwise empty the folder that import is writing to.
    if (launcher.import) return fail("import running");
    if (!removableFolder(context, target)) return fail("refused: " + dest + " is not a folder below the output folder");
    std::error_code ec;
    fs::remove_all(target, ec);
    if (!launcher.startImport(source, target)) return fail("import running");
    // Seconds become milliseconds, so 120 sets the deadline 120000 ms from now. A negative timeout
    // counts as 0, which fails on the first check if the import is still there.
    const std::uint64_t deadline = SDL_GetTicks() + static_cast<std::uint64_t>(std::max<std::int64_t>(0, timeout)) * 1000;
    while (launcher.import) {
        if (SDL_GetTicks() >= deadline) return fail("import timed out: " + launcher.status);
        SDL_Delay(20);
        // The loop ends only when launcher.import becomes empty, and this poll is the call that
        // lets the launcher notice a finished import.
        launcher.pollImport();
    }
    // A good folder check alone proves little, because the model may have had another usable
    // folder before. The import counts only if the model now names the target.
    if (state.model->folderCheck.ok && state.model->valueText(kGameDir) == devtools::pathText(target)) {
        return pass(launcher.status);
    }
    return fail(launcher.status);
}

// Reports the text of importOriginalSaves without judging it, so the step passes either way.
StepResult opImport(Context& context, State& state, const json& args) {
    const fs::path from = devtools::resolveInputPath(context, args.value("from", std::string()));
    return pass(importOriginalSaves(*state.model, from));
}

// With "result" present the step checks only that, and a "field" beside it is ignored. Fields are
// compared as exact text, so 1 matches "1" but 1.0 does not.
StepResult opExpect(Context&, State& state, const json& args) {
    if (args.is_object() && args.contains("result")) {
        const std::string wanted = args.at("result").get<std::string>();
        const std::string name = resultName(state.launcher->result);
        if (name == wanted) return pass("result " + name);
        return fail("result " + name + ", want " + wanted);
    }
    std::string error;
    const std::optional<int> found = fieldArg(args, error);
    if (!found) return fail(error);
    const int field = *found;
    const std::string wanted = anyText(args, "value");
    const std::string current = state.model->valueText(field);
    if (current == wanted) return pass(fmt::format("{} = {}", launcherFieldKey(field), current));
    return fail(fmt::format("{} is '{}', want '{}'", launcherFieldKey(field), current, wanted));
}

// Checks one option of the saved settings blob. An omitted "option" or "equals" counts as 0.
StepResult expectBlob(const State& state, const json& args) {
    save::SettingsBlob blob;
    save::defaultSettings(blob);
    const fs::path path = state.savesDir / save::kSettingsFileName;
    std::error_code ec;
    // The blob already holds defaults, so a missing or unreadable file must fail here, or the
    // defaults would be compared as if they had been saved.
    if (!fs::exists(path, ec) || !blob.load(path)) return fail("cannot read " + devtools::pathText(path));
    const std::int64_t option = args.value("option", std::int64_t{0});
    const std::int64_t wanted = args.value("equals", std::int64_t{0});
    // Tested while still signed, since -1 would turn into a huge index in the cast below. An
    // option out of range throws instead of giving a failed step.
    if (option < 0 || option > 47) throw std::out_of_range(fmt::format("option {} is outside 0 to 47", option));
    const std::int32_t value = blob.entry(static_cast<std::size_t>(option)).value;
    if (value == wanted) return pass(fmt::format("SETTINGS.CFG option {} = {}", option, value));
    return fail(fmt::format("option {} is {}, want {}", option, value, wanted));
}

// The tolerance absorbs float rounding, such as 0.1 saved as 0.10000000149. It applies to two bare
// numbers only; numbers inside arrays or objects must be exactly equal.
bool jsonEqual(const json& a, const json& b) {
    if (a.is_number() && b.is_number()) return std::fabs(a.get<double>() - b.get<double>()) < 0.0001;
    return a == b;
}

StepResult opExpectFile(Context&, State& state, const json& args) {
    const std::string file = args.value("file", std::string("settings.json"));
    if (file == "SETTINGS.CFG") return expectBlob(state, args);
    const fs::path path = file == "input.json" ? state.inputFile : state.settingsFile;
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot read " + devtools::pathText(path));
    // Exceptions are switched off, so broken JSON gives a discarded value, which is turned into a
    // failed step below.
    const json document = json::parse(in, nullptr, false, false);
    const std::string pointerText = args.value("pointer", std::string());
    // An empty pointer means the whole document, and "/a/b" means b inside a. Text that doesn't
    // start with a slash makes the constructor throw.
    const json::json_pointer pointer(pointerText);
    if (!args.contains("equals")) return fail("launcher_expect_file needs \"equals\" for " + file);
    if (document.is_discarded() || !document.contains(pointer)) return fail(file + " has no " + pointerText);
    const json& actual = document.at(pointer);
    const json& wanted = args.at("equals");
    if (jsonEqual(actual, wanted)) return pass(fmt::format("{}{} = {}", file, pointerText, actual.dump()));
    return fail(fmt::format("{}{} is {}, want {}", file, pointerText, actual.dump(), wanted.dump()));
}

// Compares the live model with a second one loaded from settings.json. Nothing is saved here, so
// the step shows what earlier steps have already written.
StepResult opReload(Context&, State& state, const json&) {
    core::Settings settings;
    std::string error;
    if (!core::loadSettingsJson(state.settingsFile, settings, error)) return fail("settings.json: " + error);
    // No game folder is passed in, so the new model isn't handed one of the answers to be checked.
    // It is declared after `settings`, whose address it receives, and so is destroyed first.
    const std::unique_ptr<Model> reloaded =
        loadLauncherModel(&settings, {state.settingsFile, state.savesDir, state.inputFile}, std::nullopt);
    std::string lost;
    for (int field = 0; field < kFieldCount; ++field) {
        if (isActionField(field) || field == kAudioDevice) continue;
        const std::string held = state.model->valueText(field);
        const std::string back = reloaded->valueText(field);
        // Differences are gathered over all compared fields, each with the reloaded value first
        // and the live one second.
        if (held != back) lost += fmt::format(" {}: '{}' vs '{}'", launcherFieldKey(field), back, held);
    }
    if (lost.empty()) return pass("all launcher values persisted");
    return fail("lost:" + lost);
}


using StateOp = StepResult (*)(Context&, State&, const json&);
using FieldOp = StepResult (*)(State&, int, const json&);

// What every step but "launcher_open" checks first: a launcher to work on,
// and (but for "launcher_reload", which reads none) arguments that are an
// object.
devtools::OpFunction onState(StateOp op, bool readsArguments = true) {
    // The State is looked up on each run, not at registration, because none exists yet then and
    // launcher_open may replace it between steps.
    return [op, readsArguments](Context& context, const json& args) {
        State* state = stateOf(context);
        if (state == nullptr) return fail("launcher_open first");
        if (readsArguments) requireObject(args);
        return op(context, *state, args);
    };
}

// The same for the steps on one field, which must be a launcher field key.
devtools::OpFunction onField(FieldOp op) {
    return [op](Context& context, const json& args) {
        State* state = stateOf(context);
        if (state == nullptr) return fail("launcher_open first");
        requireObject(args);
        std::string error;
        const std::optional<int> field = fieldArg(args, error);
        // The operation is called only with an index that launcherFieldIndex has returned, so the
        // field steps don't check it again.
        if (!field) return fail(error);
        return op(*state, *field, args);
    };
}

}  // namespace

// launcher_open is registered without a wrapper, because it creates the State that both wrappers
// insist on.
void registerSelfTestOps() {
    devtools::registerOp("launcher_open", opOpen);
    devtools::registerOp("launcher_set", onField(opSet));
    devtools::registerOp("launcher_cycle", onField(opCycle));
    devtools::registerOp("launcher_click", onState(opClick));
    devtools::registerOp("launcher_key", onState(opKey));
    devtools::registerOp("launcher_activate", onField(opActivate));
    devtools::registerOp("launcher_import_cd", onState(opImportCd));
    devtools::registerOp("launcher_import", onState(opImport));
    devtools::registerOp("launcher_expect", onState(opExpect));
    devtools::registerOp("launcher_expect_file", onState(opExpectFile));
    devtools::registerOp("launcher_reload", onState(opReload, false));
}

}  // namespace tvx::launcher
