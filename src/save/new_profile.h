#pragma once
// The profile creation run (--new-profile): a new career for a name on the
// loaded catalogue, in a new slot of the saves folder, written with the
// master record.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tvx::game {
struct GameData;
}

namespace tvx::save {

struct NewProfileResult {
    bool ok = false;
    // Success: the line the run prints, "profile 1 \"NAME\": $5000, 1 of 5
    // map locations, 0 cars -> <file>\n". Failure: the error it logs
    // ("--new-profile: all 8 profile slots are used", "--new-profile: cannot
    // write <saves folder>", or which step failed).
    std::string message;
    std::string reason;  // on failure, the cause underneath (may be empty)
};

// Builds a career over `data` with a generator seeded with `seed` (no draws
// yet), creates the saves folder when missing, opens a profile manager on it,
// creates the profile (the career's name triggers apply), saves it and
// writes the master record.
NewProfileResult createNewProfile(const game::GameData& data, std::uint32_t seed,
                                  const std::filesystem::path& savesDir, std::string_view playerName);

}  // namespace tvx::save
