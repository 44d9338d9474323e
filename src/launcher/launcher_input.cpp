// The launcher's input: events, keys, clicks, its actions, the dialogs and
// their answers, the CD import on a worker thread, and the run loop.

#include <system_error>

#include <SDL3/SDL.h>
#include <fmt/format.h>

#include "core/log.h"
#include "core/path_text.h"
#include "input/input_config.h"
#include "input/input_system.h"
#include "launcher/dialogs.h"
#include "launcher/game_import.h"
#include "launcher/launcher.h"
#include "platform/display.h"
#include "platform/event_pump.h"
#include "platform/window.h"
#include "render/renderer.h"
#include "render/viewport.h"
#include "ui/sprite_cache.h"

namespace tvx::launcher {
namespace {

namespace fs = std::filesystem;

constexpr SDL_DialogFileFilter kImageFilter{"CD image (.iso, .zip)", "iso;zip;ISO;ZIP"};
constexpr const char* kNeedFolder = "Choose a valid game folder first";

// The right and bottom edges are exclusive: x = 10 with w = 5 covers 10 to 14, so two touching
// rectangles never both claim a point.
bool inside(const render::Rect& r, std::int32_t x, std::int32_t y) {
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// Opens the devices through a temporary input system that ends with this function; only the names
// stay in the model. A device that is not a gamepad needs at least two axes to be listed.
void fillControllers(Model& model) {
    input::InputTuning tuning;
    tuning.steeringDeadzone = 0.05f;
    tuning.pedalDeadzone = 0.02f;
    tuning.steeringSensitivity = 1.0f;
    input::InputSystem system(input::InputConfig{}, tuning);
    system.openAllDevices();
    model.controllerNames.clear();
    for (const input::InputDeviceInfo& device : system.devices()) {
        if (device.isGamepad || device.axes > 1) model.controllerNames.push_back(device.name);
    }
}

void fillAudioDevices(Model& model) {
    if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) return;
    model.audioDevices.clear();
    int count = 0;
    SDL_AudioDeviceID* ids = SDL_GetAudioPlaybackDevices(&count);
    // The old names are already gone at this point, so a failed query leaves an empty list, while
    // a failed audio start above keeps the previous one.
    if (ids == nullptr) return;
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(ids[i]);
        if (name != nullptr) model.audioDevices.emplace_back(name);
    }
    // SDL hands over ownership of the id array; the names were copied into strings and do not
    // depend on it.
    SDL_free(ids);
}

}  // namespace

// SDL may call this on another thread, so it touches nothing but the Dialog record. The
// heap-allocated shared_ptr made by openDialog keeps that record alive even if the launcher has
// dropped it, and is deleted here once the answer is stored.
void onDialogResult(void* userdata, const char* const* filelist, int) {
    auto* holder = static_cast<std::shared_ptr<Launcher::Dialog>*>(userdata);
    {
        std::lock_guard lock((*holder)->mutex);
        (*holder)->path = filelist != nullptr && filelist[0] != nullptr ? std::string(filelist[0]) : std::string();
    }
    // The lock has to be released by now: this may be the last reference, and the mutex dies with
    // the record.
    delete holder;
}

// Returns an index into rows, or -1 for none. Where rectangles overlap, the later row is reported.
std::int32_t Launcher::rowAt(std::int32_t x, std::int32_t y) const {
    std::int32_t found = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (inside(rows[i].rect, x, y)) found = static_cast<std::int32_t>(i);
    }
    return found;
}

// Maps a mouse position in window coordinates to the 800 x 600 canvas through the same kind of
// centred fit. With a fit of 1600 x 1200 at the origin, mouse (400, 300) becomes (200, 150).
// Points beside the fitted area are not rejected and give coordinates outside the canvas. The
// window size is used rather than the pixel size because SDL reports mouse events in window
// coordinates.
bool Launcher::canvasPoint(std::uint32_t windowId, float mouseX, float mouseY, std::int32_t& x,
                           std::int32_t& y) const {
    int w = 0, h = 0;
    SDL_Window* target = SDL_GetWindowFromID(windowId);
    if (target == nullptr || !SDL_GetWindowSize(target, &w, &h)) w = h = 0;
    const render::Rect fit = render::fitRect({800.0f, 600.0f}, w, h);
    // Guards the divisions below against a minimised or unknown window; x and y are then left
    // unchanged.
    if (fit.w < 1 || fit.h < 1) return false;
    x = static_cast<std::int32_t>((mouseX - static_cast<float>(fit.x)) * 800.0f / static_cast<float>(fit.w));
    y = static_cast<std::int32_t>((mouseY - static_cast<float>(fit.y)) * 600.0f / static_cast<float>(fit.h));
    return true;
}

