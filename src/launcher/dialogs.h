#pragma once
// The one seam through which the launcher and the first-launch picker show
// message boxes and file or folder dialogs: SDL's by default. Tests replace
// it to answer from a script, from another thread as SDL may.

#include <functional>

#include <SDL3/SDL_dialog.h>
#include <SDL3/SDL_messagebox.h>

namespace tvx::launcher {

enum class DialogKind { OpenFile, OpenFolder };

struct DialogRequest {
    DialogKind kind = DialogKind::OpenFolder;
    SDL_DialogFileCallback callback = nullptr;
    void* userdata = nullptr;
    SDL_Window* window = nullptr;
    const SDL_DialogFileFilter* filters = nullptr;  // file dialogs only
    int filterCount = 0;
    const char* defaultLocation = nullptr;  // may be null
};

struct DialogSeam {
    // Shows a modal box; true with the pressed button's id, false when it
    // cannot be shown (SDL's error then says why).
    std::function<bool(const SDL_MessageBoxData& box, int& buttonId)> showMessageBox;
    // Opens a dialog that answers through the request's callback, now or later,
    // on any thread; a dialog that cannot open answers with a null list.
    std::function<void(const DialogRequest& request)> showDialog;
};

// The seam in use; SDL's until a caller replaces its members.
DialogSeam& dialogSeam();
// Puts SDL's calls back.
void resetDialogSeam();

}  // namespace tvx::launcher
