/*
 * Holds the one process-wide set of calls that show message boxes and dialogs, filled with SDL's
 * own until a caller replaces them.
 */
#include "launcher/dialogs.h"

namespace tvx::launcher {
namespace {

DialogSeam sdlSeam() {
    DialogSeam seam;
    seam.showMessageBox = [](const SDL_MessageBoxData& box, int& buttonId) {
        return SDL_ShowMessageBox(&box, &buttonId);
    };
    seam.showDialog = [](const DialogRequest& r) {
        if (r.kind == DialogKind::OpenFile) {
            SDL_ShowOpenFileDialog(r.callback, r.userdata, r.window, r.filters, r.filterCount, r.defaultLocation,
                                   false);
        } else {
            SDL_ShowOpenFolderDialog(r.callback, r.userdata, r.window, r.defaultLocation, false);
        }
    };
    return seam;
}

}  // namespace

DialogSeam& dialogSeam() {
    // Built on the first call and shared by reference, so a replaced member stays in force until
    // it is set again or reset.
    static DialogSeam seam = sdlSeam();
    return seam;
}

void resetDialogSeam() { dialogSeam() = sdlSeam(); }

}  // namespace tvx::launcher
