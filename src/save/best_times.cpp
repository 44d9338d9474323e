/*
 * Converts the best-times table between memory and its file bytes, and inserts new times in order.
 * Loading reads the whole file and parses it into the caller's table; writing serializes the table
 * and hands over all the bytes at once. No state is kept here: the owner passes the table each
 * time and decides when to save after an insertion.
 */
#include "save/best_times.h"

#include <algorithm>
#include <bit>
#include <fmt/format.h>

#include "core/little_endian.h"
#include "core/path_text.h"
#include "game/text_helpers.h"

namespace tvx::save {

std::string hiScoreName(const BestTime& record) { return game::stringFromCharField(record.name); }

Bytes serializeHiScores(const std::vector<BestTime>& table) {
    Bytes out;
    out.reserve(4 + kBestTimeRecordSize * table.size());
    core::appendLe32(out, static_cast<std::uint32_t>(table.size()));
    for (const BestTime& r : table) {
        out.insert(out.end(), r.name.begin(), r.name.end());
        // The bits of the double are stored unchanged, so a time survives writing and reading
        // exactly.
        core::appendLe64(out, std::bit_cast<std::uint64_t>(r.time));
        out.insert(out.end(), r.reserved.begin(), r.reserved.end());
    }
    return out;
}

bool parseHiScores(std::span<const std::uint8_t> bytes, std::vector<BestTime>& table, std::string& error) {
    table.clear();
    if (bytes.size() < 4) {
        error = fmt::format("best-times file of {} bytes has no record count", bytes.size());
        return false;
    }
    // The count is read as signed, so FF FF FF FF is -1 and is rejected below.
    const auto count = static_cast<std::int32_t>(core::readLe32(bytes.data()));
    if (count < 0) {
        error = fmt::format("best-times record count {} is negative", count);
        return false;
    }
    // In 64 bits: 96 x n + 4 must not wrap for any count.
    const std::uint64_t needed = kBestTimeRecordSize * static_cast<std::uint64_t>(count) + 4;
    if (bytes.size() < needed) {
        error = fmt::format("best-times file of {} bytes is too short for {} records", bytes.size(), count);
        return false;
    }
    // Memory is claimed only once the file is known to hold that many records: a count of 2 needs
    // 196 bytes, and 195 are refused.
    table.resize(static_cast<std::size_t>(count));
    const std::uint8_t* p = bytes.data() + 4;
    for (BestTime& r : table) {
        std::copy_n(p, r.name.size(), reinterpret_cast<std::uint8_t*>(r.name.data()));
        r.time = std::bit_cast<double>(core::readLe64(p + 80));
        std::copy_n(p + 88, r.reserved.size(), r.reserved.begin());
        p += kBestTimeRecordSize;
    }
    return true;
}

LoadResult loadHiScoreFile(std::vector<BestTime>& table, const std::filesystem::path& file) {
    ReadResult read = readWholeFile(file);
    if (read.status == core::ReadStatus::Missing) {
        std::string error;
        if (!writeHiScoreFile(table, file, error)) return {LoadStatus::missing, error};
        // Reading the new file back sends both cases through the same checks and parser.
        read = readWholeFile(file);
    }
    if (!read.ok()) {
        return {LoadStatus::unreadable, read.error.empty() ? "cannot read " + core::pathToUtf8(file) : read.error};
    }
    std::string error;
    if (!parseHiScores(read.bytes, table, error)) return {LoadStatus::malformed, core::pathToUtf8(file) + ": " + error};
    return {};
}

bool writeHiScoreFile(const std::vector<BestTime>& table, const std::filesystem::path& file, std::string& error) {
    return writeWholeFile(file, serializeHiScores(table), error);
}

bool writeHiScoreFile(const std::vector<BestTime>& table, const std::filesystem::path& file) {
    std::string ignored;
    return writeHiScoreFile(table, file, ignored);
}

void insertBestTime(std::vector<BestTime>& table, std::string_view name, double time) {
    BestTime record;
    game::copyToCharField(record.name, name);
    record.time = time;
    // The strict comparison puts a tie after its equals: 20 goes into 10, 20, 30 at index 2.
    const auto at = std::find_if(table.begin(), table.end(), [&](const BestTime& r) { return r.time > time; });
    table.insert(at, record);
    // On a full table, a time slower than all the others lands at the end and is cut off again
    // here.
    if (table.size() > kMaxBestTimes) table.resize(kMaxBestTimes);
}

}  // namespace tvx::save
