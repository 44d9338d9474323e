/*
 * Presents the settings as fields with short text values and writes chosen texts back. For each
 * field one function lists the choices, one reads the current value as text and one stores a
 * choice, so the three must spell values identically. Stepping through a field finds the current
 * text in the list and sends its neighbour through the same path as a value set by text, which
 * saves to disk after each change. Most values live in the caller's settings; texture detail and
 * controller live in a settings blob, either the model's own or one passed in.
 */
#include "launcher/launcher_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/ascii.h"
#include "core/log.h"
#include "core/path_text.h"

namespace tvx::launcher {
namespace {

// Indexed by field number, so the order must follow the field enum; launcherFieldKey and
// launcherFieldIndex both read it.
constexpr std::array<std::string_view, kFieldCount> kKeys{
    "game_dir",          "renderer",       "resolution",     "window_mode",   "vsync",
    "fps_limit",         "anisotropy",     "msaa",           "texture_detail", "fog_distance",
    "ui_filter",         "hud_layout",     "shadows",        "time_of_day",   "pause_on_focus_loss",
    "confine_mouse",     "master_volume",  "music_volume",   "effects_volume", "voice_volume",
    "audio_device",      "controller",     "browse",         "import_cd",     "configure_controls",
    "import_saves",      "open_saves",     "launch",         "quit"};

// Must keep the order of the controller choices in fieldChoices: store saves the position in that
// list and valueText uses the saved number as an index here, so 2 is "gamepad" in both.
constexpr std::array<std::string_view, 4> kControllerValues{"none", "joystick", "gamepad", "wheel"};

// Float to int32, saturating (a huge stored value must not be undefined).
std::int32_t saturatedInt(double value) {
    // NaN has to be caught first, since it fails both range comparisons and would reach the cast.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    // Drops the fraction toward zero: 2.9 becomes 2.
    return static_cast<std::int32_t>(value);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) { return core::equalsNoCase(a, b); }

std::vector<Choice> pairs(std::initializer_list<std::pair<const char*, const char*>> list) {
    std::vector<Choice> out;
    for (const auto& [value, label] : list) out.push_back({value, label});
    return out;
}

// Adds the stored limit when it is not a standard one, so that cycle can find its place: 100
// appears between 75 and 120. A limit of 0 means unlimited and sorts first.
std::vector<Choice> fpsChoices(std::int32_t current) {
    std::vector<std::int32_t> numbers{0, 30, 60, 75, 120, 144, 165, 240};
    if (std::find(numbers.begin(), numbers.end(), current) == numbers.end()) numbers.push_back(current);
    std::sort(numbers.begin(), numbers.end());
    std::vector<Choice> out;
    for (const std::int32_t n : numbers) {
        out.push_back({std::to_string(n), n == 0 ? std::string("Unlimited") : fmt::format("{} fps", n)});
    }
    return out;
}

std::vector<Choice> anisotropyChoices(const Model& model) {
    std::vector<Choice> out{{"1", "Off (original)"}};
    // Limits below 1 count as 1, and the small margin absorbs float error. A maximum of 8 gives
    // 8.01 and offers 2, 4 and 8.
    const float limit = std::max(1.0f, model.maxAnisotropy) + 0.01f;
    const std::int32_t current = saturatedInt(model.settings->renderer.anisotropy);
    for (const int n : {2, 4, 8, 16}) {
        // A stored level above the GPU's limit stays in the list, so the row can still show and
        // step from it.
        if (limit >= static_cast<float>(n) || current == n) {
            out.push_back({std::to_string(n), multiplierLabel(n, "Off (original)")});
        }
    }
    return out;
}

std::vector<Choice> volumeChoices() {
    std::vector<Choice> out;
    for (int n = 0; n <= 100; n += 10) out.push_back({std::to_string(n), fmt::format("{}%", n)});
    return out;
}

std::vector<Choice> audioDeviceChoices(const Model& model) {
    std::vector<Choice> out{{"", "System default"}};
    for (const std::string& name : model.audioDevices) out.push_back({name, name});
    const std::string& device = model.settings->audio.device;
    // A device that is configured but not connected remains a choice, marked as absent, so opening
    // the launcher without it does not lose the setting.
    if (!device.empty() && std::find(model.audioDevices.begin(), model.audioDevices.end(), device) ==
                               model.audioDevices.end()) {
        out.push_back({device, device + " (absent)"});
    }
    return out;
}

std::string onOff(bool flag) { return flag ? "on" : "off"; }

// Rounds to the steps of volumeChoices so the text matches one of them: 0.75 gives 7.5, rounds to
// 8 and reads "80".
std::string volumeText(float volume) {
    const std::int32_t tens = saturatedInt(std::round(static_cast<double>(volume) * 10.0));
    // Widened first, because a saturated int32 times ten would overflow.
    return std::to_string(static_cast<std::int64_t>(tens) * 10);
}

// Points into the given settings, and is null for a field that is not a volume; store calls it
// only for the four volume fields.
float* volumeOf(core::Settings& settings, int field) {
    switch (field) {
        case kMasterVolume: return &settings.audio.master;
        case kMusicVolume: return &settings.audio.music;
        case kEffectsVolume: return &settings.audio.sfx;
        case kVoiceVolume: return &settings.audio.voice;
        default: return nullptr;
    }
}

// Reads an optional minus and then digits up to the first other character: "144" builds up as 1,
// 14, 144. Text without digits gives 0. There is no range check, so the number must fit an int32.
std::int32_t decimal(std::string_view text) {
    std::int32_t value = 0;
    bool negative = false;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

// Stores a matched choice; false for fields without a stored value.
bool store(Model& model, int field, const Choice& choice, std::size_t position) {
    core::Settings& s = *model.settings;
    const std::string& v = choice.value;
    switch (field) {
        case kRenderer: s.renderer.backend = v; return true;
        case kResolution: {
            // "1280x720" splits at position 4 into 1280 and 720. Without an "x" the whole text is
            // the width and the height becomes 0.
            const std::size_t x = v.find('x');
            s.display.width = decimal(std::string_view(v).substr(0, x));
            s.display.height = x == std::string::npos ? 0 : decimal(std::string_view(v).substr(x + 1));
            return true;
        }
        case kWindowMode: s.display.mode = v; return true;
        case kVsync: s.renderer.vsync = v == "on"; return true;
        case kFpsLimit: s.display.fpsLimit = decimal(v); return true;
        case kAnisotropy: s.renderer.anisotropy = static_cast<float>(decimal(v)); return true;
        case kMsaa: s.renderer.msaa = decimal(v); return true;
        case kTextureDetail: model.blob->entry(kTextureDetailEntry).value = v == "high" ? 1 : 0; return true;
        // std::stof throws on text that is not a number, so each fog choice must have a numeric
        // value.
        case kFogDistance: s.renderer.fogDistance = std::stof(v); return true;
        case kUiFilter: s.renderer.uiFilter = v; return true;
        case kHudLayout: s.display.hudLayout = v; return true;
        case kShadows: s.renderer.shadows = v; return true;
        case kTimeOfDay: s.renderer.timeOfDay = v; return true;
        case kPauseOnFocusLoss: s.display.pauseOnFocusLoss = v == "on"; return true;
        case kConfineMouse: s.input.confineMouse = v == "on"; return true;
        case kMasterVolume:
        case kMusicVolume:
        case kEffectsVolume:
        // The pointer is not null here because these four cases are the ones volumeOf knows. "70"
        // is stored as 0.7.
        case kVoiceVolume: *volumeOf(s, field) = static_cast<float>(decimal(v)) / 100.0f; return true;
        case kAudioDevice: s.audio.device = v; return true;
        case kController:
            // Saves the position in the choice list rather than its text, so reordering the
            // controller choices would change the meaning of saved settings.
            model.blob->entry(kControllerEntry).value = static_cast<std::int32_t>(position);
            model.inputDirty = true;
            return true;
        // Covers the game folder and the action fields; setFromText then reports failure and saves
        // nothing.
        default: return false;
    }
}

std::string pathText(const std::filesystem::path& path) { return core::pathToUtf8(path); }

}  // namespace

// An out-of-range field gives an empty key instead of reading past the table.
std::string_view launcherFieldKey(int field) {
    return field >= 0 && field < kFieldCount ? kKeys[static_cast<std::size_t>(field)] : std::string_view();
}

// Matches the whole key with exact letter case.
std::optional<int> launcherFieldIndex(std::string_view key) {
    for (int i = 0; i < kFieldCount; ++i) {
        if (kKeys[static_cast<std::size_t>(i)] == key) return i;
    }
    return std::nullopt;
}

std::string fieldLabel(int field) {
    switch (field) {
        case kGameDir: return "Game folder";
        case kRenderer: return "Renderer";
        case kResolution: return "Resolution";
        case kWindowMode: return "Window mode";
        case kVsync: return "VSync";
        case kFpsLimit: return "FPS limit";
        case kAnisotropy: return "Anisotropy";
        case kMsaa: return "Anti-aliasing";
        case kTextureDetail: return "Texture detail";
        case kFogDistance: return "Fog distance";
        case kUiFilter: return "Menu scaling";
        case kHudLayout: return "Race HUD";
        case kShadows: return "Shadows";
        case kTimeOfDay: return "Time of day";
        case kPauseOnFocusLoss: return "Pause unfocused";
        case kConfineMouse: return "Confine mouse";
        case kMasterVolume: return "Master volume";
        case kMusicVolume: return "Music";
        case kEffectsVolume: return "Sound effects";
        case kVoiceVolume: return "Voices";
        case kAudioDevice: return "Audio device";
        case kController: return "Controller";
        case kBrowse: return "Browse";
        case kImportCd: return "Import ISO/ZIP";
        case kConfigureControls: return "Configure controls";
        case kImportSaves: return "Import saves";
        case kOpenSaves: return "Open folder";
        case kLaunch: return "LAUNCH";
        case kQuit: return "QUIT";
        default: return {};
    }
}

// Factors below 2 mean the feature is off and take the caller's wording: 4 gives "4x", 1 gives the
// fallback.
std::string multiplierLabel(int n, std::string_view fallback) {
    return n >= 2 ? fmt::format("{}x", n) : std::string(fallback);
}

// The values must equal what valueText returns for the same field, character for character, or
// displayText shows the raw value and cycle loses its place. Several lists depend on the current
// settings, so they are built anew on each call. Fields without choices give an empty list.
std::vector<Choice> fieldChoices(const Model& model, int field) {
    switch (field) {
        case kRenderer: return pairs({{"auto", "Auto"}, {"opengl", "OpenGL"}, {"vulkan", "Vulkan"}});
        case kResolution: {
            std::vector<Choice> out;
            for (const Resolution& r : model.resolutions) {
                out.push_back({fmt::format("{}x{}", r.width, r.height), fmt::format("{} x {}", r.width, r.height)});
            }
            return out;
        }
        case kWindowMode:
            return pairs({{"windowed", "Windowed"}, {"fullscreen", "Fullscreen"}, {"borderless", "Borderless"}});
        case kVsync: return pairs({{"on", "On"}, {"off", "Off"}});
        case kFpsLimit: return fpsChoices(model.settings->display.fpsLimit);
        case kAnisotropy: return anisotropyChoices(model);
        case kMsaa: {
            std::vector<Choice> out;
            for (const int n : {1, 2, 4, 8}) out.push_back({std::to_string(n), multiplierLabel(n, "Off")});
            return out;
        }
        case kTextureDetail: return pairs({{"low", "Low"}, {"high", "High"}});
        case kFogDistance: return pairs({{"1", "Original"}, {"1.5", "1.5x"}, {"2", "2x"}, {"3", "3x"}});
        case kUiFilter: return pairs({{"linear", "Smooth (original)"}, {"sharp", "Sharp"}});
        case kHudLayout: return pairs({{"4:3", "4:3 (original)"}, {"wide", "Screen edges"}});
        case kShadows: return pairs({{"blob", "Blob (original)"}, {"sun", "Sun shadows"}});
        case kTimeOfDay:
            return pairs({{"day", "Day (original)"}, {"dusk", "Dusk"}, {"night", "Night"}, {"cycle", "Day/night cycle"}});
        case kPauseOnFocusLoss:
        case kConfineMouse: return pairs({{"off", "Off"}, {"on", "On"}});
        case kMasterVolume:
        case kMusicVolume:
        case kEffectsVolume:
        case kVoiceVolume: return volumeChoices();
        case kAudioDevice: return audioDeviceChoices(model);
        case kController:
            return pairs({{"none", "Keyboard only"}, {"joystick", "Joystick"}, {"gamepad", "Gamepad"},
                          {"wheel", "Wheel + pedals"}});
        default: return {};
    }
}

// Starts on the model's own blob, filled with defaults. The settings pointer is kept, not copied,
// so the settings must outlive the model.
Model::Model(core::Settings* settingsIn, ModelPaths paths)
    : settings(settingsIn),
      settingsFile(std::move(paths.settingsFile)),
      savesDir(std::move(paths.savesDir)),
      inputFile(std::move(paths.inputFile)),
      blob(&ownBlob) {
    save::defaultSettings(ownBlob);
}

// Works on the caller's blob instead, which must outlive the model too. The resolution list is
// filled with the built-in sizes at once, which reads the settings, so that pointer must not be
// null.
Model::Model(core::Settings* settingsIn, ModelPaths paths, save::SettingsBlob* blobIn)
    : Model(settingsIn, std::move(paths)) {
    blob = blobIn;
    displayModeList({});
}

std::string Model::valueText(int field) const {
    const core::Settings& s = *settings;
    switch (field) {
        case kGameDir: return gameDir ? pathText(*gameDir) : std::string();
        case kRenderer: return s.renderer.backend;
        case kResolution: return fmt::format("{}x{}", s.display.width, s.display.height);
        case kWindowMode: return s.display.mode;
        case kVsync: return onOff(s.renderer.vsync);
        case kFpsLimit: return std::to_string(s.display.fpsLimit);
        case kAnisotropy: return std::to_string(saturatedInt(s.renderer.anisotropy));
        case kMsaa: return std::to_string(s.renderer.msaa);
        case kTextureDetail: return blob->entry(kTextureDetailEntry).value != 0 ? "high" : "low";
        // Prints the shortest text that gives the same float again, so 1.5 reads "1.5" as in the
        // fog choices.
        case kFogDistance: return fmt::format("{}", s.renderer.fogDistance);
        case kUiFilter: return s.renderer.uiFilter;
        case kHudLayout: return s.display.hudLayout;
        case kShadows: return s.renderer.shadows;
        case kTimeOfDay: return s.renderer.timeOfDay;
        case kPauseOnFocusLoss: return onOff(s.display.pauseOnFocusLoss);
        case kConfineMouse: return onOff(s.input.confineMouse);
        case kMasterVolume: return volumeText(s.audio.master);
        case kMusicVolume: return volumeText(s.audio.music);
        case kEffectsVolume: return volumeText(s.audio.sfx);
        case kVoiceVolume: return volumeText(s.audio.voice);
        case kAudioDevice: return s.audio.device;
        case kController: {
            // As unsigned, a negative number becomes a huge one, so a single upper clamp handles
            // both ends: -1 and 7 both read as "wheel".
            const auto value = static_cast<std::uint32_t>(blob->entry(kControllerEntry).value);
            return std::string(kControllerValues[std::min<std::uint32_t>(value, 3)]);
        }
        default: return {};
    }
}

// A value outside the choices is shown as it is: a fog distance of 2.5 reads "2.5". The game
// folder, which has no choices, shows its path the same way.
std::string Model::displayText(int field) const {
    const std::string value = valueText(field);
    for (const Choice& choice : fieldChoices(*this, field)) {
        if (choice.value == value) return choice.label;
    }
    return value;
}

// Accepts the exact value or the label in any letter case, so "ON" sets vsync through its label
// "On". The first match wins. The result tells whether a choice was stored; a failed save
// afterwards is kept in lastError and does not turn it into false.
bool Model::setFromText(int field, std::string_view text) {
    const std::vector<Choice> choices = fieldChoices(*this, field);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const Choice& choice = choices[i];
        if (choice.value != text && !equalsIgnoringCase(choice.label, text)) continue;
        if (!store(*this, field, choice, i)) return false;
        saveAfterChange();
        return true;
    }
    return false;
}

bool Model::cycle(int field, int direction) {
    const std::vector<Choice> choices = fieldChoices(*this, field);
    if (choices.empty()) return false;
    const std::string value = valueText(field);
    const auto n = static_cast<std::int64_t>(choices.size());
    // Stays at the first choice when the current value is not in the list, whichever direction was
    // asked for.
    std::int64_t target = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        if (choices[static_cast<std::size_t>(i)].value != value) continue;
        // Adding n before the second remainder keeps the index from going negative: with 3
        // choices, stepping back from 0 gives (3 - 1) % 3 = 2, and stepping forward from 2 gives
        // 0.
        target = (n + (i + (direction < 0 ? -1 : 1)) % n) % n;
        break;
    }
    // Goes through setFromText so that a step is stored and saved exactly like a value set by
    // text.
    return setFromText(field, choices[static_cast<std::size_t>(target)].value);
}

