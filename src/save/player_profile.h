#pragma once
// The retail player profile files of the saves folder, byte for byte:
// "ProfileMaster.cfg" (the profile count and the current slot, two int32)
// and "PlayerProfile%02u.cfg" (one career: a 540-byte header, then the owned
// cars, the shelf, the calendar, the two lots and their sold flags). All
// numbers little-endian; text fields NUL-padded, copied whole both ways.
// No file input or output here: the callers read and write whole files.

#include <cstdint>
#include <span>
#include <string>

#include "save/whole_file.h"

namespace tvx::game {
struct CareerState;
struct GameData;
}  // namespace tvx::game

namespace tvx::save {

inline constexpr char kMasterFileName[] = "ProfileMaster.cfg";
inline constexpr std::size_t kProfileHeaderSize = 540;
inline constexpr std::size_t kCarRecordSize = 308;  // without its parts
inline constexpr std::size_t kPartRecordSize = 92;
inline constexpr std::size_t kEventRecordSize = 28;
inline constexpr std::size_t kUsedPartRecords = 15;

// "PlayerProfile%02u.cfg": slot 7 is PlayerProfile07.cfg, 123 PlayerProfile123.cfg.
std::string profileFileName(std::uint32_t slot);

// Fills `out` from profile bytes; part names are looked up in `data`. On
// false `error` is "header layout mismatch" (shorter than the header; the
// lists are left as they were) or "profile file truncated" (the record where
// the data ended stays, zero from there on). `out` is not rolled back:
// callers parse into a state they can throw away. Bytes after the last
// record are ignored. No count is trusted for a reservation.
bool parsePlayerProfile(std::span<const std::uint8_t> bytes, const game::GameData& data, game::CareerState& out,
                        std::string& error);

// The profile bytes of a state. Fewer than 15 used parts are padded with
// "NONE" records, more are not written.
Bytes serializePlayerProfile(const game::CareerState& state);

// The master record: count, then current slot.
Bytes masterRecordBytes(std::int32_t count, std::int32_t current);
// Takes count and current from a record of at least 8 bytes (later bytes are
// ignored); a shorter one leaves both. Then the current slot is clamped into
// 0 .. count - 1 (0 without profiles).
void readMasterRecord(std::span<const std::uint8_t> bytes, std::int32_t& count, std::int32_t& current);

}  // namespace tvx::save
