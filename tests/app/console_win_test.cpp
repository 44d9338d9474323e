// torvex.exe is a windows-subsystem program: started from a console without
// standard handles of its own, it attaches to that console and its lines
// appear there; started with its output redirected, the output goes where
// it was sent.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace tvx::app {
namespace {

// Upper limit for one run, two minutes in milliseconds, so that a child that hangs fails the test
// instead of blocking it.
constexpr DWORD kPatienceMs = 120000;
// The first word is the program's name, as the child's argv[0] is taken from the command line, not
// from the path given to CreateProcessW.
const wchar_t* const kVersionArguments = L"torvex.exe --version";

std::wstring torvexPath() {
    const std::string narrow = TVX_TORVEX_EXE;
    return std::wstring(narrow.begin(), narrow.end());  // the build folder's path is ASCII
}

// Runs torvex with the arguments and waits for its end; its exit code, or -1.
long runTorvex(const wchar_t* arguments, HANDLE output) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Only with this flag are the handles in startup used. Without an output the flag stays off,
    // which is the case where the child has to find the console by itself.
    if (output != nullptr) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets a copy of its own and not the
    // literal.
    std::wstring commandLine = arguments;
    const std::wstring exe = torvexPath();
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, output != nullptr, 0, nullptr, nullptr,
                        &startup, &process)) {
        return -1;
    }
    // Stays in place if the wait times out, and becomes -1 in the 32-bit long that is returned.
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, kPatienceMs) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

// Everything the console's screen buffer shows, as ASCII text.
std::string consoleText() {
    // CONOUT$ names the active screen buffer of the attached console, wherever standard output
    // goes.
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::string text;
    if (screen != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(screen, &info)) {
        // Counts the whole buffer, including rows scrolled out of the window. The rows follow each
        // other padded with spaces and without line ends, so callers search for a short text
        // within one row.
        const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
        std::wstring wide(cells, L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, wide.data(), cells, COORD{0, 0}, &read);
        for (DWORD i = 0; i < read; ++i) text.push_back(wide[i] < 128 ? static_cast<char>(wide[i]) : '?');
    }
    if (screen != INVALID_HANDLE_VALUE) CloseHandle(screen);
    return text;
}

TEST(ConsoleWinTest, StartedFromAConsoleItsLinesAppearThere) {
    // A process can be attached to one console only, so AllocConsole would fail while an inherited
    // one is still there.
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << GetLastError();
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD written = 0;
    // The 8 characters are the six letters and "\r\n". Finding them again proves that the screen
    // can be read before the child's output is judged.
    WriteConsoleW(screen, L"marker\r\n", 8, &written, nullptr);
    CloseHandle(screen);
    if (consoleText().find("marker") == std::string::npos) {
        FreeConsole();
        GTEST_SKIP() << "this console keeps no screen to read back (Wine's needs a display)";
    }
    EXPECT_EQ(runTorvex(kVersionArguments, nullptr), 0);
    // Must be read before FreeConsole, after which CONOUT$ no longer leads to this console.
    const std::string shown = consoleText();
    FreeConsole();
    EXPECT_NE(shown.find("torvex 0.4.1"), std::string::npos) << shown;
}

TEST(ConsoleWinTest, RedirectedOutputKeepsItsRedirection) {
    wchar_t folder[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, folder), 0u);
    wchar_t file[MAX_PATH + 1];
    // With 0 as the number, Windows picks a free name and creates the file, which CREATE_ALWAYS
    // below then opens anew.
    ASSERT_NE(GetTempFileNameW(folder, L"tvx", 0, file), 0u);
    // TRUE makes the handle inheritable. runTorvex turns inheritance on, but that passes on only
    // handles marked this way.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE output = CreateFileW(file, GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(output, INVALID_HANDLE_VALUE);
    EXPECT_EQ(runTorvex(kVersionArguments, output), 0);
    // The reader below shares the file for reading only, so its open would fail while this write
    // handle exists.
    CloseHandle(output);
    HANDLE input = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char buffer[512] = {};
    DWORD got = 0;
    ReadFile(input, buffer, sizeof buffer - 1, &got, nullptr);
    CloseHandle(input);
    DeleteFileW(file);
    // rfind from position 0 finds the text only at the very start, so nothing may come before the
    // version.
    EXPECT_EQ(std::string(buffer, got).rfind("torvex 0.4.1", 0), 0u) << std::string(buffer, got);
}

}  // namespace
}  // namespace tvx::app
