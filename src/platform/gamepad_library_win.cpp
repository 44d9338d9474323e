#include "platform/gamepad_library.h"

#include <windows.h>

namespace tvx::platform {
namespace {

// SDL's order of the XInput libraries: it takes the first that loads.
constexpr const wchar_t* kXInputLibraries[] = {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"};

}  // namespace

// SDL_Quit unloads XInput again. An XInput whose device thread is still
// returning from its last call when its library goes (Wine's does: the
// unloading thread waits on the event the device thread signals just before
// it returns) ends the process with an access violation in code no longer
// mapped, after a clean shutdown. Pinned, the library stays until the
// process ends, and its thread ends with the process.
void keepGamepadLibraryLoaded() {
    static const bool pinned = [] {
        for (const wchar_t* name : kXInputLibraries) {
            HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
            if (module == nullptr) continue;
            HMODULE kept = nullptr;
            const BOOL ok = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                               reinterpret_cast<LPCWSTR>(module), &kept);
            FreeLibrary(module);
            return ok != FALSE;
        }
        return false;
    }();
    (void)pinned;
}

}  // namespace tvx::platform
