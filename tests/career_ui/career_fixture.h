#pragma once
// The career screens on the sample game (its catalogue, models, images,
// menu pages and sounds, in memory): a menu runtime with the built-in and
// the career screens, drawing through a recording renderer, over a career
// on the sample catalogue with one stock car, its profile manager on a
// private saves folder, and a sound bank over a mixer without a device.
// Each test starts with a fresh ShopReturn, no pending race and no last
// result. Files can be hidden from the game data per test.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "audio/positional_audio.h"
#include "audio/sample_cache.h"
#include "audio/ui_sounds.h"
#include "core/vfs.h"
#include "devtools/context.h"
#include "game/career.h"
#include "memory_archive.h"
#include "race/race_setup.h"
#include "recording_renderer.h"
#include "save/best_times.h"
#include "save/profile_manager.h"
#include "save/settings_blob.h"
#include "temp_dir.h"
#include "ui/menu_system.h"

namespace tvx::career_ui::test {

class CareerScreenTest : public ::testing::Test {
protected:
    CareerScreenTest();
    ~CareerScreenTest() override;

    // A fresh career (generator, one stock car) and fresh menus, not started.
    void rebuild();
    // Starts the menus (title video skipped) and gives them the renderer.
    void start();
    void frame(double dt = 1.0 / 60.0) { menus->frame(dt, width, height); }
    void frames(int count, double dt = 1.0 / 60.0);
    void go(std::int32_t screen);
    void key(SDL_Scancode scancode, bool down);
    // Key down, one frame, key up.
    void tap(SDL_Scancode scancode);
    void mouseButton(bool down);
    void moveMouse(float dx);
    // The middle of the current screen's first region with that pick key
    // (top byte); the test fails when there is none.
    ui::CanvasPoint centreOf(std::uint32_t topByte) const;
    void pointAt(std::uint32_t topByte);
    // Points there, presses and releases the left button, one frame.
    void clickOn(std::uint32_t topByte);
    bool printedText(const std::string& text) const;
    // Sprites of the last frame drawn with that image (any spelling).
    std::vector<render::Sprite> spritesOf(const std::string& image) const;
    bool drawn(const std::string& image) const { return !spritesOf(image).empty(); }
    // Hides a file of the game data (it stays listed but cannot be read).
    void hide(const std::string& path) { overlay->add(path, {}); }

    game::OwnedCar& car() { return career->state.cars.at(0); }
    // A self-test run's context over these menus (back end "opengl"),
    // drawing through frame(), its output below `outputDir`; `framesDrawn`
    // counts the frames it draws.
    devtools::Context selfTestContext(const std::filesystem::path& outputDir);
    int framesDrawn = 0;

    tvx::test::MemoryArchive* overlay = nullptr;
    core::Vfs vfs;
    save::SettingsBlob record;
    audio::Mixer mixer{22050};
    std::unique_ptr<audio::SampleCache> samples;
    std::unique_ptr<audio::PositionalAudio> audio;
    audio::UiSounds sounds;
    tvx::test::RecordingRenderer renderer;
    tvx::test::TempDir saves;
    std::vector<save::BestTime> bestTimes;
    game::CareerRng rng;
    std::unique_ptr<game::Career> career;
    std::unique_ptr<save::ProfileManager> profiles;
    std::unique_ptr<ui::MenuSystem> menus;
    // The set-ups the menus' race requests took, in order.
    std::vector<race::RaceSetup> startedRaces;
    std::int32_t width = 800, height = 600;
    std::string error;
};

}  // namespace tvx::career_ui::test
