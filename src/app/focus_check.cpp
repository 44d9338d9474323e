// "app_focus": a running race across a loss of the window focus. Three
// phases (focused, unfocused, focused again), each measured by the race's
// steps, its elapsed time and the mixer's output, against what the settings
// pauseOnFocusLoss and confineMouse ask of the application.

#include <SDL3/SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app_ops.h"
#include "app/game_app.h"
#include "app/session.h"
#include "audio/audio_device.h"
#include "audio/mixer.h"
#include "core/settings.h"
#include "net_ui/mp_state.h"
#include "platform/window.h"
#include "race/race_mode.h"
#include "race/race_session.h"

namespace tvx::app {

using devtools::Context;
using devtools::StepResult;
using nlohmann::json;

namespace {

// One text serves both refusals: no race at the start, and a race that ends while the check is
// under way.
constexpr char kNeedsRace[] = "needs a session and a running race";
// Race seconds per step; the resumed phase multiplies it by the counted steps to get the elapsed
// time it expects.
constexpr double kStep = 1.0 / 60.0;

// Counters at one moment. They are compared between two snapshots of the same race, so their
// absolute values do not matter, and the green time in et cancels out as long as it stays the
// same.
struct Snapshot {
    std::uint64_t steps = 0;
    double et = 0;
    std::uint64_t mixed = 0;
};

// The check's state: the session's window, the application and the
// failures gathered so far.
class FocusCheck {
public:
    // Keeps references only: all three objects must outlive the check.
    FocusCheck(Context& context, Session& session, GameApp& app) : context_(context), session_(session), app_(app) {}

    // The race is looked up anew: it may have ended during a batch.
    std::optional<Snapshot> snapshot() {
        const race::RaceMode* race = app_.race();
        if (race == nullptr || !race->session) return std::nullopt;
        const race::RaceSession& s = *race->session;
        return Snapshot{race->stepCount, s.clock - s.lights.greenTime, app_.mixer().framesMixed()};
    }

    // The pump follows the push at once so that the event has been handled when the caller reads
    // the pause and grab state on its next line.
    void sendFocus(bool gained) {
        pushFocusEvent(*session_.window(), gained);
        if (context_.pumpEvents) context_.pumpEvents();
    }

    // Events are pumped before each frame, as in a running loop, so the race can end in here;
    // callers take a new snapshot afterwards and test it. Zero or negative frames draw nothing.
    void draw(std::int32_t frames) {
        for (std::int32_t i = 0; i < frames; ++i) {
            if (context_.pumpEvents) context_.pumpEvents();
            if (render::IRenderer* renderer = context_.renderer) context_.drawFrame(*renderer);
        }
    }

