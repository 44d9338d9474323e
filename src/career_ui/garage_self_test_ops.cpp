/*
 * Drives the menus, the current career car and the running race from JSON test steps, and checks
 * the colours of a rendered frame. An op looks up what it needs through the context or the race
 * mode, reads its arguments with range-checked helpers, acts, and returns a success flag with a
 * text. The input ops feed the menu system and then render frames, so the screens can react before
 * the next step runs. The pixel op reads the last frame kept in the context, so something must
 * have been rendered before it. Ops become reachable by name once the register function has run.
 */
#include "career_ui/self_test_ops.h"

#include <SDL3/SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "devtools/frame_capture.h"
#include "devtools/registry.h"
#include "game/career.h"
#include "game/game_data.h"
#include "race/race_mode.h"
#include "race/race_session.h"
#include "race/race_setup.h"
#include "race/self_test_ops.h"
#include "render/viewport.h"
#include "save/profile_manager.h"
#include "ui/menu_system.h"

namespace tvx::career_ui {

using devtools::Context;
using devtools::StepResult;
using nlohmann::json;

namespace {

const StepResult kNoMenus{false, "no menu system in this run"};
const StepResult kNoCareer{false, "no menu career"};
constexpr std::int64_t kCanvasWidth = 800;
constexpr std::int64_t kCanvasHeight = 600;

// The count goes through int32Arg, so a float is truncated and a value beyond 32 bits fails the
// step instead of wrapping.
std::int32_t framesArg(const json& step, std::int32_t fallback) {
    return step.contains("frames") ? int32Arg(step.at("frames"), "frames") : fallback;
}

// The event is zeroed first and carries no position, so the cursor must already have been placed
// with setCursor. Type and down flag are set together because they describe the same change.
void sendButton(ui::MenuSystem& menus, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.down = down;
    menus.handleEvent(event);
}

// Sends relative horizontal movement only; the absolute position and the vertical change stay
// zero. This suits controls that follow mouse deltas, such as the last-minute sliders, where
// setCursor alone gives no movement.
void sendMotion(ui::MenuSystem& menus, float dx) {
    SDL_Event event{};
    event.type = SDL_EVENT_MOUSE_MOTION;
    event.motion.xrel = dx;
    menus.handleEvent(event);
}

// Applies cursor, button and motion in that order, so a press lands at the new position and the
// motion counts as part of the drag. The button is not released by itself: a step with down true
// needs a later one with down false.
StepResult opMouse(Context& context, const json& step) {
    ui::MenuSystem* menus = context.get<ui::MenuSystem>();
    if (!menus) return kNoMenus;
    // An x requires a y. Both are parsed before the cursor moves, so a bad y leaves it where it
    // was.
    if (step.contains("x")) {
        const std::int32_t x = int32Arg(step.at("x"), "x");
        const std::int32_t y = int32Arg(step.at("y"), "y");
        menus->setCursor(x, y);
    }
    if (step.contains("down")) sendButton(*menus, step.at("down").get<bool>());
    if (step.contains("dx")) sendMotion(*menus, step.at("dx").get<float>());
    return devtools::renderFrames(context, framesArg(step, 1));
}

struct CanvasXY {
    std::int32_t x = 0, y = 0;
};

// The index goes into the key, so an out-of-range second number of "from" is reported as "from[1]
// out of range".
CanvasXY pointArg(const json& step, std::string_view key) {
    const json& point = step.at(std::string(key));
    const std::string xKey = fmt::format("{}[0]", key), yKey = fmt::format("{}[1]", key);
    return {int32Arg(point.at(0), xKey), int32Arg(point.at(1), yKey)};
}

// Plays a whole drag: settle on the start, press, move, release, with frames between. Screens that
// poll the button while drawing see one state per frame, so a press and release without a frame
// between them would go unnoticed. With the default of 2 closing frames a drag takes 1 + 2 + 2 + 2
// = 7 frames.
StepResult opDrag(Context& context, const json& step) {
    ui::MenuSystem* menus = context.get<ui::MenuSystem>();
    if (!menus) return kNoMenus;
    const CanvasXY from = pointArg(step, "from");
    const CanvasXY to = pointArg(step, "to");
    // The arguments are read before the first input is sent, so a malformed step fails without
    // leaving a half-done drag.
    const std::int32_t frames = framesArg(step, 2);
    menus->setCursor(from.x, from.y);
    if (StepResult r = devtools::renderFrames(context, 1); !r.ok) return r;
    sendButton(*menus, true);
    if (StepResult r = devtools::renderFrames(context, 2); !r.ok) return r;
    menus->setCursor(to.x, to.y);
    if (StepResult r = devtools::renderFrames(context, 2); !r.ok) return r;
    sendButton(*menus, false);
    return devtools::renderFrames(context, frames);
}

// The name is a fixed-size array that may be filled to its end without a terminator. The search
// then stops at the end of the array and the whole of it is used.
std::string partName(const game::PartInstance& part) {
    const auto end = std::find(part.name.begin(), part.name.end(), '\0');
    return std::string(part.name.begin(), end);
}

// Sets the life of the part in a named slot of the current car and answers with the part's name.
// An unknown slot, no current car and an empty slot give the same "no part installed" failure.
StepResult opPart(Context& context, const json& step) {
    ui::MenuSystem* menus = context.get<ui::MenuSystem>();
    if (!menus || !menus->career) return kNoCareer;
    game::Career& career = *menus->career;
    game::CareerState& state = career.state;
    const std::string slotName = step.at("slot").get<std::string>();
    const std::int32_t slot = career.data().findSlot(slotName);
    // The index may be negative or past the end of the list. The sign is tested first, because the
    // cast would turn -1 into a huge size.
    const bool hasCar = state.currentCar >= 0 && static_cast<std::size_t>(state.currentCar) < state.cars.size();
    if (hasCar && slot >= 0) {
        game::OwnedCar& car = state.cars[static_cast<std::size_t>(state.currentCar)];
        const std::int32_t at = car.findSlotPart(career.data(), slot);
        if (at >= 0) {
            game::PartInstance& part = car.parts[static_cast<std::size_t>(at)];
            part.life = uint32Arg(step.at("cur"), "cur");
            return {true, partName(part)};
        }
    }
    return {false, "no part installed in " + slotName};
}

StepResult opSaveReload(Context& context, const json&) {
    ui::MenuSystem* menus = context.get<ui::MenuSystem>();
    if (!menus) return kNoMenus;
    save::ProfileManager* profiles = menus->profiles;
    if (!menus->career || !profiles || profiles->count() == 0) return {false, "no profile"};
    // The slot is noted before saving, so the reload and the reported path refer to the profile
    // that was current when the step began.
    const std::int32_t slot = profiles->current();
    if (!profiles->saveCurrent(*menus->career)) return {false, "save failed"};
    if (!profiles->loadProfile(slot, *menus->career)) return {false, "reload failed"};
    return {true, devtools::pathText(profiles->profilePath(slot))};
}

// Confirms that a race session exists and, if asked, that it uses the given level. The setup is
// stored in the context after the level check, so a mismatch stores nothing.
StepResult opRaceRunning(Context& context, const json& step) {
    const race::RaceMode* mode = race::currentRaceMode();
    if (!mode || !mode->session) return {false, "no race running"};
    const race::RaceSetup& setup = mode->session->setup;
    if (step.is_object() && step.contains("level")) {
        const std::string level = step.at("level").get<std::string>();
        if (level != setup.levelFile) return {false, fmt::format("level {}, expected {}", setup.levelFile, level)};
    }
    race::storeRaceSetup(context, setup);
    return {true, fmt::format("type {} level {} hp {:.3f}", static_cast<std::int32_t>(setup.kind), setup.levelFile,
                              setup.player.tuning.hp)};
}

struct Span {
    std::int64_t first = 0, last = -1;  // inclusive; empty when last < first
};

// The box of half size r around canvas (x, y) in the frame's pixels, in 64
// bits so no coordinate a scenario names can overflow.
struct FrameBox {
    Span rows, columns;
};

// Scales canvas coordinates into the fitted picture and clips the box to the frame. With a fit of
// 1600 x 1200 at offset 0, x 100, y 50 and r 4 give centre (200, 100) and half size 8: columns 192
// to 208, rows 92 to 108. The half size uses the horizontal scale for both axes and can shrink to
// 0, which leaves a single pixel.
FrameBox mapBox(std::int64_t x, std::int64_t y, std::int64_t r, std::int32_t width, std::int32_t height) {
    const render::Rect fit = render::fitRect({800.0f, 600.0f}, width, height);
    const std::int64_t cy = y * fit.h / kCanvasHeight + fit.y;
    const std::int64_t cx = x * fit.w / kCanvasWidth + fit.x;
    const std::int64_t s = r * fit.w / kCanvasWidth;
    FrameBox box;
    // Clipping makes a box wholly outside come out empty: centre -20 with half size 8 gives first
    // 0 and last -12, which opPixel tests for.
    box.rows = {std::max<std::int64_t>(0, cy - s), std::min<std::int64_t>(cy + s, height - 1)};
    box.columns = {std::max<std::int64_t>(0, cx - s), std::min<std::int64_t>(cx + s, width - 1)};
    return box;
}

// Averages the first three bytes of the 4-byte pixels in the box and tests each mean against
// inclusive limits. An omitted min or max accepts the full 0 to 255 range.
StepResult opPixel(Context& context, const json& step) {
    const std::int64_t width = context.lastWidth, height = context.lastHeight;
    // The product is taken in 64 bits, and the buffer must hold at least that many 4-byte pixels.
    // The row and column arithmetic below relies on this to stay inside it.
    if (context.lastFrame.empty() || width <= 0 || height <= 0 ||
        context.lastFrame.size() / 4 < static_cast<std::uint64_t>(width * height)) {
        return {false, "no frame rendered"};
    }
    const std::int32_t x = int32Arg(step.at("x"), "x");
    const std::int32_t y = int32Arg(step.at("y"), "y");
    const std::int32_t r = step.contains("r") ? int32Arg(step.at("r"), "r") : 4;
    const FrameBox box = mapBox(x, y, r, context.lastWidth, context.lastHeight);
    if (box.rows.last < box.rows.first || box.columns.last < box.columns.first) return {false, "box outside the frame"};

    double sum[3] = {0.0, 0.0, 0.0};
    for (std::int64_t row = box.rows.first; row <= box.rows.last; ++row) {
        for (std::int64_t column = box.columns.first; column <= box.columns.last; ++column) {
            const std::uint8_t* pixel = &context.lastFrame[static_cast<std::size_t>((row * width + column) * 4)];
            for (int c = 0; c < 3; ++c) sum[c] += pixel[c];
        }
    }
    // Both spans are inclusive, hence the + 1. The empty-box return above keeps this count from
    // being zero.
    const double count = static_cast<double>((box.rows.last - box.rows.first + 1) *
                                             (box.columns.last - box.columns.first + 1));
    const double mean[3] = {sum[0] / count, sum[1] / count, sum[2] / count};
    const json lo = step.contains("min") ? step.at("min") : json::array({0, 0, 0});
    const json hi = step.contains("max") ? step.at("max") : json::array({255, 255, 255});
    bool inside = true;
    for (std::size_t c = 0; c < 3; ++c) {
        inside = inside && lo.at(c).get<double>() <= mean[c] && mean[c] <= hi.at(c).get<double>();
    }
    // The text rounds the means but the test does not: a mean of 9.6 prints as 10 and still fails
    // a minimum of 10.
    return {inside, fmt::format("mean rgb ({:.0f}, {:.0f}, {:.0f})", mean[0], mean[1], mean[2])};
}

}  // namespace

// The guardedOp wrapper is what turns an out-of-range argument into a failed step; an op
// registered without it would let that exception escape.
void registerGarageSelfTestOps() {
    devtools::registerOp("career_ui_mouse", guardedOp(opMouse));
    devtools::registerOp("career_ui_drag", guardedOp(opDrag));
    devtools::registerOp("career_ui_part", guardedOp(opPart));
    devtools::registerOp("career_ui_save_reload", guardedOp(opSaveReload));
    devtools::registerOp("career_ui_race_running", guardedOp(opRaceRunning));
    devtools::registerOp("career_ui_pixel", guardedOp(opPixel));
    devtools::registerOp("roster_sweep", guardedOp(rosterSweep));
}

}  // namespace tvx::career_ui