void Model::setGpuInfo(const std::string& backend, const std::string& device, float anisotropy) {
    gpuBackend = backend;
    // Cuts the device name at its first " (", so "Card X (details)" is shown as "Card X".
    const std::size_t cut = device.find(" (");
    gpuDevice = cut == std::string::npos ? device : device.substr(0, cut);
    // Remembers the renderer setting as it was when the GPU was reported, which lets gpuLine tell
    // a failed request from a later change.
    gpuRequested = settings->renderer.backend;
    maxAnisotropy = anisotropy;
}

std::string Model::gpuLine() const {
    if (gpuBackend.empty()) return "GPU: not detected";
    std::string line = fmt::format("GPU: {} on {}", gpuDevice, gpuBackend);
    const std::string& choice = settings->renderer.backend;
    // Nothing to explain when the choice is automatic or is the backend in use.
    if (choice == "auto" || equalsIgnoringCase(choice, gpuBackend)) return line;
    // The setting has not changed since the GPU was reported, yet another backend is running:
    // asking for Vulkan and getting OpenGL adds "(Vulkan unavailable)". A setting changed since
    // then falls through to "(Vulkan on launch)", as it has not been tried yet.
    if (choice == gpuRequested) return line + fmt::format(" ({} unavailable)", displayText(kRenderer));
    return line + fmt::format(" ({} on launch)", displayText(kRenderer));
}