void Launcher::handleEvent(const SDL_Event& event) {
    if (rows.empty()) buildLayout();
    std::int32_t x = 0, y = 0;
    switch (event.type) {
        case SDL_EVENT_QUIT: result = kResultQuit; break;
        case SDL_EVENT_KEY_DOWN: keyDown(static_cast<std::int32_t>(event.key.key)); break;
        case SDL_EVENT_MOUSE_MOTION:
            if (canvasPoint(event.motion.windowID, event.motion.x, event.motion.y, x, y)) hover = rowAt(x, y);
            break;
        // Clicks act on release, and only for the left and right buttons.
        case SDL_EVENT_MOUSE_BUTTON_UP:
            if (event.button.button != SDL_BUTTON_LEFT && event.button.button != SDL_BUTTON_RIGHT) break;
            if (canvasPoint(event.button.windowID, event.button.x, event.button.y, x, y)) {
                clickAt(x, y, event.button.button == SDL_BUTTON_RIGHT);
            }
            break;
        case SDL_EVENT_MOUSE_WHEEL:
            // The wheel has no position lookup of its own: it acts on the row found by the latest
            // motion event, and only if that row holds a value.
            if (hover >= 0 && hover < static_cast<std::int32_t>(rows.size())) {
                const std::int32_t field = rows[static_cast<std::size_t>(hover)].field;
                if (field >= kRenderer && field <= kLastValueField) model.cycle(field, event.wheel.y > 0 ? 1 : -1);
            }
            break;
        default: break;
    }
}

void Launcher::hoverAt(std::int32_t x, std::int32_t y) {
    if (rows.empty()) buildLayout();
    hover = rowAt(x, y);
}

std::optional<std::int32_t> Launcher::focusedField() const {
    if (focus < 0 || focus >= static_cast<std::int32_t>(rows.size())) return std::nullopt;
    return rows[static_cast<std::size_t>(focus)].field;
}

void Launcher::keyDown(std::int32_t key) {
    if (rows.empty()) buildLayout();
    const auto count = static_cast<std::int32_t>(rows.size());
    const std::optional<std::int32_t> field = focusedField();
    // Relies on the value fields forming one unbroken run of the enum, from kRenderer to
    // kLastValueField. The wheel handling makes the same assumption.
    const bool valueField = field && *field >= kRenderer && *field <= kLastValueField;
    switch (static_cast<SDL_Keycode>(key)) {
        case SDLK_TAB:
        // With no focus yet (-1) this lands on row 0, and from the last row it wraps to row 0 as
        // well.
        case SDLK_DOWN: focus = (focus + 1) % count; break;
        // Both "no focus" and the first row go to the last one.
        case SDLK_UP: focus = focus <= 0 ? count - 1 : focus - 1; break;
        case SDLK_LEFT:
        case SDLK_RIGHT:
            if (valueField) model.cycle(*field, static_cast<SDL_Keycode>(key) == SDLK_LEFT ? -1 : 1);
            break;
        case SDLK_RETURN:
        case SDLK_SPACE:
        case SDLK_KP_ENTER:
            // Without a focused row the confirm keys launch. The final branch is left for a row
            // that is neither action nor value, the game folder, which opens its dialog.
            if (!field) {
                activate(kLaunch);
            } else if (isActionField(*field)) {
                activate(*field);
            } else if (valueField) {
                model.cycle(*field, 1);
            } else {
                activate(kBrowse);
            }
            break;
        case SDLK_ESCAPE: activate(kQuit); break;
        default: break;
    }
}

// Takes the first row under the point and focuses it, so the keys continue from where the player
// clicked. Returns false when no row was hit.
bool Launcher::clickAt(std::int32_t x, std::int32_t y, bool secondary) {
    if (rows.empty()) buildLayout();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        if (!inside(row.rect, x, y)) continue;
        focus = static_cast<std::int32_t>(i);
        if (isActionField(row.field)) {
            activate(row.field);
        } else if (row.field == kGameDir) {
            activate(kBrowse);
        } else {
            // A right click anywhere on the row, or a click on its minus part, steps back; the
            // rest of the row, not just the plus part, steps forward.
            model.cycle(row.field, secondary || inside(row.minus, x, y) ? -1 : 1);
        }
        return true;
    }
    return false;
}

