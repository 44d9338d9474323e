/*
 * Brings the game up, hands the settings on to sound and input, and writes the records at
 * shutdown. init() loads the game data first, because the career is built from it, then the
 * profiles, sound, records and input; the menus come last, as they are given pointers to all of
 * these. Failed game data or menus stop the start, while other failures are logged and passed
 * over. A record or input file that exists but cannot be read sets a lock flag while loading, and
 * the later steps that would write it go by that flag.
 */
#include "app/game_app.h"

#include <ctime>
#include <system_error>

#include "audio/positional_audio.h"
#include "audio/sample_cache.h"
#include "audio/ui_sounds.h"
#include "core/game_dir.h"
#include "core/log.h"
#include "core/path_text.h"
#include "core/settings.h"
#include "core/user_dirs.h"
#include "game/text_helpers.h"
#include "input/input_config.h"
#include "net_ui/mp_state.h"
#include "race/race_mode.h"
#include "save/profile_manager.h"
#include "ui/builtin_screens.h"
#include "ui/menu_system.h"

namespace tvx::app {
namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kMixerRate = 22050;

// Entries of the retail settings record that the sound levels come from.
constexpr std::size_t kEffectsOn = 13, kEffectsLevel = 14, kMusicOn = 15, kMusicLevel = 16, kAmbienceDucked = 46;

// The kinds that assignJoystickBindings() ties to a device; bindings of other kinds keep their
// device field as it is.
bool isJoystickKind(input::BindingKind kind) {
    return kind == input::BindingKind::Joy || kind == input::BindingKind::JoyAxis ||
           kind == input::BindingKind::JoyHat;
}

// Seconds since the epoch cut to 32 bits, so two starts within the same second get the same seed.
std::uint32_t calendarSeed() { return static_cast<std::uint32_t>(std::time(nullptr)); }

bool fileExists(const fs::path& file) {
    std::error_code ec;
    // An error counts as existing: a file that cannot be examined, say for lack of rights, gets
    // the warning in init() instead of passing for a first start.
    return fs::exists(file, ec) || ec;
}

// The collected lines of the sound bank's loader, without the last line break.
std::string withoutFinalBreak(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // All trailing breaks are gone by now, not just one: two at the end go together, while those
    // between lines stay.
    return text;
}

}  // namespace

// The values follow the declaration order of AppPaths; the empty last one leaves the audio driver
// to the platform.
AppPaths makeAppPaths(const core::Settings& settings, const fs::path& settingsFile, const fs::path& gameDir) {
    return {gameDir, settingsFile, core::saveDir(), input::inputConfigPath(settings), {}};
}

// Stores the addresses of the game files and the settings, so both must outlive the application.
GameApp::GameApp(core::Vfs& gameFiles, core::Settings& settings, AppPaths paths)
    : gameFiles_(&gameFiles),
      settings_(&settings),
      paths_(std::move(paths)),
      mixer_(kMixerRate),
      input_(input::InputConfig{}, input::InputTuning{}) {
    // The record holds usable defaults until loadRecords() reads the file.
    save::defaultSettings(settingsBlob_);
}

GameApp::~GameApp() {
    // A running race holds pointers into the menus' sprite cache and the
    // sound bank: it ends before either goes.
    race_.reset();
    // The menus hold raw pointers to the sounds and other members, and callbacks into this object,
    // so they go while those still exist.
    menus_.reset();
    uiSounds_.reset();
    audioDevice_.close();  // the audio thread stops pulling from the mixer
    // The other members go in reverse order of declaration.
}

