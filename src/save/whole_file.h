#pragma once
// Whole-file input and output of the record files of the saves folder (the
// profiles and their master record, SETTINGS.CFG, HiScores.cfg), and the
// outcome of loading one of them. Nothing here logs: callers do.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/file_io.h"

namespace tvx::save {

using Bytes = std::vector<std::uint8_t>;

struct ReadResult {
    core::ReadStatus status = core::ReadStatus::Missing;
    Bytes bytes;        // the whole file when ok(); an empty file gives none
    std::string error;  // Failed: "cannot read <file>: <reason>"

    bool ok() const { return status == core::ReadStatus::Ok; }
};

ReadResult readWholeFile(const std::filesystem::path& file);

// Creates the file's folder and its parents when missing, then writes the
// bytes through a temporary file of this write's own beside it (checked,
// synced, renamed over the old file: core::writeFileAtomic). On false the
// old file is untouched and `error` holds the reason.
bool writeWholeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes, std::string& error);

enum class LoadStatus {
    ok,
    missing,     // no file (and none could be made where the loader makes one)
    malformed,   // read, but the bytes are no record of this kind
    unreadable,  // there is a file, but it cannot be read
};

// What loading a record file came to. An unreadable file must never be
// written over by its owner: it may hold a player's data.
struct LoadResult {
    LoadStatus status = LoadStatus::ok;
    std::string error;  // the reason, for every status but ok

    explicit operator bool() const { return status == LoadStatus::ok; }
    bool unreadable() const { return status == LoadStatus::unreadable; }
};

}  // namespace tvx::save
