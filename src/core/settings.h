#pragma once
// The program's own configuration and its file settings.json.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tvx::core {

struct RendererSettings {
    std::string backend = "auto";  // "auto", "opengl" or "vulkan"
    bool vsync = true;
    bool validation = false;
    std::int32_t msaa = 1;
    float anisotropy = 1.0f;
    float fogDistance = 1.0f;
    std::string uiFilter = "linear";
    std::string shadows = "blob";
    std::string timeOfDay = "day";
    bool operator==(const RendererSettings&) const = default;
};

struct DisplaySettings {
    std::int32_t width = 1024;
    std::int32_t height = 768;
    std::string mode = "windowed";  // "windowed", "fullscreen" or "borderless"
    std::int32_t display = 0;
    std::int32_t fpsLimit = 0;      // 0: no limit
    std::int32_t simHz = 60;
    std::string hudLayout = "4:3";
    bool pauseOnFocusLoss = false;
    bool operator==(const DisplaySettings&) const = default;
};

struct AudioSettings {
    float master = 1.0f;
    float music = 0.8f;
    float sfx = 1.0f;
    float voice = 1.0f;
    std::string device;  // empty: the default device
    bool operator==(const AudioSettings&) const = default;
};

struct InputSettings {
    float steeringDeadzone = 0.05f;
    float pedalDeadzone = 0.02f;
    float steeringSensitivity = 1.0f;
    std::string bindingsFile;  // empty: input.json in the config folder
    bool confineMouse = false;
    bool operator==(const InputSettings&) const = default;
};

struct Settings {
    RendererSettings renderer;
    DisplaySettings display;
    AudioSettings audio;
    InputSettings input;
    std::string gameDir;               // UTF-8; empty when none is remembered
    std::vector<std::string> modDirs;  // mounted before the game data, in order
    bool operator==(const Settings&) const = default;
};

std::filesystem::path defaultSettingsPath();

// The file's text without the final line feed: every field, members in byte
// order, two blanks of indentation.
std::string settingsToJson(const Settings& settings);

// Reads a JSON text; on failure `settings` holds the defaults and `error` the
// JSON library's message.
bool settingsFromJson(std::string_view text, Settings& settings, std::string& error);

// A missing file gives the defaults and true. A file that cannot be read or
// parsed gives the defaults, false and "<path>: <reason>".
bool loadSettingsJson(const std::filesystem::path& file, Settings& settings, std::string& error);

// Writes the whole file safely (see writeFileAtomic); the old file stays on
// any failure.
bool saveSettingsJson(const std::filesystem::path& file, const Settings& settings, std::string& error);

// Stores `folder` as the settings file's game folder, keeping every other
// setting. A settings file that exists but cannot be read or parsed is left as
// it is: false with the reason, as for a failed write.
bool rememberGameDir(const std::filesystem::path& settingsFile, const std::filesystem::path& folder,
                     std::string& error);

// Stores the member `name` of the object `value` into `field`, converted as
// the JSON library converts; leaves `field` alone when there is no such member.
// Throws the JSON library's type error for a member of the wrong type.
void readOptional(const nlohmann::json& value, const char* name, bool& field);
void readOptional(const nlohmann::json& value, const char* name, std::string& field);
void readOptional(const nlohmann::json& value, const char* name, std::int32_t& field);
void readOptional(const nlohmann::json& value, const char* name, float& field);

}  // namespace tvx::core