bool GameApp::init(std::string& error) {
    std::error_code ignored;  // a folder that cannot be made shows in the reads and writes below
    fs::create_directories(paths_.saveDir, ignored);
    careerRng_ = game::CareerRng{calendarSeed(), 0};

    std::string reason;
    const std::optional<std::string> options = core::readGameOptions(paths_.gameDir, gameFiles_);
    if (!game::GameData::load(gameData_, *gameFiles_, reason, options)) {
        error = "game data: " + reason;
        return false;
    }
    career_ = std::make_unique<game::Career>(gameData_, careerRng_);
    profiles_ = std::make_unique<save::ProfileManager>(paths_.saveDir);
    // Only an existing master file that fails to open is worth a warning; a missing one is the
    // normal state before the first profile.
    if (profiles_->open(career_.get())) {
        loadCurrentProfile();
    } else if (fileExists(paths_.saveDir / "ProfileMaster.cfg")) {
        core::logWarn("ProfileMaster.cfg could not be read ({}); profile changes are not saved",
                      profiles_->lastError());
    }

    samples_ = std::make_unique<audio::SampleCache>(*gameFiles_);
    // Each sound object is built on the one before: samples, then positional audio, then the
    // interface sounds loaded through it.
    positional_ = std::make_unique<audio::PositionalAudio>(mixer_, *samples_);
    uiSounds_ = std::make_unique<audio::UiSounds>();
    std::string missingSounds;
    uiSounds_->load(*positional_, &missingSounds);
    if (!missingSounds.empty()) core::logWarn("sounds: {}", withoutFinalBreak(missingSounds));
    if (!audioDevice_.open(mixer_, settings_->audio.device, reason, paths_.audioDriver)) {
        core::logWarn("audio device: {}", reason);
    }

    // Both loads must come before buildMenus(), which reads their lock flags once to choose the
    // paths it hands over.
    loadRecords();
    loadInput();
    buildMenus();
    // Needs the record from loadRecords(), which holds the sound levels; the menus call it again
    // through applySound.
    applyAudioSettings();
    // The multiplayer screens, for the game run and the self-test run alike.
    net_ui::registerScreens();
    ui::registerBuiltinScreens();  // the other modules registered theirs before init
    return menus_->start(error);
}

// Profiles are numbered from 1 here, as --new-profile prints them.
void GameApp::loadCurrentProfile() {
    // Without a profile the career stays as it was constructed.
    if (profiles_->count() <= 0) return;
    const std::int32_t slot = profiles_->current();
    if (!profiles_->loadProfile(slot, *career_)) {
        core::logWarn("profile {} could not be loaded: {}", slot + 1, profiles_->lastError());
        return;
    }
    core::logInfo("profile {} \"{}\" loaded", slot + 1, game::stringFromCharField(career_->state.name));
}

void GameApp::loadRecords() {
    const save::LoadResult blob = settingsBlob_.load(paths_.saveDir / save::kSettingsFileName);
    if (!blob) {
        // A missing file that cannot be made (a full disk) says why here.
        core::logWarn("SETTINGS.CFG could not be read; defaults used{}",
                      blob.unreadable() ? "" : " (" + blob.error + ")");
        // Locks only a file that is there but unreadable. After a missing file the flag stays
        // false, so a new one can be written later.
        settingsBlobLocked_ = blob.unreadable();
        if (settingsBlobLocked_) core::logWarn("{}; changes to SETTINGS.CFG are not saved", blob.error);
    }
    const save::LoadResult times = save::loadHiScoreFile(bestTimes_, paths_.saveDir / save::kHiScoresFileName);
    if (!times) {
        core::logWarn("HiScores.cfg could not be read{}", times.unreadable() ? "" : " (" + times.error + ")");
        // saveHiScores() tests this flag before it writes the best times.
        bestTimesLocked_ = times.unreadable();
        if (bestTimesLocked_) core::logWarn("{}; best times are not saved", times.error);
    }
}

void GameApp::loadInput() {
    input::InputConfig config;
    std::string reason;
    if (!input::loadInputConfig(paths_.inputFile, config, reason)) {
        // A missing file loads as the defaults: this one exists and may hold
        // the player's bindings.
        core::logWarn("input: {}", reason);
        core::logWarn("changes to {} are not saved", core::pathToUtf8(paths_.inputFile));
        // Drops whatever the failed load may have filled in, so the defaults apply as a whole.
        config = input::InputConfig{};
        inputFileLocked_ = true;
    }
    // Comes after the reset above, which would discard it, and needs the game data loaded.
    config.setController(gameData_.controller);
    input_.config = std::move(config);
    input_.tuning = input::inputTuningFrom(*settings_);
    // Must precede the assignment below, which searches the list of devices.
    input_.openAllDevices();
    assignJoystickBindings();
}

