#pragma once
// The menus' self-test operations: driving the menus as a player would
// (screens, cursor, clicks, typed keys, the title video), checking what they
// show, played and wrote (screen, printed texts, the retail settings record,
// settings.json, profiles, missing screens, sound events), and treating
// frames as pictures (the loading screen, references on disk). They work on
// the menu system the self-test run lends to the context and draw the
// frames they need themselves.

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "devtools/context.h"

namespace tvx::core {
struct Image;
}

namespace tvx::ui {

class MenuSystem;

// Registers the operations "ui_goto", "ui_move", "ui_click",
// "ui_key", "ui_title", "ui_expect_screen", "ui_text_contains",
// "ui_expect_option", "ui_expect_setting", "ui_expect_profiles",
// "ui_expect_no_missing_screens", "audio_events", "ui_loading" and
// "ui_compare_reference"; and for long runs "ui_release_images", which gives
// back the menu images the cache holds (they load again when next drawn).
void registerSelfTestOps();

// Draws `count` application frames and reads the last one back; "ui ops
// need a renderer" without a renderer.
devtools::StepResult stepFrames(devtools::Context& context, std::int32_t count);
// One key stroke of a DirectInput code (with left shift when asked): down
// for one frame, then a frame with it up. The keys are released whatever
// the frames do.
devtools::StepResult tapKey(devtools::Context& context, MenuSystem& menus, int code, bool shift);
// The step's "screen": a number as it is, a text by the screen table's
// names or as a decimal or "0x" number; none for a text that is neither.
std::optional<std::int32_t> screenArg(const nlohmann::json& step);

// The menu system the run lends, or none.
MenuSystem* menusOf(const devtools::Context& context);

// The image scaled to width x height by nearest neighbour (the pixel of
// column j and row i is the image's of column j*W/width and row i*H/height),
// RGBA8 with alpha copied; empty for an empty size or image.
std::vector<std::uint8_t> resampleNearest(const core::Image& image, std::int32_t width, std::int32_t height);

// The checks and the frame operations, registered with the driving ones.
void registerSelfTestChecks();
void registerSelfTestFrames();

}  // namespace tvx::ui
