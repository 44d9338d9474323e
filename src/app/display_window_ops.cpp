// The display operations that change the window and the renderer: size,
// mode, display settings, back-end swaps and minimising, each checked by
// the frames drawn afterwards.

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/app_ops.h"
#include "app/display_ops.h"
#include "app/session.h"
#include "core/process_memory.h"
#include "core/settings.h"
#include "devtools/frame_capture.h"
#include "devtools/registry.h"
#include "platform/window.h"
#include "render/backend.h"
#include "render/gl/gl_debug.h"
#include "render/renderer.h"
#include "render/vk/vk_renderer.h"

namespace tvx::app {

using devtools::Context;
using devtools::StepResult;
using nlohmann::json;

namespace {

// Bytes in a megabyte as the messages count it, 1024 * 1024.
constexpr double kMegabyte = 1048576.0;

// Lets the application take in the window events that a change has queued. A context without an
// event pump is allowed and skips this.
void pump(Context& context) {
    if (context.pumpEvents) context.pumpEvents();
}

// Adds the counts of both back ends, because a run may switch between them and a message from
// either must show. Callers that want the messages of one stretch take the difference of two
// readings.
std::uint64_t validationMessages() {
    return std::uint64_t{render::vk::validationMessageCount()} +
           static_cast<std::uint64_t>(render::gl::validationMessageCount());
}

// Memory of the whole process, not of the renderer alone, so only the change between two readings
// says something about a back end.
double residentMb() { return static_cast<double>(core::residentSetBytes()) / kMegabyte; }

// The key's value when present, else the fallback.
template <typename T>
T valueOr(const json& step, const char* key, const T& fallback) {
    // The fallback covers only a missing key. A key that is present with the wrong type, null
    // included for these types, raises the JSON library's error.
    return step.contains(key) ? step.at(key).get<T>() : fallback;
}

// The settings keys of "display_apply", written in this order; absent keys
// write what runs now (back end, mode, frame size) or keep the setting.
void writeSettings(const json& step, core::Settings& s, const Context& context, const platform::Window& window) {
    // Taken from the renderer that runs and not from the settings, since the two can differ when
    // another back end was started than the one asked for.
    const std::string running(render::backendName(context.renderer->backend()));
    s.renderer.backend = valueOr(step, "backend", running);
    s.display.mode = valueOr(step, "mode", std::string(platform::windowModeName(window.mode())));
    // Without a "width" the last frame's width in pixels is written; only when no frame has been
    // read back does the setting keep its value. The height follows the same rule.
    s.display.width = valueOr(step, "width", context.lastWidth >= 1 ? context.lastWidth : s.display.width);
    s.display.height = valueOr(step, "height", context.lastHeight >= 1 ? context.lastHeight : s.display.height);
    s.renderer.validation = valueOr(step, "validation", s.renderer.validation);
    s.renderer.anisotropy = valueOr(step, "anisotropy", s.renderer.anisotropy);
    s.renderer.msaa = valueOr(step, "msaa", s.renderer.msaa);
    s.renderer.fogDistance = valueOr(step, "fog_distance", s.renderer.fogDistance);
    s.renderer.uiFilter = valueOr(step, "ui_filter", s.renderer.uiFilter);
    s.renderer.shadows = valueOr(step, "shadows", s.renderer.shadows);
    s.renderer.timeOfDay = valueOr(step, "time_of_day", s.renderer.timeOfDay);
    s.display.hudLayout = valueOr(step, "hud_layout", s.display.hudLayout);
    s.renderer.vsync = valueOr(step, "vsync", s.renderer.vsync);
    s.display.fpsLimit = valueOr(step, "fps_limit", s.display.fpsLimit);
    s.input.confineMouse = valueOr(step, "confine_mouse", s.input.confineMouse);
}

std::string boolText(bool value) { return value ? "true" : "false"; }

}  // namespace

// The common last step of the window operations. A failure to draw is passed on unchanged, so its
// message reaches the report.
StepResult checkFrameMatchesWindow(Context& context, std::int32_t frames, const std::string& label) {
    StepResult drawn = devtools::renderFrames(context, frames);
    if (!drawn.ok) return drawn;
    // The window is measured after the frames are drawn, so a size change that takes effect while
    // drawing is included. Without a session the size stays 0x0, which no real frame matches.
    std::int32_t w = 0, h = 0;
    if (const Session* session = sessionWithWindow(context)) session->window()->sizeInPixels(w, h);
    if (context.lastWidth == w && context.lastHeight == h) {
        return {true, fmt::format("{}: {}x{} px", label, context.lastWidth, context.lastHeight)};
    }
    return {false, fmt::format("{}: frame {}x{} but window pixels {}x{}", label, context.lastWidth, context.lastHeight,
                               w, h)};
}

// Compares only the keys the step contains; with neither it passes and just reports the running
// back end and window mode.
StepResult opDisplayExpect(Context& context, const json& step) {
    const Session* session = sessionWithWindow(context);
    if (!session || !context.renderer) return {false, "no session"};
    const std::string backend(render::backendName(context.renderer->backend()));
    const std::string mode(platform::windowModeName(session->window()->mode()));
    const std::string message = backend + " " + mode;
    if (step.contains("backend") && step.at("backend").get<std::string>() != backend) return {false, message};
    if (step.contains("mode") && step.at("mode").get<std::string>() != mode) return {false, message};
    return {true, message};
}

// Checks two things in turn: that the frame follows the window, and that the window took the size
// asked for. The first alone would also pass if the window system had ignored the request.
StepResult opDisplayResize(Context& context, const json& step) {
    const Session* session = sessionWithWindow(context);
    if (!session) return {false, "no session"};
    const auto width = step.at("width").get<std::int32_t>();
    const auto height = step.at("height").get<std::int32_t>();
    SDL_Window* window = session->window()->handle();
    if (!SDL_SetWindowSize(window, width, height)) return {false, fmt::format("SDL_SetWindowSize: {}", SDL_GetError())};
    // SDL treats a size change as a request that may be carried out later. Waiting for it and then
    // pumping the events brings the new size to the application before the first frame is drawn.
    SDL_SyncWindow(window);
    pump(context);
    const StepResult check = checkFrameMatchesWindow(context, valueOr(step, "frames", 3), "resize");
    if (!check.ok) return check;
    const float density = SDL_GetWindowPixelDensity(window);
    // The step gives logical units while the frame is measured in pixels. At density 1.5 a width
    // of 801 is 1201.5 and rounds to 1202; the tolerance below then accepts 1201 to 1203, because
    // the window system may round differently.
    const long wantW = std::lroundf(static_cast<float>(width) * density);
    const long wantH = std::lroundf(static_cast<float>(height) * density);
    if (std::labs(context.lastWidth - wantW) > 1 || std::labs(context.lastHeight - wantH) > 1) {
        return {false, fmt::format("asked {}x{} (density {}), got {}x{}", width, height, density, context.lastWidth,
                                   context.lastHeight)};
    }
    return {true, fmt::format("{} density {}", check.message, density)};
}

// Switches the mode through the session's window, draws, and then checks the frame, the optional
// expected size and SDL's own view of the window.
StepResult opDisplayMode(Context& context, const json& step) {
    const Session* session = sessionWithWindow(context);
    if (!session) return {false, "no session"};
    platform::WindowMode mode{};
    if (!platform::parseWindowMode(step.at("mode").get<std::string>(), mode)) return {false, "bad mode"};
    const std::int32_t height = valueOr(step, "height", 768);
    const std::int32_t width = valueOr(step, "width", 1024);
    std::string error;
    if (!session->window()->setMode(mode, width, height, error)) return {false, error};
    pump(context);
    const StepResult check =
        checkFrameMatchesWindow(context, valueOr(step, "frames", 3), std::string(platform::windowModeName(mode)));
    if (!check.ok) return check;
    // The expected sizes are compared with the read-back frame and are therefore pixels, while
    // "width" and "height" are what is asked of the window.
    if ((step.contains("expect_width") && step.at("expect_width").get<std::int32_t>() != context.lastWidth) ||
        (step.contains("expect_height") && step.at("expect_height").get<std::int32_t>() != context.lastHeight)) {
        return {false, check.message + ", unexpected size"};
    }
    // SDL's flag must be set for each mode other than windowed, so borderless counts as fullscreen
    // here as well.
    const bool fullscreen = (SDL_GetWindowFlags(session->window()->handle()) & SDL_WINDOW_FULLSCREEN) != 0;
    if (fullscreen != (mode != platform::WindowMode::Windowed)) return {false, check.message + ", fullscreen flag mismatch"};
    return check;
}

// Writes the step's values into the run's settings, has the session apply them and checks that the
// expected back end draws frames of the right size. `opDisplayRendererCycle` calls it for every
// swap.
StepResult opDisplayApply(Context& context, const json& step) {
    Session* session = sessionWithWindow(context);
    if (!session || !selfTestApp() || !context.settings || !context.renderer) {
        return {false, "display_apply needs the game and a session"};
    }
    core::Settings& settings = *context.settings;
    // The run's own settings are changed in place, before it is known whether they can be applied.
    // This function does not put the old values back on failure, so later steps start from the new
    // ones.
    writeSettings(step, settings, context, *session->window());
    std::string error;
    // "live" chooses which of the session's two ways of applying is tested; the checks afterwards
    // are the same for both.
    const bool applied = valueOr(step, "live", false) ? session->applySettings(settings, error)
                                                      : session->applyDisplay(settings, error);
    if (!applied) return {false, error};
    // The change may have replaced the renderer, so the context's pointer has to be fetched again
    // before anything draws with it.
    context.renderer = session->renderer();
    if (!context.renderer) return {false, "no renderer after the change"};
    const std::string running(render::backendName(context.renderer->backend()));
    // Applying can succeed with a different back end than the one named, so what runs now is
    // compared as well.
    if (step.contains("expect_backend")) {
        const std::string expected = step.at("expect_backend").get<std::string>();
        if (expected != running) return {false, "renderer " + running + " started instead of " + expected};
    }
    StepResult check = checkFrameMatchesWindow(context, valueOr(step, "frames", 3), running);
    if (!check.ok) return check;
    // The resources the swappable renderer holds are added to the message for the reader of the
    // report; they do not affect the result.
    const render::SwappableRenderer& kept = session->swappable();
    check.message += fmt::format(" | kept {} textures, {} meshes, {:.1f} MB", kept.textureCount(), kept.meshCount(),
                                 static_cast<double>(kept.shadowBytes()) / kMegabyte);
    return check;
}

// Swaps back and forth between the two back ends `n` times and fails on a failed swap, on memory
// that keeps growing, or on a validation message from either back end during the swaps.
StepResult opDisplayRendererCycle(Context& context, const json& step) {
    if (!sessionWithWindow(context) || !selfTestApp() || !context.settings) {
        return {false, "needs the game and a session"};
    }
    const std::int32_t n = valueOr(step, "n", 6);
    const std::int32_t frames = valueOr(step, "frames", 10);
    const double maxGrowth = valueOr(step, "max_rss_growth_mb", 32.0);
    const bool live = valueOr(step, "live", false);
    const std::uint64_t startMessages = validationMessages();
    std::string marks;
    double warm = 0, end = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        // The target is always the back end not running now. Starting on OpenGL, six rounds leave
        // the marks "VK GL VK GL VK GL".
        const bool toGl = context.renderer && context.renderer->backend() == render::Backend::Vulkan;
        const std::string target = toGl ? "opengl" : "vulkan";
        // Naming the target as the expected back end too makes a fallback to the other one fail
        // the round. Mode and size are left out, so they stay as they are now.
        const json args = {{"backend", target}, {"expect_backend", target}, {"frames", frames}, {"live", live}};
        const StepResult applied = opDisplayApply(context, args);
        if (!applied.ok) return {false, fmt::format("cycle {}: {}", i, applied.message)};
        marks += toGl ? "GL " : "VK ";
        end = residentMb();
        // The reference is taken after the second swap, when both back ends have been started
        // once, so memory they take only at first use does not count as growth.
        if (i == 1) warm = end;
    }
    const std::uint64_t messages = validationMessages() - startMessages;
    const std::string message = fmt::format("{}| RSS warm {:.1f} MB, end {:.1f} MB (+{:.1f}), validation messages {}",
                                            marks, warm, end, end - warm, messages);
    // Growth needs at least one swap after the reference. With n 2 the two readings are the same,
    // and with n 1 `warm` is still 0 and the whole process would look like growth. At the default
    // limit, 300 MB warm and 340 MB at the end fail.
    if (n > 2 && end - warm > maxGrowth) return {false, message + " (leak)"};
    return {messages == 0, message};
}