void GameApp::buildMenus() {
    ui::MenuDeps deps;
    deps.vfs = gameFiles_;
    deps.coreSettings = settings_;
    deps.settingsPath = paths_.settingsFile;
    // The menus write SETTINGS.CFG into their saves folder; none keeps an
    // unreadable record from being replaced.
    deps.savesDir = settingsBlobLocked_ ? fs::path() : paths_.saveDir;
    deps.retailSettings = &settingsBlob_;
    deps.profiles = profiles_.get();
    deps.career = career_.get();
    deps.bestTimes = &bestTimes_;
    deps.sounds = uiSounds_.get();
    deps.input = &input_;
    deps.inputPath = inputFileLocked_ ? fs::path() : paths_.inputFile;
    deps.flowMode = 0;
    // The hooks capture this object, so the menus must not outlive it.
    deps.services.applySound = [this] { applyAudioSettings(); };
    deps.services.startRace = [this] { return startPendingRace(); };
    deps.services.quickRace = [this] {
        queueQuickRace();
        return true;
    };
    menus_ = std::make_unique<ui::MenuSystem>(std::move(deps));
}

void GameApp::applyAudioSettings() {
    const auto value = [this](std::size_t entry) { return settingsBlob_.entry(entry).value; };
    // The on/off entry gates the level, which counts in tenths: on with level 7 gives 0.7, and a
    // settings volume of 0.5 then makes a bus gain of 0.35. Switched off, the factor is 0 and the
    // bus is silent.
    const float effects = value(kEffectsOn) != 0 ? static_cast<float>(value(kEffectsLevel)) * 0.1f : 0.0f;
    const float music = value(kMusicOn) != 0 ? static_cast<float>(value(kMusicLevel)) * 0.1f : 0.0f;
    const core::AudioSettings& audio = settings_->audio;
    mixer_.setMasterGain(audio.master);
    mixer_.setBusGain(audio::AudioBus::Effects, audio.sfx * effects);
    // Voices have no entry of their own in the record, so switching the effects off silences them
    // too.
    mixer_.setBusGain(audio::AudioBus::Voices, effects * audio.voice);
    mixer_.setBusGain(audio::AudioBus::Music, music * audio.music);
    if (uiSounds_) uiSounds_->duckMusic(value(kAmbienceDucked) != 0);
}

void GameApp::assignJoystickBindings() {
    bool joystick = false;
    std::string guid;
    for (const input::InputDeviceInfo& device : input_.devices()) {
        if (device.isGamepad) continue;
        joystick = true;
        // The first joystick with two axes wins and ends the search. With a one-axis device listed
        // before a three-axis one, the second supplies the GUID.
        if (device.axes >= 2) {
            guid = device.guid;
            break;
        }
    }
    // With no joystick connected the bindings stay without a device, so a later call can still
    // fill them.
    if (!joystick) return;
    if (guid.empty()) guid = "none";
    for (std::vector<input::Binding>& bindings : input_.config.bindings) {
        for (input::Binding& binding : bindings) {
            // Only empty device fields are filled: a joystick named in the input file is kept, and
            // repeated calls do not move a binding.
            if (isJoystickKind(binding.kind) && binding.device.empty()) binding.device = guid;
        }
    }
}

void GameApp::saveHiScores() {
    // This test also covers profiles_, used next: init() makes it before the menus.
    if (!menus_) return;
    if (!profiles_->writeMaster()) core::logError("cannot write ProfileMaster.cfg: {}", profiles_->lastError());
    // Needs no lock test here, because buildMenus() gave the menus an empty folder when the record
    // was unreadable.
    menus_->saveSettings();
    std::string error;
    // A failed write is logged and the remaining saves still run; with the lock set, the file is
    // not touched and no error is logged.
    if (!bestTimesLocked_ && !save::writeHiScoreFile(bestTimes_, paths_.saveDir / save::kHiScoresFileName, error)) {
        core::logError("cannot write HiScores.cfg: {}", error);
    }
    menus_->saveSettingsJson();
}

}  // namespace tvx::app