void Model::displayModeList(std::vector<Resolution> modes) {
    if (modes.empty()) {
        modes = {{800, 600}, {1024, 768}, {1280, 720}, {1280, 960}, {1366, 768}, {1600, 900}, {1920, 1080}};
    }
    // The configured size joins the list even if the display does not report it, so the resolution
    // row can show it and step from it.
    modes.push_back({settings->display.width, settings->display.height});
    // Sorting by width and then height puts equal sizes side by side, which std::unique needs to
    // remove the duplicates.
    std::sort(modes.begin(), modes.end(), [](const Resolution& a, const Resolution& b) {
        return a.width != b.width ? a.width < b.width : a.height < b.height;
    });
    modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
    resolutions = std::move(modes);
}

// Clearing first makes lastError describe the latest save only. When saving fails, the change
// still holds in memory.
void Model::saveAfterChange() {
    lastError.clear();
    if (!saveLauncherSettings(*this, lastError)) core::logError("launcher: settings not saved: {}", lastError);
}

bool Model::setGameDir(const std::filesystem::path& folder) {
    // The folder and its check are kept even when it is rejected, so the rows can show the path
    // and what is wrong with it. Only an accepted folder reaches the settings and the disk.
    gameDir = folder;
    folderCheck = core::checkGameFolder(folder, false);
    if (!folderCheck.ok) return false;
    settings->gameDir = pathText(folder);
    saveAfterChange();
    return true;
}

std::string Model::gameDataLine() const {
    // An error replaces the whole line, and only the first one is shown.
    if (!folderCheck.errors.empty()) return folderCheck.errors.front();
    std::string line = "Game data OK";
    constexpr std::string_view kPrefix = "resource.qrx: ";
    constexpr std::string_view kSuffix = " entries";
    for (const std::string& info : folderCheck.info) {
        // Picks the entry count out of the check's notes: "resource.qrx: 812 entries" makes the
        // line "Game data OK - resource.qrx: 812 entries".
        if (info.size() >= 14 && info.starts_with(kPrefix) && info.ends_with(kSuffix)) line += " - " + info;
    }
    const std::size_t warnings = folderCheck.warnings.size();
    if (warnings > 0) {
        // Counts all warnings but quotes just the first, so two of them read "(2 warnings: ...)".
        line += fmt::format(" ({} warning{}: {})", warnings, warnings > 1 ? "s" : "", folderCheck.warnings.front());
    }
    return line;
}

}  // namespace tvx::launcher
