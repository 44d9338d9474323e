/*
 * Gives self-test scenarios operations that drive and inspect the running game: they send key and
 * focus events, draw frames, compare the game's state with a step and measure the frame rate.
 * registerAppOps comes first, as it stores the GameApp pointer the operations share and binds
 * their names. Each operation takes the Context and a JSON step and returns a verdict with a line
 * of text. Input goes through SDL's event queue, so an operation pumps after each push to let the
 * game see it.
 */
#include "app/app_ops.h"

#include <SDL3/SDL.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "app/display_ops.h"
#include "app/game_app.h"
#include "app/session.h"
#include "core/settings.h"
#include "devtools/frame_capture.h"
#include "devtools/registry.h"
#include "platform/clock.h"
#include "platform/frame_loop.h"
#include "platform/window.h"
#include "race/race_mode.h"
#include "render/backend.h"
#include "render/gl/gl_debug.h"
#include "render/renderer.h"
#include "render/vk/vk_renderer.h"
#include "ui/menu_system.h"

namespace tvx::app {

using devtools::Context;
using devtools::StepResult;
using nlohmann::json;

namespace {

// Not owned. Null until registerAppOps sets it: opExpect then refuses, and opFocusEvent reports
// "unfocused".
GameApp* gApp = nullptr;

constexpr std::int32_t kMaxStepsPerFrame = 8;

// The callback is optional; without one, nothing is pumped here.
void pump(Context& context) {
    if (context.pumpEvents) context.pumpEvents();
}

// A missing key counts as 1, so a plain key step draws one frame with the key down and one after
// its release. An explicit 0 draws none.
std::int32_t framesArg(const json& step, const char* key) {
    return step.contains(key) ? step.at(key).get<std::int32_t>() : 1;
}

// Only queues the event, which SDL copies, so the local may go out of scope. The key code is
// derived from the scancode with no modifiers held.
void pushKey(const platform::Window& window, SDL_Scancode scancode, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    event.key.timestamp = SDL_GetTicksNS();
    event.key.windowID = window.id();
    event.key.which = 0;
    event.key.scancode = scancode;
    event.key.key = SDL_GetKeyFromScancode(scancode, SDL_KMOD_NONE, false);
    event.key.mod = SDL_KMOD_NONE;
    event.key.raw = 0;
    event.key.down = down;
    event.key.repeat = false;
    SDL_PushEvent(&event);
}

// What "app_expect" reports and checks.
struct AppStatus {
    std::int32_t width = 0, height = 0;
    std::string backend, mode;
    bool grabRequested = false, grabEffective = false, focused = false;
    std::int32_t screen = 0;
    bool race = false, paused = false, overRace = false, hudWide = false;
    float fog = 0.0f;
    std::int32_t msaa = 0;
    bool vsync = false;

