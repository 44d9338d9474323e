/*
 * Converts the settings to and from JSON text and keeps them in a file. The forEachSection and
 * forEachField tables pair each sectioned field with its JSON name; settingsObject walks them to
 * write and readSettings to read, while gameDir and modDirs are handled by hand in both. Reading
 * starts from the defaults and replaces just the members that are present. rememberGameDir joins a
 * load and a save to change one value.
 */
#include "core/settings.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/file_io.h"
#include "core/path_text.h"
#include "core/user_dirs.h"

namespace tvx::core {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// One table of member names per section, shared by the reader and the writer.
template <typename F>
void forEachField(RendererSettings& s, F&& f) {
    // A name here is the key in the file, so renaming one makes existing files fall back to the
    // default for it. A new field also needs a readOptional overload for its type.
    f("backend", s.backend);
    f("vsync", s.vsync);
    f("validation", s.validation);
    f("msaa", s.msaa);
    f("anisotropy", s.anisotropy);
    f("fogDistance", s.fogDistance);
    f("uiFilter", s.uiFilter);
    f("shadows", s.shadows);
    f("timeOfDay", s.timeOfDay);
}

template <typename F>
void forEachField(DisplaySettings& s, F&& f) {
    f("width", s.width);
    f("height", s.height);
    f("mode", s.mode);
    f("display", s.display);
    f("fpsLimit", s.fpsLimit);
    f("simHz", s.simHz);
    f("hudLayout", s.hudLayout);
    f("pauseOnFocusLoss", s.pauseOnFocusLoss);
}

template <typename F>
void forEachField(AudioSettings& s, F&& f) {
    f("master", s.master);
    f("music", s.music);
    f("sfx", s.sfx);
    f("voice", s.voice);
    f("device", s.device);
}

template <typename F>
void forEachField(InputSettings& s, F&& f) {
    f("steeringDeadzone", s.steeringDeadzone);
    f("pedalDeadzone", s.pedalDeadzone);
    f("steeringSensitivity", s.steeringSensitivity);
    f("bindingsFile", s.bindingsFile);
    f("confineMouse", s.confineMouse);
}

template <typename F>
void forEachSection(Settings& s, F&& f) {
    f("renderer", s.renderer);
    f("display", s.display);
    f("audio", s.audio);
    f("input", s.input);
}

// The value is widened exactly, so 0.8f is written as 0.800000011920929 and reads back as the same
// float.
json toJsonValue(float value) { return static_cast<double>(value); }
template <typename T>
json toJsonValue(const T& value) { return value; }

// Takes a copy because the tables want a mutable reference, which the reader needs and a const
// argument could not give.
json settingsObject(Settings settings) {
    json root = json::object();
    forEachSection(settings, [&](const char* section, auto& fields) {
        json& out = root[section] = json::object();
        forEachField(fields, [&](const char* name, const auto& field) { out[name] = toJsonValue(field); });
    });
    root["gameDir"] = settings.gameDir;
    root["modDirs"] = settings.modDirs;
    return root;
}

// With replace, bad bytes become replacement characters and a text always results; with strict,
// which saving uses, they throw, so an altered path never gets into the file.
std::string dumpSettings(const Settings& settings, json::error_handler_t onBadUtf8) {
    return settingsObject(settings).dump(2, ' ', false, onBadUtf8);
}

// A value that is not an object counts as having no members, so the text "[]" or a section holding
// a number yields defaults, not an error.
const json* member(const json& value, const char* name) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(name);
    return it == value.end() ? nullptr : &*it;
}

void readSettings(const json& root, Settings& settings) {
    forEachSection(settings, [&](const char* section, auto& fields) {
        const json* object = member(root, section);
        if (!object) return;
        forEachField(fields, [&](const char* name, auto& field) { readOptional(*object, name, field); });
    });
    readOptional(root, "gameDir", settings.gameDir);
    // The stored list replaces the whole vector; it is not appended to it.
    if (const json* list = member(root, "modDirs")) settings.modDirs = list->get<std::vector<std::string>>();
}

}  // namespace