// Carries out an action for keys and clicks alike. Leaving the launcher only sets result here; the
// loop in run() notices it and stops.
void Launcher::activate(std::int32_t field) {
    statusIsError = false;
    switch (field) {
        case kBrowse:
        case kImportCd:
        case kImportSaves: openDialog(field); break;
        case kConfigureControls:
        case kLaunch:
            // Both ways on into the game need a folder that passed its check; otherwise the
            // launcher stays open with the reason in the status line.
            if (model.folderCheck.ok) {
                result = field == kLaunch ? kResultLaunch : kResultControls;
            } else {
                status = kNeedFolder;
                statusIsError = true;
            }
            break;
        case kOpenSaves: {
            std::error_code ec;
            // The folder may not exist before the first save. The error_code overload keeps a
            // failure from throwing, and opening the folder then reports what went wrong.
            fs::create_directories(model.savesDir, ec);
            const std::string url = "file://" + core::pathToUtf8(model.savesDir);
            if (!SDL_OpenURL(url.c_str())) {
                status = std::string("Cannot open the folder: ") + SDL_GetError();
                statusIsError = true;
            }
            break;
        }
        case kQuit: result = kResultQuit; break;
        default: break;
    }
}

void Launcher::openDialog(std::int32_t field) {
    // One dialog or import at a time: a dialog counts as open until pollDialog has consumed its
    // answer.
    if (dialog || import) return;
    dialog = std::make_shared<Dialog>();
    dialogField = field;
    // The callback gets a reference of its own, since a raw pointer to the record could outlive
    // it. onDialogResult deletes this holder.
    auto* holder = new std::shared_ptr<Dialog>(dialog);
    DialogRequest request;
    request.callback = &onDialogResult;
    request.userdata = holder;
    request.window = window;
    // Declared at this level so that the text behind defaultLocation is still alive when
    // showDialog is called.
    std::string location;
    if (field == kImportCd) {
        request.kind = DialogKind::OpenFile;
        request.filters = &kImageFilter;
        request.filterCount = 1;
        request.defaultLocation = SDL_GetUserFolder(SDL_FOLDER_DOWNLOADS);
        status = "Choose the CD image (.iso, or the .zip holding it)...";
    } else {
        request.kind = DialogKind::OpenFolder;
        if (model.gameDir) {
            location = core::pathToUtf8(*model.gameDir);
            request.defaultLocation = location.c_str();
        } else {
            request.defaultLocation = SDL_GetUserFolder(SDL_FOLDER_HOME);
        }
        status = field == kBrowse ? "Choose the game folder (contains resource.qrx)..."
                                  : "Choose the original install folder or Wine prefix with your saves...";
    }
    dialogSeam().showDialog(request);
}

// The main-thread half of the dialog: it returns at once while there is no answer, then acts on
// the field remembered in dialogField.
void Launcher::pollDialog() {
    if (!dialog) return;
    std::string answer;
    {
        // The answer is copied out inside this scope so that the mutex is unlocked before
        // dialog.reset() can destroy it.
        std::lock_guard lock(dialog->mutex);
        if (!dialog->path) return;
        answer = *dialog->path;
    }
    dialog.reset();
    if (answer.empty()) {
        status.clear();
        return;
    }
    if (dialogField == kImportCd) {
        startImport(core::pathFromUtf8(answer), defaultImportDir());
    } else if (dialogField == kBrowse) {
        const bool ok = setGameDir(core::pathFromUtf8(answer));
        status = (ok ? "Game folder set: " : "Not a usable game folder: ") + displayPath(answer);
        statusIsError = !ok;
    } else if (dialogField == kImportSaves) {
        status = importOriginalSaves(model, core::pathFromUtf8(answer));
        // Success is judged by the wording alone, so failure messages from importOriginalSaves
        // must keep starting with "No " or "Cannot " to be shown as errors.
        statusIsError = status.starts_with("No ") || status.starts_with("Cannot ");
    }
}

// Game data is reloaded only for an accepted folder; after a rejected one, what was loaded before
// stays in use.
bool Launcher::setGameDir(const fs::path& folder) {
    const bool ok = model.setGameDir(folder);
    if (ok) reloadGameData();
    return ok;
}

