#pragma once
// "HiScores.cfg", the best elapsed times: an int32 record count, then that
// many 96-byte records {char[80] name, float64 time, 8 reserved bytes}. The
// table in memory is kept sorted by time, ascending, at most 10 records.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "save/whole_file.h"

namespace tvx::save {

inline constexpr char kHiScoresFileName[] = "HiScores.cfg";
inline constexpr std::size_t kBestTimeRecordSize = 96;
inline constexpr std::size_t kMaxBestTimes = 10;

struct BestTime {
    std::array<char, 80> name{};  // NUL-padded; 80 characters have no terminator
    double time = 0;              // elapsed time in seconds
    std::array<std::uint8_t, 8> reserved{};  // zero in every record made here; kept from the file

    bool operator==(const BestTime&) const = default;
};

// The name up to its first NUL, at most 80 characters.
std::string hiScoreName(const BestTime& record);

// The file's bytes.
Bytes serializeHiScores(const std::vector<BestTime>& table);
// Replaces the table with the records of the bytes, taken as they stand (a
// loaded table keeps its order and number). On false the table is empty and
// `error` holds the reason; bytes after the last record are ignored.
bool parseHiScores(std::span<const std::uint8_t> bytes, std::vector<BestTime>& table, std::string& error);

// Reads the file into the table. A missing file is first written from the
// table as it stands (at start-up the 4-byte empty table) and then read. A
// file that cannot be read leaves the table unchanged and writes nothing
// (unreadable: never to be written over); one that does not parse leaves the
// table empty (malformed: the owner may replace it).
LoadResult loadHiScoreFile(std::vector<BestTime>& table, const std::filesystem::path& file);
// Writes the table whole; on false the old file is untouched.
bool writeHiScoreFile(const std::vector<BestTime>& table, const std::filesystem::path& file);
bool writeHiScoreFile(const std::vector<BestTime>& table, const std::filesystem::path& file, std::string& error);

// A new record (the name cut to 80 bytes, reserved bytes zero) goes before
// the first record with a greater time, so after equal times; the table is
// then cut to its first 10 records.
void insertBestTime(std::vector<BestTime>& table, std::string_view name, double time);

}  // namespace tvx::save
