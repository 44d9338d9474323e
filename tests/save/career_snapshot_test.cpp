// The career snapshot of the sample's mid-season profile against a golden
// document, and a profile name that is not UTF-8.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "game/career.h"
#include "game/career_snapshot.h"
#include "sample_catalogue.h"
#include "save/player_profile.h"
#include "save_fixtures.h"
#include "temp_dir.h"

namespace tvx::save {
namespace {

// Loads sample profiles into a career, turns the career into JSON and checks the dumped text. Both
// tests go through the same helper and keep the random generator in their own scope, declared
// before the career that is built with it.
const std::filesystem::path kData = TVX_SAVE_TEST_DATA;

game::Career loaded(game::CareerRng& rng, const std::string& file) {
    game::Career career(test::sampleCatalogue(), rng);
    std::string error;
    // The check is non-fatal because a function that returns a value cannot use ASSERT, so a
    // failed parse is reported and the career still comes back.
    EXPECT_TRUE(parsePlayerProfile(fixtures::saveFile(file), career.data(), career.state, error)) << error;
    return career;
}

TEST(CareerSnapshotOfProfiles, TheMidSeasonProfileMatchesItsGoldenSnapshot) {
    game::CareerRng rng;
    const game::Career career = loaded(rng, "PlayerProfile01.CFG");
    const std::string actual =
        game::careerToJson(career).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    const std::filesystem::path file = kData / "golden" / "mid_season_snapshot.json";
    // Being set is enough, whatever the value. The write comes before the read, so an updating run
    // compares the text with itself.
    if (std::getenv("TVX_UPDATE_GOLDEN")) test::writeFile(file, actual);
    EXPECT_EQ(actual, test::readFile(file)) << "golden/mid_season_snapshot.json (TVX_UPDATE_GOLDEN=1 rewrites it)";
}

TEST(CareerSnapshotOfProfiles, AnEightBitNameDumpsWithReplacement) {
    game::CareerRng rng;
    const nlohmann::json snapshot = game::careerToJson(loaded(rng, "PLAYERPROFILE02.cfg"));
    EXPECT_THROW(snapshot.dump(), nlohmann::json::type_error);
    const std::string text = snapshot.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Each byte that is not UTF-8 becomes U+FFFD, written EF BF BD. The indent of -1 gives compact
    // output, hence no space after the colon.
    EXPECT_NE(text.find("\"name\":\"Zo\xEF\xBF\xBD Br\xEF\xBF\xBDnd\""), std::string::npos) << text.substr(0, 400);
}

}  // namespace
}  // namespace tvx::save
