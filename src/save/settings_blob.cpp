/*
 * Keeps the option record in memory and carries it to and from disk. Loading overlays the file's
 * bytes on the record as it stands, so the defaults have to be filled in before the first load if
 * a missing or short file is to yield them. The repair rule runs after the overlay, and the file
 * keeps its old values until the next save.
 */
#include "save/settings_blob.h"

#include <algorithm>

#include "core/little_endian.h"
#include "core/path_text.h"

namespace tvx::save {

namespace {

struct Default {
    std::int32_t count;
    std::int32_t value;
};

// Indexed by entry number, 0 to 17. Entry 5 starts at 255, outside its 6 choices, which is the
// mark repair() looks for.
constexpr std::array<Default, 18> kOptionDefaults{{
    {0, 0}, {3, 1}, {4, 0},  {10, 5}, {3, 0}, {6, 255}, {1, 0},  {2, 1}, {2, 0},
    {2, 0}, {2, 1}, {2, 0},  {2, 0},  {2, 1}, {12, 6},  {2, 1}, {12, 6}, {2, 0},
}};

// Entries 18 to 45: DirectInput key codes.
constexpr std::array<std::int32_t, 28> kKeyDefaults{
    0x11, 0x1E, 0x20, 0x1F, 0x39, 0x3C, 0x19, 0x32, 0x3B, 0x12, 0x10, 0x2E, 0x22, 0x30,
    0x0F, 0x01, 0x58, 0x3D, 0x12, 0x1B, 0x1F, 0x16, 0x00, 0x00, 0x00, 0x00, 0x12, 0x16,
};

// Equals the length of kOptionDefaults; the 28 keys then end at entry 45, and defaultSettings
// fills 46 and 47 separately.
constexpr std::size_t kFirstKey = 18;
constexpr std::int32_t kResolutionNeverChosen = 255;

}  // namespace

void defaultSettings(SettingsBlob& out) {
    out = SettingsBlob{};
    for (std::size_t i = 0; i < kOptionDefaults.size(); ++i) out.entry(i) = {kOptionDefaults[i].count, kOptionDefaults[i].value};
    for (std::size_t i = 0; i < kKeyDefaults.size(); ++i) out.entry(kFirstKey + i) = {1, kKeyDefaults[i]};
    out.entry(46) = {2, 0};
    out.entry(47) = {2, 0};
}

Bytes SettingsBlob::bytes() const {
    Bytes out;
    out.reserve(kBytes);
    for (const SettingsEntry& e : entries_) {
        core::appendLe32(out, static_cast<std::uint32_t>(e.count));
        core::appendLe32(out, static_cast<std::uint32_t>(e.value));
    }
    return out;
}

void SettingsBlob::assign(std::span<const std::uint8_t> bytes) {
    // Starting from the current bytes keeps what a short input does not reach: 12 bytes replace
    // entry 0 and the count of entry 1, whose value stays.
    Bytes record = this->bytes();
    std::copy_n(bytes.begin(), std::min(bytes.size(), kBytes), record.begin());
    for (std::size_t i = 0; i < kEntries; ++i) {
        entries_[i].count = static_cast<std::int32_t>(core::readLe32(record.data() + 8 * i));
        entries_[i].value = static_cast<std::int32_t>(core::readLe32(record.data() + 8 * i + 4));
    }
}

void SettingsBlob::repair() {
    if (entries_[5].value != kResolutionNeverChosen) return;
    entries_[6].value = 0;
    entries_[5].value = 0;
    entries_[4].value = 0;
    entries_[7].value = 1;
    entries_[10].value = 1;
    entries_[9].value = 0;
}

void SettingsBlob::cycle(std::size_t index, bool forward) {
    SettingsEntry& e = entry(index);
    if (e.count <= 0) return;
    // Widened so that v + 1 cannot overflow at INT32_MAX. With 3 choices, forward takes 2 to 0 and
    // backward takes 0 to 2.
    const std::int64_t v = e.value;
    const std::int64_t next = forward ? (v + 1) % e.count : (v == 0 ? e.count - 1 : v - 1);
    e.value = static_cast<std::int32_t>(next);  // from INT32_MIN a backward step wraps
}

bool SettingsBlob::save(const std::filesystem::path& file, std::string& error) const {
    return writeWholeFile(file, bytes(), error);
}

bool SettingsBlob::save(const std::filesystem::path& file) const {
    std::string ignored;
    return save(file, ignored);
}

LoadResult SettingsBlob::load(const std::filesystem::path& file) {
    ReadResult read = readWholeFile(file);
    if (read.status == core::ReadStatus::Missing) {
        std::string error;
        if (!save(file, error)) return {LoadStatus::missing, error};
        // Reading the new file back sends it through the same steps as an existing one.
        read = readWholeFile(file);
    }
    if (!read.ok()) {
        return {LoadStatus::unreadable, read.error.empty() ? "cannot read " + core::pathToUtf8(file) : read.error};
    }
    assign(read.bytes);
    repair();
    return {};
}

}  // namespace tvx::save