bool Launcher::startImport(const fs::path& source, const fs::path& target) {
    if (import) return false;
    import = std::make_shared<Import>();
    import->gameDir = target;
    status = "Importing the game files...";
    statusIsError = false;
    // Assigning to a joinable jthread would also stop and join it; doing so here makes the wait
    // explicit before the new record is used.
    if (worker.joinable()) worker.join();
    // The worker captures the record and both paths by value and never touches the launcher, so
    // all sharing goes through the record's mutex.
    worker = std::jthread([record = import, source, target](std::stop_token) {
        const ImportResult outcome = importGame(source, target, [&record](std::string_view text, float fraction) {
            std::lock_guard lock(record->mutex);
            record->progress = text;
            record->fraction = fraction;
        });
        // Taken only after importGame has returned, as its progress callback locks the same mutex.
        // Setting done under this lock lets pollImport see ok and message complete.
        std::lock_guard lock(record->mutex);
        record->ok = outcome.ok;
        record->message = outcome.message;
        record->done = true;
    });
    return true;
}

void Launcher::pollImport() {
    if (!import) return;
    // Declared outside the locked scope so that the record, and with it the locked mutex, survives
    // import being emptied below.
    std::shared_ptr<Import> taken;
    {
        std::lock_guard lock(import->mutex);
        if (!import->done) {
            if (!import->progress.empty()) {
                // The percentage is cut, not rounded: a fraction of 0.426 shows as 42%.
                status = fmt::format("{} {}%", import->progress, static_cast<int>(100.0f * import->fraction));
            }
            return;
        }
        taken = std::move(import);
        import.reset();
    }
    // The worker may still be leaving its last lock when done is seen; after the join the record
    // can be read without locking.
    if (worker.joinable()) worker.join();
    if (taken->ok) {
        // The imported folder has to pass the same check as a chosen one, so a finished import can
        // still end in an error.
        const bool ok = model.setGameDir(taken->gameDir);
        if (ok) reloadGameData();
        const std::string folder = displayPath(core::pathToUtf8(taken->gameDir));
        status = (ok ? "Game files imported to " : "Imported folder unusable: ") + folder;
        statusIsError = !ok;
    } else {
        status = "Import failed: " + taken->message;
        statusIsError = true;
        core::logError("launcher: CD import failed: {}", taken->message);
    }
}

std::int32_t run(Model& model, platform::Window& window, render::IRenderer& renderer) {
    std::vector<Resolution> modes;
    for (const platform::DisplayMode& mode : platform::fullscreenModes(model.settings->display.display)) {
        modes.push_back({mode.width, mode.height});
    }
    model.displayModeList(std::move(modes));
    fillControllers(model);
    fillAudioDevices(model);

    std::int32_t result = kResultRunning;
    {
        // The inner scope destroys the launcher before the function returns to the owner of the
        // window and renderer.
        Launcher launcher(model);
        launcher.window = window.handle();
        launcher.setRenderer(&renderer);
        window.setTitle("Torvex: Velmorine - Launcher");
        SDL_ShowCursor();
        // Declared after the launcher and so destroyed before it, because the listener holds a
        // reference to it.
        platform::EventPump pump;
        pump.addListener([&](const SDL_Event& event) {
            // The renderer learns the new size before the launcher sees the event and before the
            // next frame is drawn.
            if (event.type == SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED) renderer.resize(event.window.data1, event.window.data2);
            launcher.handleEvent(event);
        });
        while (true) {
            if (!pump.poll()) {
                // When the pump stops, a choice made by the same batch of events still counts;
                // otherwise the stop means quit.
                result = launcher.result != kResultRunning ? launcher.result : kResultQuit;
                break;
            }
            if (launcher.result != kResultRunning) {
                result = launcher.result;
                break;
            }
            std::int32_t w = 0, h = 0;
            if (!window.sizeInPixels(w, h)) w = h = 0;
            launcher.draw(w, h);
            // Caps the loop at about 125 rounds a second, even when vsync does not hold it back.
            SDL_Delay(8);
        }
        launcher.sprites->releaseAll();
        std::string error;
        // Done for every outcome, quit included. A failure is only logged and the player's choice
        // still stands.
        if (!saveLauncherSettings(model, error)) core::logError("launcher: settings not saved: {}", error);
    }
    return result;
}

}  // namespace tvx::launcher
