#pragma once
// Windows only (process_start_win.cpp): a program started with its
// arguments quoted as the C runtime's command-line parser reads them back,
// standard input from NUL and its output into files, for the tests' child
// processes and the sample-data tool's ffmpeg. The game starts no program.

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tvx::core {

// The command line of the arguments (UTF-8), each quoted when it is empty or
// holds a space, a tab or a quote, with the backslashes before a quote
// doubled.
std::wstring commandLineOf(const std::vector<std::string>& arguments);

// Every member has a default, so that a start names only what it sets.
struct ProcessStart {
    std::filesystem::path program{};          // empty: the first argument, found on the PATH
    std::vector<std::string> arguments{};     // UTF-8, the program's name first
    std::filesystem::path output{};           // standard output, written anew
    std::filesystem::path error{};            // standard error, written anew; empty: with the output
    const std::wstring* environment = nullptr;  // "NAME=value" entries, each and the whole ending in
                                                // a NUL; null: this process's
    std::filesystem::path folder{};           // the working folder; empty: this process's
    DWORD flags = 0;                          // creation flags beyond the environment's
};

// The started process's handle (the thread's is closed), or null with the
// system's error code in `error`.
HANDLE startProcess(const ProcessStart& start, DWORD& error);

}  // namespace tvx::core