// Minimises the window, or restores it with "minimize" false, and checks that the renderer refuses
// frames in the first case and accepts them in the second.
StepResult opDisplayMinimize(Context& context, const json& step) {
    const Session* session = sessionWithWindow(context);
    if (!session) return {false, "no session"};
    const bool minimize = valueOr(step, "minimize", true);
    SDL_Window* window = session->window()->handle();
    // Asks SDL anew on each call, so it gives the state after the latest synchronisation.
    const auto minimized = [window] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0; };
    if (minimize) {
        SDL_MinimizeWindow(window);
        SDL_SyncWindow(window);
        pump(context);
        if (!minimized()) return {false, fmt::format("minimized flag {} after {}", boolText(false), "minimize")};
    } else {
        SDL_RestoreWindow(window);
        SDL_SyncWindow(window);
        pump(context);
        // On Wayland a client cannot bring itself back from the minimised state, so the step
        // passes there and ends without drawing. On other drivers a window that is still minimised
        // is a failure.
        if (minimized()) {
            const char* driver = SDL_GetCurrentVideoDriver();
            if (driver != nullptr && std::string(driver) == "wayland") {
                return {true, "wayland: restore is compositor-driven, not scriptable (verified under X11)"};
            }
            return {false, fmt::format("minimized flag {} after {}", boolText(true), "restore")};
        }
    }
    // A few frames along the application's usual path first, so that it meets the new window state
    // before the direct test. The renderer is read again each time because handling events may
    // replace it.
    for (int i = 0; i < 3; ++i) {
        pump(context);
        render::IRenderer* renderer = context.renderer;
        if (!renderer) return {false, "no renderer"};
        context.drawFrame(*renderer);
    }
    render::IRenderer* renderer = context.renderer;
    if (!renderer) return {false, "no renderer"};
    // `beginFrame` says whether a frame can be drawn at all, which is the actual test. `endFrame`
    // may follow only a begin that succeeded.
    const bool began = renderer->beginFrame({0, 0, 0, 1});
    if (began) renderer->endFrame();
    if (minimize) {
        if (began) return {false, fmt::format("beginFrame {} while {}", boolText(true), "minimized")};
        return {true, "frames skipped while minimized"};
    }
    if (!began) return {false, fmt::format("beginFrame {} while {}", boolText(false), "restored")};
    // After a restore, being able to draw is not enough: the frame must also have the window's
    // size again.
    return checkFrameMatchesWindow(context, 3, "restored");
}

// The names are what a scenario step uses to choose its operation. The header promises this order,
// so a new entry has to be added to the list there as well.
void registerDisplayOps() {
    devtools::registerOp("display_resize", opDisplayResize);
    devtools::registerOp("display_mode", opDisplayMode);
    devtools::registerOp("display_apply", opDisplayApply);
    devtools::registerOp("display_minimize", opDisplayMinimize);
    devtools::registerOp("display_keep", opDisplayKeep);
    devtools::registerOp("display_expect", opDisplayExpect);
    devtools::registerOp("display_compare_center", opDisplayCompareCenter);
    devtools::registerOp("display_expect_layout", opDisplayExpectLayout);
    devtools::registerOp("display_mouse", opDisplayMouse);
    devtools::registerOp("display_renderer_cycle", opDisplayRendererCycle);
}

}  // namespace tvx::app
