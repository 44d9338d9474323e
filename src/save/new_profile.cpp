#include "save/new_profile.h"

#include <fmt/format.h>
#include <system_error>

#include "core/path_text.h"
#include "game/career.h"
#include "game/text_helpers.h"
#include "save/covers_folder.h"
#include "save/profile_manager.h"

namespace tvx::save {
namespace fs = std::filesystem;

namespace {

NewProfileResult failed(std::string message, std::string reason) {
    return {false, std::move(message), std::move(reason)};
}

}  // namespace

NewProfileResult createNewProfile(const game::GameData& data, std::uint32_t seed, const fs::path& savesDir,
                                  std::string_view playerName) {
    game::CareerRng rng{seed, 0};
    game::Career career(data, rng);
    std::error_code ignored;  // a folder that cannot be made shows in the writes below
    fs::create_directories(savesDir, ignored);
    ProfileManager profiles(savesDir);
    profiles.open(&career);  // no master record yet is the usual case
    if (!profiles.createProfile(playerName, career)) {
        if (profiles.count() >= ProfileManager::kMaxProfiles) {
            return failed("--new-profile: all 8 profile slots are used", profiles.lastError());
        }
        return failed(fmt::format("--new-profile: cannot create a profile in {}", core::pathToUtf8(savesDir)),
                      profiles.lastError());
    }
    if (!profiles.saveCurrent(career) || !profiles.writeMaster()) {
        // The profile is not there: neither is the covers folder made for it
        // (unless something came into it since).
        std::string refused;
        const std::string coversDir = game::stringFromCharField(career.state.coversDir);
        if (const auto covers = coversFolderPath(savesDir, coversDir, refused)) fs::remove(*covers, ignored);
        return failed(fmt::format("--new-profile: cannot write {}", core::pathToUtf8(savesDir)), profiles.lastError());
    }
    const game::CareerState& s = career.state;
    return {true,
            fmt::format("profile {} \"{}\": ${}, {} of 5 map locations, {} cars -> {}\n", profiles.current() + 1,
                        game::stringFromCharField(s.name), s.money, static_cast<std::int32_t>(s.mapTier + 1),
                        s.cars.size(), core::pathToUtf8(profiles.profilePath(profiles.current()))),
            {}};
}

}  // namespace tvx::save
