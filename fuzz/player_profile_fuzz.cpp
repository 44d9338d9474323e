// Player profiles (PlayerProfile%02u.cfg): a profile that reads must write
// back as the bytes it was read from. Without part names to look up, every
// part is kept as stored.

#include <algorithm>

#include "fuzz_support.h"
#include "game/career_records.h"
#include "game/game_data.h"
#include "save/player_profile.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const game::GameData noParts;
    const fuzz::HeapWatch heap;
    game::CareerState state;
    std::string error;
    const bool read = save::parsePlayerProfile({data, size}, noParts, state, error);
    heap.requireAtMost(fuzz::inputBound(size), "reading a profile");
    if (!read) {
        fuzz::require(error == "header layout mismatch" || error == "profile file truncated", "an unknown reason: " + error);
        return 0;
    }
    const save::Bytes written = save::serializePlayerProfile(state);
    fuzz::require(written.size() <= size && std::equal(written.begin(), written.end(), data),
                  "a profile that writes back otherwise");
    return 0;
}