void readOptional(const json& value, const char* name, bool& field) {
    if (const json* m = member(value, name)) field = m->get<bool>();
}

void readOptional(const json& value, const char* name, std::string& field) {
    if (const json* m = member(value, name)) field = m->get<std::string>();
}

// A real saturates but an integer wraps: 59.9 gives 59, 1e12 gives 2147483647, and the integer
// 4294967297 gives 1.
void readOptional(const json& value, const char* name, std::int32_t& field) {
    const json* m = member(value, name);
    if (!m) return;
    if (m->is_boolean()) {
        field = m->get<bool>() ? 1 : 0;
    } else if (m->is_number_float()) {
        // truncated toward zero; reals beyond the 32-bit range saturate
        const double real = std::trunc(m->get<double>());
        field = static_cast<std::int32_t>(std::clamp(real, double(INT32_MIN), double(INT32_MAX)));
    } else {
        field = static_cast<std::int32_t>(m->get<std::int64_t>());  // the low 32 bits
    }
}

void readOptional(const json& value, const char* name, float& field) {
    const json* m = member(value, name);
    if (!m) return;
    if (m->is_boolean()) {
        field = m->get<bool>() ? 1.0f : 0.0f;
    } else {
        // Clamped while still a double, since converting a value outside the float range is
        // undefined; 1e300 becomes FLT_MAX.
        field = static_cast<float>(std::clamp(m->get<double>(), double(-FLT_MAX), double(FLT_MAX)));
    }
}

fs::path defaultSettingsPath() { return configDir() / "settings.json"; }

std::string settingsToJson(const Settings& settings) {
    return dumpSettings(settings, json::error_handler_t::replace);
}

bool settingsFromJson(std::string_view text, Settings& settings, std::string& error) {
    // Members absent from the text must end up as defaults, not as whatever the caller had in the
    // object.
    settings = Settings{};
    try {
        readSettings(json::parse(text), settings);
        return true;
    } catch (const std::exception& e) {
        // A type error can come after earlier sections were already filled in, so the half-read
        // state is dropped.
        settings = Settings{};
        error = e.what();
        return false;
    }
}

bool loadSettingsJson(const fs::path& file, Settings& settings, std::string& error) {
    std::string text, reason;
    switch (readWholeFile(file, text, reason)) {
        case ReadStatus::Missing:
            settings = Settings{};
            return true;
        case ReadStatus::Failed:
            settings = Settings{};
            error = pathToUtf8(file) + ": " + reason;
            return false;
        case ReadStatus::Ok:
            break;
    }
    if (settingsFromJson(text, settings, reason)) return true;
    error = pathToUtf8(file) + ": " + reason;
    return false;
}

bool saveSettingsJson(const fs::path& file, const Settings& settings, std::string& error) {
    std::error_code ec;
    // The error code form keeps a failure here from throwing; the result returned is that of the
    // write below.
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    std::string text;
    try {
        // The text is complete before the file is touched, so a string that is not valid UTF-8
        // leaves the old file alone.
        text = dumpSettings(settings, json::error_handler_t::strict) + "\n";
    } catch (const std::exception& e) {
        error = "cannot write " + pathToUtf8(file) + ": " + e.what();
        return false;
    }
    return writeFileAtomic(file, text, error);
}

bool rememberGameDir(const std::filesystem::path& settingsFile, const std::filesystem::path& folder,
                     std::string& error) {
    // A missing file loads as defaults, so the first remembered folder creates a file with every
    // setting in it.
    Settings stored;
    if (!loadSettingsJson(settingsFile, stored, error)) {
        // Writing the defaults back would lose every other setting of the
        // player over one bad character: the file stays as it is.
        error += " (the file was left as it is)";
        return false;
    }
    stored.gameDir = pathToUtf8(folder);
    return saveSettingsJson(settingsFile, stored, error);
}

}  // namespace tvx::core
