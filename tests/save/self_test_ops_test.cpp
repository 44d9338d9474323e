// The profile self-test operations on the sample game: their messages in a
// row of steps (golden files), the private save folder and the names that
// would leave it.

#include "save/self_test_ops.h"

#include <gtest/gtest.h>

#include "core/game_mount.h"
#include "core/vfs.h"
#include "game/career.h"
#include "game/self_test_ops.h"
#include "sample_catalogue.h"
#include "sample_game.h"
#include "save/player_profile.h"
#include "scenario_golden.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace tvx::save {
namespace {

namespace fs = std::filesystem;
const fs::path kData = TVX_SAVE_TEST_DATA;

// Profile bytes of a new career on the sample catalogue.
Bytes newProfileBytes(std::int32_t extraTier) {
    game::CareerRng rng{1, 0};
    game::Career career(test::sampleCatalogue(), rng);
    career.newCareer("Tier");
    career.state.penaltyTier = career.state.respectLevel + extraTier;
    return serializePlayerProfile(career.state);
}

TEST(ProfileSelfTestOps, MessagesSaveFolderAndRefusedNames) {
    const test::TempDir dir;
    const fs::path temp = dir / "tmp", input = dir / "in";
    fs::create_directories(temp);
    const test::ScopedEnv tmpdir(test::tempFolderVariable(), temp.string());
    std::string error;
    ASSERT_TRUE(sampledata::writeSampleGame(sampledata::buildSampleGame(), dir / "game", error)) << error;
    core::Vfs vfs;
    ASSERT_TRUE(core::mountGameData(vfs, dir / "game", {}, error)) << error;
    test::writeFile(input / "tier.cfg", newProfileBytes(1));
    Bytes shortFile = newProfileBytes(0);
    shortFile.resize(539);
    test::writeFile(input / "short.cfg", shortFile);

    registerSelfTestOps();
    devtools::Context context;
    context.vfs = &vfs;
    context.inputDir = input;
    test::expectGoldenOutput(kData, "profile_ops", test::runGoldenSteps(kData, "profile_ops", context, dir.path()));

    // Nothing was written outside the save folder, which is private to the
    // run and goes with its state.
    EXPECT_FALSE(fs::exists(temp / "x.cfg"));
    EXPECT_FALSE(fs::exists(dir / "x.cfg"));
    const std::optional<fs::path> folder = saveDirFor(context, error);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->parent_path(), temp);
    EXPECT_TRUE(test::isPrivateFolder(*folder));
    EXPECT_TRUE(fs::is_regular_file(*folder / profileFileName(0)));
    context.state.clear();
    EXPECT_FALSE(fs::exists(*folder));
}

TEST(ProfileSelfTestOps, NoSaveFolderFailsTheStep) {
    const game::GameData& data = test::sampleCatalogue();  // before the temporary folder goes
    const test::TempDir dir;
    const test::ScopedEnv tmpdir(test::tempFolderVariable(), (dir / "missing").string());
    registerSelfTestOps();
    devtools::Context context;
    auto session = std::make_shared<game::CareerSession>();
    session->data = data;
    session->career = std::make_unique<game::Career>(session->data, session->rng);
    session->career->newCareer("Ann");
    context.state["career"] = session;
    const devtools::StepResult result = opSaveProfile(context, nlohmann::json::object());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message.rfind("no temporary folder: ", 0), 0u) << result.message;
}

}  // namespace
}  // namespace tvx::save