    std::string line() const {
        return fmt::format(
            "race {} paused {} over-race {} fog {} hud-wide {} | {} {} {}x{} msaa {} vsync {} grab {} (effective "
            "{}, focused {}) screen 0x{:02x}",
            race, paused, overRace, fog, hudWide, backend, mode, width, height, msaa, vsync, grabRequested,
            grabEffective, focused, screen);
    }
};

// The context's renderer and settings must not be null; opExpect checks both before calling.
AppStatus gatherStatus(const Context& context, const platform::Window& window, GameApp& app) {
    AppStatus status;
    // A failed query may leave either value behind, so both are reset and the status reads 0x0.
    if (!window.sizeInPixels(status.width, status.height)) status.width = status.height = 0;
    status.backend = std::string(render::backendName(context.renderer->backend()));
    status.mode = std::string(platform::windowModeName(window.mode()));
    status.grabRequested = platform::mouseGrabRequested(window.handle());
    status.focused = app.hasFocus();
    status.screen = app.menus() ? app.menus()->currentId : 0;
    status.grabEffective = SDL_GetWindowMouseGrab(window.handle());
    status.race = app.raceRunning();
    // Without a race mode these fields keep their defaults, which is why statusMatches asks for a
    // race before it compares most of them.
    if (const race::RaceMode* race = app.race()) {
        status.fog = race->services.fogScale;
        status.hudWide = race->services.wideHud;
        status.paused = race->promptOpen;
        status.overRace = app.menus() != nullptr && app.menus()->inGameMenu;
    }
    status.msaa = context.settings->renderer.msaa;
    status.vsync = context.settings->renderer.vsync;
    return status;
}

// The first key of the step that does not match, in the order of the keys.
bool statusMatches(const AppStatus& s, const json& step) {
    // A key absent from the step passes, so a step checks only what it names. The expected value
    // is read as the type of the actual one.
    const auto is = [&](const char* key, const auto& actual) {
        using T = std::decay_t<decltype(actual)>;
        return !step.contains(key) || step.at(key).get<T>() == actual;
    };
    if (!is("race", s.race)) return false;
    // Without a race this fails even for "paused": false.
    if (step.contains("paused") && (!s.race || step.at("paused").get<bool>() != s.paused)) return false;
    if (!is("options_over_race", s.overRace)) return false;
    if (!is("backend", s.backend) || !is("mode", s.mode)) return false;
    if (!is("msaa", s.msaa) || !is("vsync", s.vsync)) return false;
    if (!is("width", s.width) || !is("height", s.height)) return false;
    // A grab is expected only while the game has focus: with "mouse_grab" true and no focus, the
    // step matches when no grab is requested.
    if (step.contains("mouse_grab") && s.grabRequested != (step.at("mouse_grab").get<bool>() && s.focused)) {
        return false;
    }
    // Compared with a tolerance: 0.5 matches 0.50005 but not 0.501.
    if (step.contains("race_fog") &&
        (!s.race || std::fabs(step.at("race_fog").get<float>() - s.fog) >= 0.0001f)) {
        return false;
    }
    if (step.contains("race_hud_wide") && (!s.race || step.at("race_hud_wide").get<bool>() != s.hudWide)) {
        return false;
    }
    return true;
}

}  // namespace

GameApp* selfTestApp() { return gApp; }

// Only queues the event; the caller has to pump before the game can react.
void pushFocusEvent(const platform::Window& window, bool gained) {
    SDL_Event event{};
    event.type = gained ? SDL_EVENT_WINDOW_FOCUS_GAINED : SDL_EVENT_WINDOW_FOCUS_LOST;
    event.window.timestamp = SDL_GetTicksNS();
    event.window.windowID = window.id();
    event.window.data1 = 0;
    event.window.data2 = 0;
    SDL_PushEvent(&event);
}

// The cast yields null for a null session as well as for one of another class, so callers need a
// single check.
Session* sessionWithWindow(const Context& context) {
    auto* session = dynamic_cast<Session*>(context.session);
    return session != nullptr && session->window() != nullptr ? session : nullptr;
}

StepResult opFocusEvent(Context& context, const json& step) {
    const Session* session = sessionWithWindow(context);
    if (!session) return {false, "no session"};
    // Set before the event is pushed, so the new value is in place when the event is handled. It
    // stays set after the step.
    if (step.contains("pause")) {
        if (context.settings == nullptr) return {false, "no settings"};
        context.settings->display.pauseOnFocusLoss = step.at("pause").get<bool>();
    }
    pushFocusEvent(*session->window(), step.value("gained", true));
    pump(context);
    // The text reports the focus the game now has; the step succeeds either way.
    return {true, gApp != nullptr && gApp->hasFocus() ? "focused" : "unfocused"};
}

StepResult opKey(Context& context, const json& step) {
    const Session* session = sessionWithWindow(context);
    if (!session) return {false, "no session"};
    const std::string key = step.at("key").get<std::string>();
    const SDL_Scancode scancode = SDL_GetScancodeFromName(key.c_str());
    // Refused before anything is pushed, so a mistyped name leaves no key event behind.
    if (scancode == SDL_SCANCODE_UNKNOWN) return {false, "unknown key " + key};
    const std::int32_t frames = framesArg(step, "frames");
    const std::int32_t after = framesArg(step, "frames_after");

    // The press is pumped before the frames are drawn, so the game can see the key held during
    // them; the release follows with its own pump.
    pushKey(*session->window(), scancode, true);
    pump(context);
    if (frames > 0) {
        if (StepResult r = devtools::renderFrames(context, frames); !r.ok) return r;
    }
    pushKey(*session->window(), scancode, false);
    pump(context);
    if (after > 0) {
        if (StepResult r = devtools::renderFrames(context, after); !r.ok) return r;
    }
    return {true, key};
}

StepResult opExpect(Context& context, const json& step) {
    const Session* session = sessionWithWindow(context);
    if (!session || !gApp || !context.renderer || !context.settings) return {false, "needs the game and a session"};
    const AppStatus status = gatherStatus(context, *session->window(), *gApp);
    // The status line is returned on a match too, so the report shows the actual state either way.
    return {statusMatches(status, step), status.line()};
}

StepResult opFrameRate(Context& context, const json& step) {
    if (!context.settings || !context.renderer) return {false, "needs settings and a renderer"};
    if (!context.drawFrame) return {false, "no frame callback installed"};
    const double seconds = step.value("seconds", 1.5);
    // A reference, so a limit changed by an event during the run applies from the next frame
    // drawn.
    const core::Settings& settings = *context.settings;

    platform::FrameLoop loop{};
    const std::int32_t hz = settings.display.simHz;
    // A rate of 0 or less falls back to 60 steps a second and avoids a division by zero.
    loop.step = hz > 0 ? 1.0 / hz : 1.0 / 60.0;
    loop.maxSteps = kMaxStepsPerFrame;
    std::uint64_t drawn = 0;
    bool lostRenderer = false;
    const double start = platform::nowSeconds();
    loop.run({[&] {
                  pump(context);
                  return !lostRenderer && seconds > platform::nowSeconds() - start;
              },
              [](double) {},
              [&](double) {
                  const std::int32_t limit = settings.display.fpsLimit;
                  // The interval is in nanoseconds, cut to a whole number: a limit of 60 gives
                  // 16666666. A limit below 1 gives 0.
                  loop.frameInterval = limit >= 1 ? static_cast<std::uint64_t>(1e9 / limit) : 0;
                  // A settings change can leave the session without a back end.
                  render::IRenderer* renderer = context.renderer;
                  if (!renderer) {
                      lostRenderer = true;
                      return;
                  }
                  context.drawFrame(*renderer);
                  ++drawn;
              }});
    if (lostRenderer) return {false, fmt::format("no renderer after {} frames", drawn)};

    // For example, 90 frames in 1500000000 ns give 60 fps. A run time of zero gives a rate of 0
    // instead of dividing by it.
    const double rate = loop.runTimeNs > 0 ? static_cast<double>(drawn) * 1e9 / static_cast<double>(loop.runTimeNs) : 0;
    // Without "expect" these bounds take any rate up to 1e9; with it, both ends of the given pair
    // are included.
    double low = 0.0, high = 1e9;
    if (step.contains("expect")) {
        const json& expect = step.at("expect");
        low = expect.at(0).get<double>();
        high = expect.at(1).get<double>();
    }
    const std::string message =
        fmt::format("fps limit {} -> measured {:.1f} fps over {} frames", settings.display.fpsLimit, rate, drawn);
    return {low <= rate && rate <= high, message};
}

StepResult opExpectValidationClean(Context& context, const json&) {
    // Adds the counts of both back ends, whichever is in use, widened to 64 bits before the sum.
    const std::uint64_t total = std::uint64_t{render::vk::validationMessageCount()} +
                                static_cast<std::uint64_t>(render::gl::validationMessageCount());
    // Reported because a count of zero does not show whether validation was on.
    const bool on = context.settings != nullptr && context.settings->renderer.validation;
    return {total == 0, fmt::format("validation {}, messages {}", on ? "on" : "off", total)};
}

// Registered although it fails every time, so a step that names it gets this reason.
StepResult opRenderdocCapture(Context&, const json&) { return {false, "built without renderdoc_app.h"}; }

// The pointer is kept, so app must stay alive while operations can run. A second call replaces it.
void registerAppOps(GameApp* app) {
    gApp = app;
    registerDisplayOps();
    devtools::registerOp("app_focus", opFocus);
    devtools::registerOp("expect_validation_clean", opExpectValidationClean);
    devtools::registerOp("renderdoc_capture", opRenderdocCapture);
    devtools::registerOp("app_key", opKey);
    devtools::registerOp("app_expect", opExpect);
    devtools::registerOp("app_frame_rate", opFrameRate);
    devtools::registerOp("app_focus_event", opFocusEvent);
}

}  // namespace tvx::app
