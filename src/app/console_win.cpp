#include "app/console.h"

#include <clocale>
#include <cstdio>

#include <windows.h>
#include <shellapi.h>

#include "core/wide_text.h"

namespace tvx::app {
namespace {

// No usable standard output: none at all, an invalid handle, or one whose
// kind the system cannot tell (what a windows-subsystem program started
// from a console inherits).
bool lacksStandardOutput() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return true;
    return GetFileType(out) == FILE_TYPE_UNKNOWN;
}

}  // namespace

void startConsole() {
    std::setlocale(LC_CTYPE, ".UTF8");
    if (!lacksStandardOutput() || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    (void)std::freopen("CONOUT$", "w", stdout);
    (void)std::freopen("CONOUT$", "w", stderr);
    // Our text is UTF-8: the console shows it as such.
    SetConsoleOutputCP(CP_UTF8);
}

// The C runtime's argv went through the ANSI code page; the wide command
// line holds every letter.
Utf8Arguments::Utf8Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr && count == argc) {
        for (int i = 0; i < count; ++i) texts_.push_back(core::utf8FromWide(wide[i]));
    } else {
        for (int i = 0; i < argc; ++i) texts_.emplace_back(argv[i]);
    }
    if (wide != nullptr) LocalFree(wide);
    for (std::string& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
}

}  // namespace tvx::app
