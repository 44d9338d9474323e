/*
 * Turns self-test steps into menu input. Each operation here takes the menu system from the
 * context, changes its state (the screen, cursor, click flag, keys or title video) and then draws
 * frames through stepFrames, because the menus react only while frames run. A missing menu system
 * or renderer comes back as a failed result, while a required field that is absent from the step
 * throws from the JSON library. registerSelfTestOps is the one entry point: it also registers the
 * checks and the picture operations, which share menusOf and, where they take a screen, screenArg.
 */
#include "ui/self_test_ops.h"

#include <SDL3/SDL.h>
#include <fmt/format.h>

#include <string>

#include <nlohmann/json.hpp>

#include "core/ascii.h"
#include "devtools/frame_capture.h"
#include "devtools/registry.h"
#include "ui/key_codes.h"
#include "ui/menu_system.h"
#include "ui/screen_registry.h"

namespace tvx::ui {

using devtools::Context;
using devtools::StepResult;
using nlohmann::json;

namespace {

constexpr int kLeftShift = 42;
constexpr int kLastTypedCode = 70;  // the numeric keypad's codes follow

const StepResult kNoMenus{false, "no menu system in this run"};

std::int32_t framesArg(const json& step) { return step.contains("frames") ? step.at("frames").get<std::int32_t>() : 1; }

bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }

// The smallest code up to 70 that types the character (in upper case), or 0.
int typedCode(char c) {
    // Compared in upper case, so a and A give the same code; typeText adds shift for the capital.
    const char upper = core::asciiUpper(c);
    for (int code = 1; code <= kLastTypedCode; ++code) {
        // The test for 0 skips codes that type nothing, which a null character would otherwise
        // match.
        if (dikToChar(code) != 0 && dikToChar(code) == upper) return code;
    }
    return 0;
}

// Takes SDL's key names, such as Return or Left. The callers read 0 as no such key.
int codeOfKeyName(const std::string& name) { return dikFromScancode(SDL_GetScancodeFromName(name.c_str())); }

StepResult opGoto(Context& context, const json& step) {
    MenuSystem* menus = menusOf(context);
    if (!menus) return kNoMenus;
    const std::optional<std::int32_t> id = screenArg(step);
    if (!id) return {false, "unknown screen"};
    menus->gotoScreen(*id);
    if (StepResult r = stepFrames(context, framesArg(step)); !r.ok) return r;
    return {true, fmt::format("screen 0x{:02x}", menus->currentId)};
}

StepResult opMove(Context& context, const json& step) {
    MenuSystem* menus = menusOf(context);
    if (!menus) return kNoMenus;
    const auto y = step.at("y").get<std::int32_t>();
    const auto x = step.at("x").get<std::int32_t>();
    menus->setCursor(x, y);
    return stepFrames(context, framesArg(step));
}

// A step names either a button of the current screen, whose centre is used, or a point; the button
// wins when both are given. The message shows the screen before and after, which tells whether the
// click changed it.
StepResult opClick(Context& context, const json& step) {
    MenuSystem* menus = menusOf(context);
    if (!menus) return kNoMenus;
    std::int32_t x = 0, y = 0;
    if (step.contains("button")) {
        const auto rid = step.at("button").get<std::int32_t>();
        const std::optional<CanvasPoint> centre =
            menus->current ? menus->current->buttonCenter(rid) : std::optional<CanvasPoint>();
        if (!centre) return {false, fmt::format("screen 0x{:02x} has no button rid {}", menus->currentId, rid)};
        x = centre->x;
        y = centre->y;
    } else {
        x = step.at("x").get<std::int32_t>();
        y = step.at("y").get<std::int32_t>();
    }
    const std::int32_t before = menus->currentId;
    menus->setCursor(x, y);
    // One frame with the cursor in place and the click not yet set, so the new position is drawn
    // before the click arrives.
    if (StepResult r = stepFrames(context, 1); !r.ok) return r;
    menus->clicked = true;
    if (StepResult r = stepFrames(context, framesArg(step)); !r.ok) return r;
    return {true, fmt::format("({},{}) screen 0x{:02x} -> 0x{:02x}", x, y, before, menus->currentId)};
}

// Each character costs a full stroke of two frames. Typing ends at the first one that fails, with
// those before it already entered.
StepResult typeText(Context& context, MenuSystem& menus, const std::string& text) {
    for (const char c : text) {
        int code = typedCode(c);
        if (code == 0) code = codeOfKeyName(std::string(1, c));
        if (code == 0) return {false, fmt::format("no key for '{}'", c)};
        if (StepResult r = tapKey(context, menus, code, isAsciiUpper(c)); !r.ok) return r;
    }
    return {true, {}};
}

StepResult opKey(Context& context, const json& step) {
    MenuSystem* menus = menusOf(context);
    if (!menus) return kNoMenus;
    // A text wins over a key and ignores the step's shift, since typeText holds shift by itself
    // for A to Z.
    if (step.contains("text")) return typeText(context, *menus, step.at("text").get<std::string>());
    const std::string key = step.at("key").get<std::string>();
    // A single character is looked up among the typed codes first; longer names go straight to
    // SDL's.
    int code = key.size() == 1 ? typedCode(key[0]) : 0;
    if (code == 0) code = codeOfKeyName(key);
    if (code == 0) return {false, "unknown key " + key};
    return tapKey(context, *menus, code, step.value("shift", false));
}

StepResult opTitle(Context& context, const json& step) {
    MenuSystem* menus = menusOf(context);
    if (!menus) return kNoMenus;
    menus->titleVideoActive = true;
    return stepFrames(context, framesArg(step));
}

}  // namespace

MenuSystem* menusOf(const Context& context) { return context.get<MenuSystem>(); }

StepResult stepFrames(Context& context, std::int32_t count) {
    if (!context.renderer) return {false, "ui ops need a renderer"};
    return devtools::renderFrames(context, count);
}

StepResult tapKey(Context& context, MenuSystem& menus, int code, bool shift) {
    // Shift goes down first and up last, so it is held for the whole stroke.
    if (shift) menus.keys.press(kLeftShift);
    menus.keys.press(code);
    StepResult result = stepFrames(context, 1);
    menus.keys.release(code);
    if (shift) menus.keys.release(kLeftShift);
    if (result.ok) return stepFrames(context, 1);
    // No frame saw the stroke: it ends with the step all the same.
    menus.keys.consume(code);
    if (shift) menus.keys.consume(kLeftShift);
    return result;
}

std::optional<std::int32_t> screenArg(const json& step) {
    const json& value = step.at("screen");
    // An integer is taken without a table check. Anything else must be text: 4.5 throws in the
    // conversion below.
    if (value.is_number_integer()) return value.get<std::int32_t>();
    return screenIdFromText(value.get<std::string>());
}

void registerSelfTestOps() {
    devtools::registerOp("ui_goto", opGoto);
    devtools::registerOp("ui_move", opMove);
    devtools::registerOp("ui_click", opClick);
    devtools::registerOp("ui_key", opKey);
    devtools::registerOp("ui_title", opTitle);
    registerSelfTestChecks();
    registerSelfTestFrames();
}

}  // namespace tvx::ui
