#pragma once
// One player's record in the multiplayer lobby, sent as the lobby message:
// who the player is, readiness, the chosen location, the host's switches, the
// car to be raced and the player's respect.

#include <cstdint>
#include <optional>
#include <string>

#include "net/wire_bytes.h"
#include "race/race_setup.h"

namespace tvx::net {

inline constexpr std::int32_t kMaxLobbyLocation = 5;  // 5 is the dragstrip

struct LobbyState {
    std::string name;  // at most 31 bytes travel
    bool ready = false;
    std::int32_t location = 0;  // 0 to 5
    bool isHost = false;
    bool notify = false;  // the host's notify switch
    bool racing = false;  // in a race started from the lobby, not back yet
    race::RaceCar car;
    std::uint32_t respectLevel = 0;  // 0 to 4
    std::uint32_t respect = 0;

    // Field by field; floats compare as numbers (a NaN equals nothing).
    friend bool operator==(const LobbyState&, const LobbyState&) = default;
};

// The car travels as the lobby's fields: the wheels as "variant", the tuning
// as "mods", the rating as "statsKey", the nitrous level as "engineFlag".
// Long strings and wide numbers are cut to their fields.
Bytes encodeLobbyState(const LobbyState& state);
// Refuses a payload whose length does not match its fields, a string over its
// cap, a location above 5, or a colour, tuning factor or rating that is not a
// finite number.
std::optional<LobbyState> decodeLobbyState(ByteView payload);

}  // namespace tvx::net
