#pragma once
// The launcher's 29 numbered fields over the program's settings.json record,
// the retail settings record and the game folder: keys, labels, the choices
// of every field, the shown values, setting and stepping a field, and the
// save of all three settings files after every change. The launcher window,
// the in-game display pages and the launcher's self-test operations edit
// the settings through it. Main thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_check.h"
#include "core/settings.h"
#include "save/settings_blob.h"

namespace tvx::launcher {

inline constexpr int kFieldCount = 29;
inline constexpr int kLastValueField = 21;

enum Field : int {
    kGameDir = 0,
    kRenderer = 1,
    kResolution = 2,
    kWindowMode = 3,
    kVsync = 4,
    kFpsLimit = 5,
    kAnisotropy = 6,
    kMsaa = 7,
    kTextureDetail = 8,
    kFogDistance = 9,
    kUiFilter = 10,
    kHudLayout = 11,
    kShadows = 12,
    kTimeOfDay = 13,
    kPauseOnFocusLoss = 14,
    kConfineMouse = 15,
    kMasterVolume = 16,
    kMusicVolume = 17,
    kEffectsVolume = 18,
    kVoiceVolume = 19,
    kAudioDevice = 20,
    kController = 21,
    kBrowse = 22,
    kImportCd = 23,
    kConfigureControls = 24,
    kImportSaves = 25,
    kOpenSaves = 26,
    kLaunch = 27,
    kQuit = 28,
};

// Retail settings entries the launcher edits.
inline constexpr std::size_t kControllerEntry = 2;
inline constexpr std::size_t kTextureDetailEntry = 8;

struct Choice {
    std::string value;  // stored and compared
    std::string label;  // shown
    bool operator==(const Choice&) const = default;
};

struct Resolution {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const Resolution&) const = default;
};

struct ModelPaths {
    std::filesystem::path settingsFile;  // empty: settings.json is never written
    std::filesystem::path savesDir;      // SETTINGS.CFG lives here
    std::filesystem::path inputFile;
};

class Model {
public:
    // The in-game form: edits `settings` and `blob`, which the caller owns,
    // and reads no file.
    Model(core::Settings* settings, ModelPaths paths, save::SettingsBlob* blob);
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    std::string valueText(int field) const;
    // The label of the choice whose value is the value text, else the value text.
    std::string displayText(int field) const;
    // Sets the field to a choice matched by value exactly or by label without
    // regard to ASCII case, then saves; false when nothing matched.
    bool setFromText(int field, std::string_view text);
    // The next (direction >= 0) or previous choice, both ends wrapping; the
    // first choice when the value is none of them.
    bool cycle(int field, int direction);
    void setGpuInfo(const std::string& backend, const std::string& device, float maxAnisotropy);
    std::string gpuLine() const;
    // The display's modes (the built-in list when empty) plus the current
    // resolution, sorted, without duplicates.
    void displayModeList(std::vector<Resolution> modes);

    // The folder becomes the game folder and is checked; a usable one is
    // stored in the settings and everything is saved. False when unusable.
    bool setGameDir(const std::filesystem::path& folder);
    // One line on the last folder check.
    std::string gameDataLine() const;

    core::Settings* settings;
    std::filesystem::path settingsFile;
    std::filesystem::path savesDir;
    std::filesystem::path inputFile;
    save::SettingsBlob ownBlob;
    save::SettingsBlob* blob;
    std::optional<std::filesystem::path> gameDir;
    core::GameFolderCheck folderCheck;
    std::string gpuBackend;
    std::string gpuDevice;
    std::string gpuRequested;
    float maxAnisotropy = 16.0f;
    std::vector<Resolution> resolutions;
    std::vector<std::string> audioDevices;
    std::vector<std::string> controllerNames;
    bool inputDirty = false;
    std::string lastError;
    // Why settings.json could not be read when the model was built; while it
    // is set a save leaves that file alone (writing it would replace every
    // setting of the player with the defaults).
    std::string settingsReadError;

private:
    friend std::unique_ptr<Model> loadLauncherModel(core::Settings*, ModelPaths,
                                                    const std::optional<std::filesystem::path>&);
    Model(core::Settings* settings, ModelPaths paths);
    // The change just made is saved; a failure is logged and kept in lastError.
    void saveAfterChange();
};

std::string_view launcherFieldKey(int field);
std::optional<int> launcherFieldIndex(std::string_view key);
inline bool isActionField(int field) { return field > kLastValueField; }
std::string fieldLabel(int field);
std::vector<Choice> fieldChoices(const Model& model, int field);
// "{n}x" for n of 2 and more, else the fallback.
std::string multiplierLabel(int n, std::string_view fallback);

// The launcher's model: reads SETTINGS.CFG (written with the defaults when
// missing) and settles the game folder: the settings' own (checked and, when
// usable, saved at once), else the caller's (checked, nothing saved), else
// none.
std::unique_ptr<Model> loadLauncherModel(core::Settings* settings, ModelPaths paths,
                                         const std::optional<std::filesystem::path>& foundGameDir);
// Writes settings.json, SETTINGS.CFG and, while the controller changed,
// input.json, in that order; false with the reason at the first failure.
bool saveLauncherSettings(Model& model, std::string& error);
// Copies the retail save files of an old installation (the folder itself, or
// the install folder inside it or inside its Wine drive) into the saves
// folder, never over a file there; the message to show. It begins with
// "No " when there was nothing to copy and with "Cannot " when a file could
// not be copied (the launcher shows both as errors).
std::string importOriginalSaves(Model& model, const std::filesystem::path& folder);

}  // namespace tvx::launcher
