#pragma once
// The game as the main loop sees it: the game data, the career and the
// player profiles, the retail settings record, the best times, the sound,
// the input and the menus. The game run builds one over the mounted game
// files, initialises it, feeds it every SDL event, lets it draw one frame per
// pass of the loop and saves its records at shutdown. It draws through the
// renderer that the run gives to the menus' sprite cache and owns neither the
// window nor the renderer. Main thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_device.h"
#include "audio/mixer.h"
#include "game/career.h"
#include "game/game_data.h"
#include "input/input_system.h"
#include "race/race_setup.h"
#include "save/best_times.h"
#include "save/settings_blob.h"

union SDL_Event;

namespace tvx::core {
class Vfs;
struct Settings;
}  // namespace tvx::core
namespace tvx::audio {
class SampleCache;
class PositionalAudio;
class UiSounds;
}  // namespace tvx::audio
namespace tvx::save {
class ProfileManager;
}
namespace tvx::ui {
class MenuSystem;
}
namespace tvx::race {
class RaceMode;
}

namespace tvx::app {

// The folders and files of one application.
struct AppPaths {
    std::filesystem::path gameDir;
    std::filesystem::path settingsFile;  // settings.json the menus write; empty: never written
    std::filesystem::path saveDir;       // profiles, SETTINGS.CFG, HiScores.cfg, ScreenShots
    std::filesystem::path inputFile;     // input.json
    std::string audioDriver;             // SDL audio driver; empty for the platform's default
};

// The game run's paths: its settings file, the per-user save folder and the
// settings' input file.
AppPaths makeAppPaths(const core::Settings& settings, const std::filesystem::path& settingsFile,
                      const std::filesystem::path& gameDir);

class GameApp {
public:
    // Builds the members; nothing is read from disk.
    GameApp(core::Vfs& gameFiles, core::Settings& settings, AppPaths paths);
    // The menus go before everything their construction record points to,
    // and the audio device is closed before the mixer goes.
    ~GameApp();
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    // Loads and builds everything; false only when the game data cannot be
    // loaded ("game data: <reason>") or the menus cannot start. Every other
    // failure is logged and leaves the game playable.
    bool init(std::string& error);

    // Every SDL event: the input system, focus and pause (a focus loss
    // pauses with the setting on, except in a network game), then the
    // running race (unless the options are open over it) or the menus.
    void handleEvent(const SDL_Event& event);
    // One frame of the window's size in pixels: the running race or the
    // menus; nothing while paused.
    void frame(double dt, std::int32_t width, std::int32_t height);
    // After a settings change: the mouse confinement and the running race's
    // view settings.
    void applySettings();
    // The retail record's sound levels and the settings' volumes to the mixer.
    void applyAudioSettings();
    // Joystick bindings without a device get the first joystick with two
    // axes ("none" while only smaller joysticks are connected).
    void assignJoystickBindings();
    // The shutdown save: ProfileMaster.cfg, SETTINGS.CFG, HiScores.cfg and
    // settings.json; nothing before a successful init. A record file that
    // could not be read at start is not written.
    void saveHiScores();
    // The race hook of the menus: the pending race set-up becomes the
    // running race (an earlier one goes); false without a set-up or when
    // the race cannot be made ("race: <reason>" logged).
    bool startPendingRace();
    // One tick of the input system for the menus: a rise of the ScreenShot
    // action across 0.5 asks for a screenshot, and the menus see the tick's
    // accept and back presses. Nothing while paused, nor during a race
    // outside the in-game menu (the race samples the input itself).
    void tickInput();
    // The quick-race hook of the menus: a quick race as the pending set-up.
    void queueQuickRace();
    // The last presented frame as the next free ScreenShots/shotNNNN.png.
    void takeScreenshot();

    ui::MenuSystem* menus() { return menus_.get(); }
    input::InputSystem& input() { return input_; }
    audio::Mixer& mixer() { return mixer_; }
    audio::AudioDevice& audioDevice() { return audioDevice_; }
    save::SettingsBlob& settingsBlob() { return settingsBlob_; }
    std::vector<save::BestTime>& bestTimes() { return bestTimes_; }
    game::Career* career() { return career_.get(); }
    save::ProfileManager* profiles() { return profiles_.get(); }
    const AppPaths& paths() const { return paths_; }
    race::RaceMode* race() { return race_.get(); }
    bool raceRunning() const { return race_ != nullptr; }
    // Ends a running race (its result stays recorded).
    void endRace();
    bool paused() const { return paused_; }
    bool hasFocus() const { return hasFocus_; }
    void requestScreenshot() { screenshotRequested_ = true; }

private:
    void loadCurrentProfile();
    void loadRecords();
    void loadInput();
    void buildMenus();
    void handleFocus(const SDL_Event& event, bool gained);
    // A focus loss pauses with the setting on, outside a network game.
    bool pauseWanted() const;
    void setPaused(bool pause);
    void raceFrame(double dt, std::int32_t width, std::int32_t height);
    race::RaceServices raceServices();

    core::Vfs* gameFiles_;
    core::Settings* settings_;
    AppPaths paths_;
    save::SettingsBlob settingsBlob_;
    std::vector<save::BestTime> bestTimes_;
    game::GameData gameData_;
    game::CareerRng careerRng_;
    std::unique_ptr<game::Career> career_;
    std::unique_ptr<save::ProfileManager> profiles_;
    audio::Mixer mixer_;
    audio::AudioDevice audioDevice_;
    std::unique_ptr<audio::SampleCache> samples_;
    std::unique_ptr<audio::PositionalAudio> positional_;
    std::unique_ptr<audio::UiSounds> uiSounds_;
    input::InputSystem input_;
    std::unique_ptr<ui::MenuSystem> menus_;
    std::unique_ptr<race::RaceMode> race_;  // the running race; none between races
    std::int32_t width_ = 800, height_ = 600;
    bool screenshotRequested_ = false;
    bool paused_ = false;
    bool hasFocus_ = true;
    std::uint32_t focusWindowId_ = 0;
    // Files that exist but could not be read at start: never written over.
    bool settingsBlobLocked_ = false;
    bool bestTimesLocked_ = false;
    bool inputFileLocked_ = false;
};

}  // namespace tvx::app
