#pragma once
// The built-in screens on the sample game's menu pages, sounds and title
// video (in memory): a menu runtime with registerBuiltinScreens, drawing
// through a recording renderer, with the retail settings record's defaults,
// a saves folder, the best-times table, a sound bank over a mixer without a
// device (its log and its volumes can be read), and, on request, the
// career on the sample catalogue with its profile manager and an input
// system. The hooks count their calls.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "audio/positional_audio.h"
#include "audio/sample_cache.h"
#include "audio/ui_sounds.h"
#include "game/career.h"
#include "input/input_system.h"
#include "memory_archive.h"
#include "recording_renderer.h"
#include "save/best_times.h"
#include "save/profile_manager.h"
#include "save/settings_blob.h"
#include "temp_dir.h"
#include "ui/menu_system.h"

namespace tvx::ui::test {

// The menu pages, the menu art, the sounds and the title video of the
// sample game; without the video when asked (a game folder lacking it).
struct BuiltinArt : tvx::test::MemoryGame {
    explicit BuiltinArt(bool withTitleVideo = true);
};

struct BuiltinOptions {
    bool titleVideo = true;   // the game data holds videos\title.avi
    bool career = false;      // a career, its profile manager (no profile yet)
    bool input = false;       // an input system with the default bindings
};

class BuiltinTest : public ::testing::Test {
protected:
    BuiltinTest() : BuiltinTest(BuiltinOptions{}) {}
    explicit BuiltinTest(BuiltinOptions options);
    ~BuiltinTest() override;

    // Starts the menus and gives them the renderer; without `playTitle` the
    // title video is skipped as the self-test run skips it.
    void start(bool playTitle = false);
    void frame(double dt = 1.0 / 60.0) { menus->frame(dt, 800, 600); }
    void frames(int count, double dt = 1.0 / 60.0);
    void sendKey(bool down, SDL_Scancode scancode);
    // Key down, one frame, key up.
    void tap(SDL_Scancode scancode);
    void sendMouseButton(bool down);
    // The cursor on the middle of the current screen's first region with
    // that pick key (the test fails when there is none).
    void pointAt(std::uint32_t pickKey);
    // Points there, clicks and runs one frame.
    void clickOn(std::uint32_t pickKey);
    void clickAt(std::int32_t x, std::int32_t y);
    std::vector<std::string> printed() const;
    bool printedText(const std::string& text) const;
    // The sound log since the last clearSounds.
    const std::vector<audio::UiSoundEvent>& soundLog() const { return sounds.events; }
    float ambienceVolume() const;
    // The sprites of the last frame drawn with that image (by its debug name).
    std::vector<render::Sprite> spritesOf(const std::string& image) const;

    BuiltinOptions options;
    BuiltinArt art;
    save::SettingsBlob record;
    audio::Mixer mixer{22050};
    audio::SampleCache samples{art.vfs};
    audio::PositionalAudio audio{mixer, samples};
    audio::UiSounds sounds;
    tvx::test::RecordingRenderer renderer;
    tvx::test::TempDir saves;
    std::vector<save::BestTime> bestTimes;
    game::CareerRng rng;
    std::unique_ptr<game::Career> career;
    std::unique_ptr<save::ProfileManager> profiles;
    std::unique_ptr<input::InputSystem> inputSystem;
    int quits = 0;
    int soundApplies = 0;
    std::unique_ptr<MenuSystem> menus;
    std::string error;
};

}  // namespace tvx::ui::test
