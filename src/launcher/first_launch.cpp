/*
 * Asks in a loop until a folder passes the game check or the player quits. One choice opens a
 * folder dialog; the other opens an image dialog, asks for confirmation and runs the import, and
 * both end in the same folder check. A cancelled dialog, a failed import or a refused folder only
 * changes the text of the next box. Dialog answers may arrive on another thread, so they pass
 * through a PickerDialog that the callback fills and waitForDialog polls.
 */
#include "launcher/first_launch.h"

#include <SDL3/SDL.h>

#include "core/game_check.h"
#include "core/log.h"
#include "core/path_text.h"
#include "launcher/dialogs.h"
#include "launcher/game_import.h"
#include "platform/display.h"

namespace tvx::launcher {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTitle = "Torvex: Velmorine";
constexpr const char* kIntro =
    "The original Torvex: Velmorine game files were not found.\n\nThis program needs your own copy of the game. "
    "Choose the folder\nwhere it is installed (the one containing resource.qrx), e.g. in Wine:\ndrive_c/Program "
    "Files (x86)/Pellimar/Orrinworks/Torvex Velmorine\n\nNo installation? Import your CD image (.iso, or the .zip "
    "holding it)\nand the game files are set up in ";
// Both letter cases are listed because a filter may match case exactly; the import itself ignores
// the case of the extension.
constexpr SDL_DialogFileFilter kImageFilter{"CD image (.iso, .zip)", "iso;zip;ISO;ZIP"};

std::optional<fs::path> askDialog(DialogKind kind, SDL_Folder startFolder) {
    // Lives on this stack while the callback holds its address, so the function must not return
    // before waitForDialog has seen the answer.
    PickerDialog dialog;
    DialogRequest request;
    request.kind = kind;
    request.callback = &onPickerDialogResult;
    request.userdata = &dialog;
    if (kind == DialogKind::OpenFile) {
        request.filters = &kImageFilter;
        request.filterCount = 1;
    }
    request.defaultLocation = SDL_GetUserFolder(startFolder);
    dialogSeam().showDialog(request);
    return waitForDialog(dialog);
}

}  // namespace

void onPickerDialogResult(void* userdata, const char* const* filelist, int) {
    auto* dialog = static_cast<PickerDialog*>(userdata);
    // A null list is a failure, a list whose first entry is null is a cancel, and otherwise the
    // first path is copied out. SDL keeps errors per thread, so the text is fetched here and not
    // by the waiting thread.
    if (filelist == nullptr) {
        dialog->failed = true;
        core::logWarn("first launch: file dialog failed: {}", SDL_GetError());
    } else if (filelist[0] != nullptr) {
        dialog->path = filelist[0];
    }
    // The release store pairs with the acquire load in waitForDialog, making `failed` and `path`
    // visible there. Nothing may touch the dialog after it, since the waiter may already have
    // destroyed it.
    dialog->done.store(true, std::memory_order_release);
}

std::optional<fs::path> waitForDialog(PickerDialog& dialog) {
    while (!dialog.done.load(std::memory_order_acquire)) {
        // Some platforms deliver the dialog's answer only while events are being pumped; the short
        // sleep keeps the wait from using a whole core.
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    if (dialog.failed || dialog.path.empty()) return std::nullopt;
    return core::pathFromUtf8(dialog.path);
}

int showChoiceBox(const std::string& message, const char* first, const char* second) {
    SDL_MessageBoxButtonData buttons[3];
    int count = 0;
    // Callers get the button's id, not its position, so leaving out the second button does not
    // change what 0 and 1 mean.
    buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Quit"};
    if (second != nullptr) buttons[count++] = {0, 2, second};
    buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, first};
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = nullptr;
    box.title = kTitle;
    box.message = message.c_str();
    box.numbuttons = count;
    box.buttons = buttons;
    box.colorScheme = nullptr;
    int id = 0;
    if (!dialogSeam().showMessageBox(box, id)) {
        core::logWarn("first launch: cannot show message box: {}", SDL_GetError());
        // Counts as "Quit", so a system that cannot show boxes leaves the loop in runFirstLaunch
        // instead of repeating it.
        return 0;
    }
    return id;
}

std::optional<fs::path> runFirstLaunch(core::Settings& settings, const fs::path& settingsFile) {
    std::string error;
    if (!platform::init(error)) {
        core::logWarn("first launch: no display for the folder picker ({})", error);
        return std::nullopt;
    }
    const fs::path importDir = defaultImportDir();
    const std::string intro = kIntro + core::pathToUtf8(importDir) + ".";
    std::string message = intro;
    while (true) {
        const int answer = showChoiceBox(message, "Choose folder\xE2\x80\xA6", "Import CD image\xE2\x80\xA6");
        if (answer == 0) return std::nullopt;
        fs::path folder;
        if (answer == 2) {
            const std::optional<fs::path> image = askDialog(DialogKind::OpenFile, SDL_FOLDER_DOWNLOADS);
            if (!image) {
                // Back to the plain introduction, so an error from an earlier round is not shown
                // again.
                message = intro;
                continue;
            }
            const std::string confirm = "Importing the game files from\n" + core::pathToUtf8(*image) + "\ninto " +
                                        core::pathToUtf8(importDir) +
                                        "\n\nThis takes a few seconds; the window closes when it is done.";
            // "Quit" here ends the first launch; it does not lead back to the first box.
            if (showChoiceBox(confirm, "Import", nullptr) != 1) return std::nullopt;
            core::logInfo("first launch: importing {} into {}", core::pathToUtf8(*image), core::pathToUtf8(importDir));
            // Blocks until the import ends and passes an empty progress callback, so the
            // confirmation box is the only notice the player gets from here.
            const ImportResult result = importGame(*image, importDir, {});
            if (!result.ok) {
                message = "The import failed:\n\n" + result.message +
                          "\n\nChoose another image or the installed game folder.";
                continue;
            }
            folder = importDir;
        } else {
            const std::optional<fs::path> chosen = askDialog(DialogKind::OpenFolder, SDL_FOLDER_HOME);
            if (!chosen) {
                message = intro;
                continue;
            }
            folder = *chosen;
        }
        const core::GameFolderCheck check = core::checkGameFolder(folder, false);
        if (!check.ok) {
            message = "The selected folder is not a usable Torvex installation:\n\n" + core::pathToUtf8(folder) + "\n\n" +
                      core::formatGameFolderCheck(check) + "\nChoose the folder that contains resource.qrx.";
            continue;
        }
        // Set before saving: when the save fails, this run still has its folder and only the
        // remembering is lost.
        settings.gameDir = core::pathToUtf8(folder);
        // Only the game folder is written: the record in hand holds this
        // run's command-line overrides, or the defaults after a failed read.
        if (core::rememberGameDir(settingsFile, folder, error)) {
            core::logInfo("first launch: game dir {} saved to {}", core::pathToUtf8(folder), core::pathToUtf8(settingsFile));
        } else {
            core::logWarn("first launch: game folder not remembered: {}", error);
        }
        return folder;
    }
}

}  // namespace tvx::launcher
