#pragma once
// The first launch without a known game folder: plain message boxes and the
// file and folder dialogs ask for an installed copy of the game or a CD
// image to import into the default import folder. A usable folder is
// remembered in settings.json.

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "core/settings.h"

namespace tvx::launcher {

struct PickerDialog {
    std::atomic<bool> done{false};  // set by the callback, last
    bool failed = false;
    std::string path;  // empty when cancelled
};

// The chosen or imported folder, checked and stored in `settings` (and in
// settingsFile when that can be done without losing the file's other
// settings); none when the player quits or no display can be opened.
std::optional<std::filesystem::path> runFirstLaunch(core::Settings& settings,
                                                    const std::filesystem::path& settingsFile);
// One modal box: 0 "Quit" (also when it cannot be shown), 1 the first text,
// 2 the second.
int showChoiceBox(const std::string& message, const char* first, const char* second);
std::optional<std::filesystem::path> waitForDialog(PickerDialog& dialog);
void onPickerDialogResult(void* userdata, const char* const* filelist, int filter);

}  // namespace tvx::launcher
