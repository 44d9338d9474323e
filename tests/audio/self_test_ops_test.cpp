/*
 * Runs the audio_play step on its own and inside a scenario, and judges it by the result it
 * reports. The fixture supplies an in-memory game through a shared context; its helper registers
 * the ops, adds the op name to the step and calls what the registry returns. A good step reports
 * the sound's format and the frames mixed, a bad one its reason. The last test goes through the
 * scenario runner with a mounted sample game and reads the outcome from captured output.
 */
#include "audio/self_test_ops.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <nlohmann/json.hpp>

#include "audio_fixtures.h"
#include "devtools/registry.h"
#include "devtools/scenario_runner.h"

namespace tvx::audio {
namespace {

using devtools::Context;
using devtools::StepResult;
using nlohmann::json;

// The driver is the step's to choose, not the environment's.
class AudioPlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL takes its audio driver and disk output settings from these variables, so values left
        // on the machine could change what the steps open.
        for (const char* name : {"SDL_AUDIO_DRIVER", "SDL_AUDIO_DISK_OUTPUT_FILE", "SDL_AUDIO_DISK_TIMESCALE"}) {
            SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), name);
        }
        game.archive->add("sounds/second.wav", test::flatWav(22050));
        game.archive->add("sounds/blip.wav", test::flatWav(441, 44100));
        context.vfs = &game.vfs;
    }

    // Registering on each call means a test does not depend on another having run first; without
    // it the lookup would have nothing to call.
    StepResult play(const json& step) {
        registerSelfTestOps();
        json full = step;
        full["op"] = "audio_play";
        return (*devtools::findOp("audio_play"))(context, full);
    }

    test::MemoryGame game;
    Context context;
};

TEST_F(AudioPlayTest, PlaysOnTheDummyDriver) {
    const StepResult second = play({{"path", "sounds/second.wav"}, {"ms", 100}});
    ASSERT_TRUE(second.ok) << second.message;
    const std::string prefix = "sounds/second.wav (22050 Hz, 1 ch, 1.00 s): ";
    ASSERT_EQ(second.message.rfind(prefix, 0), 0u) << second.message;
    // The count sits between the known prefix and the 13-character ending, and the conversion
    // stops at the space after the digits. Its exact value depends on timing, so it only has to be
    // above zero.
    EXPECT_GT(std::stoull(second.message.substr(prefix.size())), 0u);
    EXPECT_EQ(second.message.substr(second.message.size() - 13), " frames mixed");

    // Shorter than the wait: the voice has ended, which counts as advanced.
    const StepResult blip = play({{"path", "sounds/blip.wav"}, {"ms", 200.9}});
    EXPECT_TRUE(blip.ok) << blip.message;
    EXPECT_EQ(blip.message.rfind("sounds/blip.wav (44100 Hz, 1 ch, 0.01 s): ", 0), 0u) << blip.message;
}

// An absent path acts as an empty one. For an unknown driver only the start of the message is
// compared, because the rest is SDL's wording.
TEST_F(AudioPlayTest, Failures) {
    EXPECT_EQ(play({{"path", "sounds/none.wav"}, {"ms", 0}}).message, "sounds/none.wav: not found");
    EXPECT_EQ(play({{"ms", 0}}).message, ": not found");
    const StepResult driver = play({{"path", "sounds/second.wav"}, {"ms", 0}, {"driver", "no-such-driver"}});
    EXPECT_FALSE(driver.ok);
    EXPECT_EQ(driver.message.rfind("SDL audio ", 0), 0u) << driver.message;

    context.vfs = nullptr;
    // The wrongly typed path would throw if it were read, so getting a normal failure shows that
    // the mount is checked first. With the game mounted again, the same step does throw.
    const StepResult none = play({{"path", 7}});
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.message, "no game data mounted") << "before the arguments are read";
    context.vfs = &game.vfs;
    EXPECT_THROW(play({{"path", 7}}), json::type_error);
    EXPECT_THROW(play({{"path", "sounds/second.wav"}, {"ms", "long"}}), json::type_error);
}

TEST_F(AudioPlayTest, PassesInAScenarioOnTheSampleGame) {
    registerSelfTestOps();
    test::SampleGameMount sample;
    tvx::test::TempDir dir;
    tvx::test::writeFile(dir / "audio.json", std::string(R"({"name": "audio", "steps": [
        {"op": "audio_play", "path": "sounds/ButtonClick.WAV", "ms": 150},
        {"op": "audio_play", "path": "Title.ogg", "ms": 150}]})"));
    Context base;
    base.vfs = &sample.vfs;
    testing::internal::CaptureStdout();
    const int code = devtools::runScenario(dir / "audio.json", std::nullopt, base, {});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << out;
    // Finding the second step marked as passed shows that the run went beyond the WAV to the Ogg
    // file, which is named without its folder.
    EXPECT_NE(out.find("[PASS] audio/none #2 audio_play ("), std::string::npos) << out;
}

}  // namespace
}  // namespace tvx::audio
