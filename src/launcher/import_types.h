#pragma once
// What every step of the game-data import shares: its outcome, its progress
// callback and the message for a file that cannot be written.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tvx::launcher {

struct ImportResult {
    bool ok = false;         // the import finished and the game folder holds the resource archive
    std::string message;     // the reason when ok is false
    std::size_t files = 0;   // files written from the cabinets, also those written before a failure
};

// Called on the importing thread with a phase text and the fraction of the
// phase done (0 to 1, from 0 again in each phase). May be empty.
using ImportProgress = std::function<void(std::string_view text, float fraction)>;

// "Not enough disk space to write <path>" when `error` says the disk or the
// quota is full, else "Cannot write <path>: <system text>". The first form
// reads errno.
std::string writeErrorText(const std::filesystem::path& path);
std::string writeErrorText(const std::filesystem::path& path, int error);

}  // namespace tvx::launcher