    // Blocks this thread, so no frame is drawn meanwhile, while the audio thread can go on pulling
    // from the mixer.
    static void sleepMs(std::int32_t ms) {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    bool grabRequested() const { return platform::mouseGrabRequested(session_.window()->handle()); }
    bool appPaused() const { return app_.paused(); }
    bool audioPaused() const { return app_.audioDevice().paused(); }

    // A failed expectation is noted and the check goes on, so one run reports every failure it
    // meets, joined by "; ".
    void expect(bool holds, const std::string& failure) {
        if (holds) return;
        if (!failures_.empty()) failures_ += "; ";
        failures_ += failure;
    }
    const std::string& failures() const { return failures_; }

    // The settings back to their defaults and the mouse let go; the
    // application focused again when it is not.
    void finish() {
        // The focus comes back first because gaining it can grab the mouse again under
        // confineMouse; the grab is let go last for that reason.
        if (!app_.hasFocus()) sendFocus(true);
        context_.settings->display.pauseOnFocusLoss = false;
        context_.settings->input.confineMouse = false;
        SDL_SetWindowMouseGrab(session_.window()->handle(), false);
    }

private:
    Context& context_;
    Session& session_;
    GameApp& app_;
    std::string failures_;
};

}  // namespace

StepResult opFocus(Context& context, const json& step) {
    Session* session = sessionWithWindow(context);
    GameApp* app = selfTestApp();
    if (session == nullptr || app == nullptr || !app->raceRunning() || context.settings == nullptr ||
        context.renderer == nullptr) {
        return {false, kNeedsRace};
    }
    // A network game goes on whatever the setting says.
    const bool pause = step.value("pause", true) && !net_ui::networkGameOpen();
    const bool confine = step.value("confine", true);
    const std::int32_t frames = step.value("frames", std::int32_t{20});
    const std::int32_t waitMs = step.value("wait_ms", std::int32_t{300});
    // The setting gets the step's own value, while pause above is what is expected of it. With a
    // network game open and "pause" true, the setting is on and the race must still go on.
    context.settings->display.pauseOnFocusLoss = step.value("pause", true);
    context.settings->input.confineMouse = confine;
    FocusCheck check(context, *session, *app);
    // From here on the settings are changed, so each early return goes through this to put them
    // back.
    const auto gone = [&check] {
        check.finish();
        return StepResult{false, kNeedsRace};
    };

    // Focused.
    check.sendFocus(true);
    check.expect(check.grabRequested() == confine,
                 fmt::format("focused: grab {} (confine {})", check.grabRequested(), confine));
    const std::optional<Snapshot> f1 = check.snapshot();
    if (!f1) return gone();
    check.draw(frames);
    FocusCheck::sleepMs(waitMs);
    const std::optional<Snapshot> f2 = check.snapshot();
    if (!f2) return gone();
    // A race that stands still anyway would pass the pause test below without proving anything, so
    // it must be seen moving first.
    check.expect(f2->steps > f1->steps && f2->et > f1->et,
                 "the race does not run while focused (race_drive stop_et first)");
    check.expect(f2->mixed > f1->mixed, "the mixer does not run while focused (no audio device?)");

    // Unfocused.
    check.sendFocus(false);
    // Comparing with pause covers both cases: with it off, neither the application nor the audio
    // device may be paused.
    check.expect(check.appPaused() == pause && check.audioPaused() == pause,
                 fmt::format("unfocused: paused {} audio paused {} (pause {})", check.appPaused(),
                             check.audioPaused(), pause));
    check.expect(!check.grabRequested(), "unfocused: the mouse is still grabbed");
    // Gives a block that the audio thread may still be mixing time to finish, so that it is not
    // counted as unfocused output.
    FocusCheck::sleepMs(50);
    const std::optional<Snapshot> u1 = check.snapshot();
    if (!u1) return gone();
    check.draw(frames);
    FocusCheck::sleepMs(waitMs);
    // Frames after the wait as well: a race that caught up on the time slept would show its steps
    // here.
    check.draw(frames);
    const std::optional<Snapshot> u2 = check.snapshot();
    if (!u2) return gone();
    const std::uint64_t unfocusedSteps = u2->steps - u1->steps, unfocusedMixed = u2->mixed - u1->mixed;
    const double unfocusedEt = u2->et - u1->et;
    if (pause) {
        // The elapsed times are compared exactly, since a paused race leaves its clock untouched
        // and no rounding comes in.
        check.expect(unfocusedSteps == 0 && u2->et == u1->et && unfocusedMixed == 0,
                     fmt::format("unfocused: ticks +{} ET +{:.4f} mixed +{}", unfocusedSteps, unfocusedEt,
                                 unfocusedMixed));
    } else {
        check.expect(u2->steps > u1->steps && u2->mixed > u1->mixed, "pause off: the race stopped while unfocused");
    }

    // Focused again.
    check.sendFocus(true);
    check.expect(!check.appPaused() && !check.audioPaused(), "focused again: still paused");
    check.expect(check.grabRequested() == confine, "focused again: grab state");
    check.draw(frames);
    FocusCheck::sleepMs(waitMs);
    const std::optional<Snapshot> r = check.snapshot();
    if (!r) return gone();
    // Counted from u2, before the focus returned, so steps made up for the pause at the moment of
    // resuming are included.
    const std::uint64_t resumedSteps = r->steps - u2->steps, resumedMixed = r->mixed - u2->mixed;
    const double resumedEt = r->et - u2->et;
    const double expectedEt = static_cast<double>(resumedSteps) * kStep;
    // One step per drawn frame: 20 frames must give 20 steps. Making up a 300 ms wait would add
    // about 18 more at 60 steps a second. The max matches draw(), which draws nothing for a
    // negative count.
    check.expect(resumedSteps == static_cast<std::uint64_t>(std::max(frames, 0)),
                 fmt::format("resumed: {} ticks in {} frames", resumedSteps, frames));
    // 20 steps should add 20/60, about 0.333333 s; the tolerance allows for rounding in the summed
    // clock.
    check.expect(std::fabs(resumedEt - expectedEt) < 1e-9,
                 fmt::format("resumed: ET +{:.6f}, expected +{:.6f}", resumedEt, expectedEt));
    check.expect(r->mixed > u2->mixed, "resumed: the mixer does not run");

    check.finish();
    const std::string summary = fmt::format(
        "pause {} confine {}: focused ticks +{} mixed +{}; unfocused ticks +{} ET +{:.4f} mixed +{}; resumed ticks "
        "+{} ET +{:.4f} mixed +{}",
        pause, confine, f2->steps - f1->steps, f2->mixed - f1->mixed, unfocusedSteps, unfocusedEt, unfocusedMixed,
        resumedSteps, resumedEt, resumedMixed);
    if (check.failures().empty()) return {true, summary};
    return {false, check.failures() + " -- " + summary};
}

}  // namespace tvx::app
