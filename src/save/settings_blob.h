#pragma once
// The retail settings record "SETTINGS.CFG": 48 entries of {int32 count of
// choices, int32 current value}, 384 bytes, the same in memory and on disk
// (little-endian, no header). The sound levels and switches, the controller,
// twelve action keys and some display choices live in it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "save/whole_file.h"

namespace tvx::save {

inline constexpr char kSettingsFileName[] = "SETTINGS.CFG";

struct SettingsEntry {
    std::int32_t count = 0;  // choices of the option; 0 none, 1 for a key entry
    std::int32_t value = 0;  // the current choice (a key entry's DirectInput key code)

    bool operator==(const SettingsEntry&) const = default;
};

class SettingsBlob {
public:
    static constexpr std::size_t kEntries = 48;
    static constexpr std::size_t kBytes = kEntries * 8;

    // Every entry {0, 0}; defaultSettings fills in the retail defaults.
    SettingsBlob() = default;

    // Bounds-checked: an index outside 0..47 throws std::out_of_range.
    SettingsEntry& entry(std::size_t index) { return entries_.at(index); }
    const SettingsEntry& entry(std::size_t index) const { return entries_.at(index); }

    // Reads the file over the record. A missing file is first written from
    // the record as it stands (the defaults at start-up) and then read; any
    // other read failure writes nothing and leaves the record unchanged
    // (unreadable). The bytes then go over the start of the record (a short
    // file replaces only what it covers, bytes past 384 are ignored) and the
    // repair rule runs: an entry 5 value of 255 (resolution never chosen)
    // sets the values of entries 4, 5, 6 and 9 to 0 and of 7 and 10 to 1, in
    // memory only.
    LoadResult load(const std::filesystem::path& file);
    // Writes the 384 bytes whole; on false the old file is untouched.
    bool save(const std::filesystem::path& file) const;
    bool save(const std::filesystem::path& file, std::string& error) const;

    Bytes bytes() const;
    // Copies min(size, 384) bytes over the start of the record.
    void assign(std::span<const std::uint8_t> bytes);
    void repair();

    // One step of an option rollover: for count n > 0 a forward step makes
    // the value (v + 1) mod n, a backward one v - 1, or n - 1 from 0. An
    // entry with no choices is left alone. Bounds-checked like entry().
    void cycle(std::size_t index, bool forward);

    bool operator==(const SettingsBlob&) const = default;

private:
    std::array<SettingsEntry, kEntries> entries_{};
};

// The retail defaults (entry 5 holds 255 until a resolution is chosen).
void defaultSettings(SettingsBlob& out);

// The entries of the keyboard keys of input actions 0 to 11.
inline constexpr std::array<std::size_t, 12> kActionKeyEntries{18, 19, 20, 22, 31, 33, 27, 28, 34, 26, 25, 35};

}  // namespace tvx::save
