// The menus' checking operations: none draws a frame; they look at what the
// steps before them left.

#include <fmt/format.h>

#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/ui_sounds.h"
#include "core/path_text.h"
#include "core/settings.h"
#include "devtools/registry.h"
#include "game/career.h"
#include "game/text_helpers.h"
#include "save/profile_manager.h"
#include "save/settings_blob.h"
#include "save/whole_file.h"
#include "ui/menu_system.h"
#include "ui/screen_registry.h"
#include "ui/self_test_ops.h"

namespace tvx::ui {

using devtools::Context;
using devtools::StepResult;
using nlohmann::json;

namespace {

namespace fs = std::filesystem;

const StepResult kNoMenus{false, "no menu system in this run"};

// Writes one line, leaves non-ASCII text unescaped and puts a replacement character for invalid
// UTF-8, where dump's default handling would throw while a failure message is being built.
std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Compares ids, so an id without a table row can be expected too. An unknown name fails the step,
// while a step without a screen throws in screenArg.
StepResult opExpectScreen(Context& context, const json& step) {
    MenuSystem* menus = menusOf(context);
    if (!menus) return kNoMenus;
    const std::optional<std::int32_t> want = screenArg(step);
    if (!want) return {false, "unknown screen"};
    const std::int32_t current = menus->currentId;
    if (current == *want) return {true, std::string(screenName(current))};
    return {false, fmt::format("current screen 0x{:02x} ({}), expected 0x{:02x}", current, screenName(current), *want)};
}

// Searches each printed line on its own, with case respected: a text that runs over two printed
// lines is not found. An empty text matches the first line, yet fails when nothing was printed.
StepResult opTextContains(Context& context, const json& step) {
    MenuSystem* menus = menusOf(context);
    if (!menus) return kNoMenus;
    const std::string text = step.at("text").get<std::string>();
    std::string printed;
    for (const std::string& line : menus->printedTexts) {
        if (line.find(text) != std::string::npos) return {true, line};
        printed += "'" + line + "' ";
    }
    return {false, fmt::format("'{}' not printed; frame text: {}", text, printed)};
}

// The record as SETTINGS.CFG holds it now, over the menus' record for the
// bytes a short file lacks. Read only: a missing file is not written here.
bool readSavedRecord(const fs::path& file, save::SettingsBlob& record) {
    const save::ReadResult read = save::readWholeFile(file);
    if (!read.ok()) return false;
    record.assign(read.bytes);
    record.repair();
    return true;
}

StepResult opExpectOption(Context& context, const json& step) {
    MenuSystem* menus = menusOf(context);
    if (!menus) return kNoMenus;
    const auto index = step.at("index").get<std::int64_t>();
    const auto value = step.at("value").get<std::int32_t>();
    save::SettingsBlob record;
    // A copy, so that reading the file over it and repairing it leave the running menus' settings
    // alone.
    if (menus->settings()) record = *menus->settings();
    if (step.value("saved", false)) {
        const fs::path file = menus->savesDir / save::kSettingsFileName;
        if (!readSavedRecord(file, record)) return {false, "cannot read " + core::pathToUtf8(file)};
    }
    // Tested before the cast to an unsigned type, where -1 would turn into a huge index.
    if (index < 0) throw std::out_of_range(fmt::format("option index {} is not in 0..47", index));
    const std::int32_t current = record.entry(static_cast<std::size_t>(index)).value;
    if (current == value) return {true, fmt::format("option 0x{:x} = {}", index, value)};
    return {false, fmt::format("option 0x{:x} = {}, expected {}", index, current, value)};
}

// Checks the file on disk, not the settings in memory. The file is loaded into a Settings value
// and turned back into JSON, so the pointer is looked up in what settingsToJson writes, not in the
// file's raw text.
StepResult opExpectSetting(Context& context, const json& step) {
    MenuSystem* menus = menusOf(context);
    if (!menus) return kNoMenus;
    std::error_code ec;
    // The error_code overload keeps exists from throwing; a path that cannot be examined counts as
    // not written.
    if (menus->settingsPath.empty() || !fs::exists(menus->settingsPath, ec)) {
        return {false, "settings.json was not written"};
    }
    core::Settings settings;
    std::string error;
    if (!core::loadSettingsJson(menus->settingsPath, settings, error)) return {false, error};
    const json document = json::parse(core::settingsToJson(settings));
    // A JSON pointer starts with a slash and names one member per part: /a/b is member b of member
    // a. Text without the slash throws here.
    const json::json_pointer pointer(step.at("pointer").get<std::string>());
    if (!document.contains(pointer)) return {false, "no setting " + pointer.to_string()};
    const json& actual = document.at(pointer);
    const json& expected = step.at("value");
    if (actual != expected) {
        return {false, fmt::format("{} = {}, expected {}", pointer.to_string(), compact(actual), compact(expected))};
    }
    return {true, fmt::format("{} = {}", pointer.to_string(), compact(actual))};
}

// The count comes from a second manager opened on the same folder, so it does not rely on what the
// running manager remembers; the current index and the name come from the running menus. Each of
// the three is checked only if the step gives it, in the order count, current, name, and a step
// with none of them passes once profiles and career exist.
StepResult opExpectProfiles(Context& context, const json& step) {
    MenuSystem* menus = menusOf(context);
    if (!menus) return kNoMenus;
    if (!menus->profiles || !menus->career) return {false, "no profile manager"};
    save::ProfileManager disk(menus->profiles->saveDir());
    disk.open(nullptr);
    const std::int32_t current = menus->profiles->current();
    const std::string name = game::stringFromCharField(menus->career->state.name);
    if (step.contains("count") && disk.count() != step.at("count").get<std::int32_t>()) {
        return {false, fmt::format("{} profiles on disk, expected {}", disk.count(), step.at("count").get<std::int32_t>())};
    }
    if (step.contains("current") && current != step.at("current").get<std::int32_t>()) {
        return {false, fmt::format("current profile {}", current)};
    }
    if (step.contains("name") && name != step.at("name").get<std::string>()) {
        return {false, "loaded profile is '" + name + "'"};
    }
    return {true, fmt::format("{} profiles, current {} '{}'", disk.count(), current, name)};
}

StepResult opExpectNoMissingScreens(Context& context, const json&) {
    MenuSystem* menus = menusOf(context);
    if (!menus) return kNoMenus;
    if (menus->missingScreens.empty()) return {true, {}};
    std::string message = "not registered:";
    for (const std::int32_t id : menus->missingScreens) message += fmt::format(" 0x{:02x}", id);
    return {false, message};
}

// Gives one token per event in list order, the form in which steps write expect and forbid: the
// kind followed by the index, or by A for index -1. A kind that prints as x gives x5 for index 5
// and xA for -1.
std::vector<std::string> soundTokens(const audio::UiSounds& sounds) {
    std::vector<std::string> tokens;
    tokens.reserve(sounds.events.size());
    for (const audio::UiSoundEvent& event : sounds.events) {
        tokens.push_back(event.index == -1 ? fmt::format("{}A", event.kind)
                                           : fmt::format("{}{}", event.kind, event.index));
    }
    return tokens;
}

StepResult opAudioEvents(Context& context, const json& step) {
    MenuSystem* menus = menusOf(context);
    if (!menus) return kNoMenus;
    if (!menus->sounds) return {false, "no game sounds in this run"};
    const std::vector<std::string> tokens = soundTokens(*menus->sounds);
    const std::string joined = fmt::format("{}", fmt::join(tokens, " "));
    // Cleared after the tokens are copied and before the checks, so a failing step empties the
    // list too and the next step sees only later sounds.
    if (step.value("clear", false)) menus->sounds->events.clear();
    const auto expect = step.value("expect", std::vector<std::string>());
    // Exact wants the same tokens in the same order and number; with no expect it therefore
    // asserts silence.
    if (step.value("exact", false)) {
        if (tokens != expect) return {false, fmt::format("sound events [{}] != expected", joined)};
    } else {
        // Otherwise expect must appear in order, with other sounds allowed between. For sounds a b
        // c, expecting a c moves at to 1 on a and to 2 on c and passes; expecting c a reaches only
        // 1 and reports a as missing.
        std::size_t at = 0;
        for (const std::string& token : tokens) {
            if (at < expect.size() && token == expect[at]) ++at;
        }
        if (at < expect.size()) return {false, fmt::format("missing {} in sound events [{}]", expect[at], joined)};
    }
    for (const std::string& forbidden : step.value("forbid", std::vector<std::string>())) {
        for (const std::string& token : tokens) {
            if (token == forbidden) return {false, fmt::format("forbidden {} in sound events [{}]", forbidden, joined)};
        }
    }
    return {true, fmt::format("sounds [{}]", joined)};
}

}  // namespace

void registerSelfTestChecks() {
    devtools::registerOp("ui_expect_screen", opExpectScreen);
    devtools::registerOp("ui_text_contains", opTextContains);
    devtools::registerOp("ui_expect_option", opExpectOption);
    devtools::registerOp("ui_expect_setting", opExpectSetting);
    devtools::registerOp("ui_expect_profiles", opExpectProfiles);
    devtools::registerOp("ui_expect_no_missing_screens", opExpectNoMissingScreens);
    devtools::registerOp("audio_events", opAudioEvents);
}

}  // namespace tvx::ui
