// The menu sound bank on the sample game's sounds: loading, the event log,
// voice tips, the ambience and its ducking.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio/ui_sounds.h"
#include "audio_fixtures.h"

namespace tvx::audio {
namespace {

using Events = std::vector<UiSoundEvent>;

// The members are declared in dependency order: the mount comes before the cache that reads its
// file system, the mixer and cache before the positional audio that uses both. Reordering them
// would hand a constructor an object that does not exist yet.
class UiSoundsTest : public ::testing::Test {
protected:
    // A derived fixture can pass in a mount with altered files. It has to arrive through the
    // constructor because the cache binds to the mount's file system in the initialiser list.
    explicit UiSoundsTest(std::unique_ptr<test::SampleGameMount> mount = std::make_unique<test::SampleGameMount>())
        : mount_(std::move(mount)), cache(mount_->vfs) {}

    // The assertion leaves only this helper, so after a failed load the calling test still runs on
    // and reports its own failures too.
    void load() {
        sounds.load(audio, &error);
        ASSERT_EQ(error, "");
    }

    std::unique_ptr<test::SampleGameMount> mount_;
    Mixer mixer{22050};
    SampleCache cache;
    PositionalAudio audio{mixer, cache};
    UiSounds sounds;
    std::string error;
};

// Emitter ids count from 1 and 0 means that a sound has no emitter, hence the id - 1 when indexing
// the emitter list.
TEST_F(UiSoundsTest, EverySoundOfTheSampleGameLoadsOnItsBus) {
    load();
    for (std::size_t i = 0; i < kUiSoundCount; ++i) {
        const auto sound = static_cast<UiSound>(i);
        const std::uint32_t id = sounds.emitterOf(sound);
        // Entry 4 of the table is the one slot expected to stay without an emitter, even after a
        // load that reports no error.
        if (i == 4) {
            EXPECT_EQ(id, 0u);
            continue;
        }
        ASSERT_NE(id, 0u) << uiSoundTable()[i].file;
        const SoundEmitter& e = audio.emitters()[id - 1];
        EXPECT_EQ(e.file, uiSoundTable()[i].file);
        EXPECT_EQ(e.type, uiSoundTable()[i].type);
        EXPECT_EQ(e.maxDistance, 75.0);
        // The bus follows from the position in the table: 19 and up are voices, 15 alone is music,
        // and the rest are effects. Inserting a sound in the middle of the enum would shift these
        // limits.
        const AudioBus bus = i >= 19 ? AudioBus::Voices : i == 15 ? AudioBus::Music : AudioBus::Effects;
        EXPECT_EQ(e.bus, bus) << i;
        EXPECT_GT(e.sample->frameCount(), 0u) << e.file;
    }
    ASSERT_NE(sounds.ambienceEmitter(), 0u);
    const SoundEmitter& ambience = audio.emitters()[sounds.ambienceEmitter() - 1];
    EXPECT_EQ(ambience.type, SoundType::LoopingPositional);
    EXPECT_EQ(ambience.bus, AudioBus::Music);
    EXPECT_EQ(ambience.sample->channels, 2);
    EXPECT_EQ(mixer.voiceCount(), 0u) << "loading plays nothing";
    EXPECT_TRUE(sounds.voiceTipsEnabled);
}

class UiSoundsMissingTest : public UiSoundsTest {
protected:
    // The callback edits the file list before the game is mounted. The path is compared exactly,
    // so another case or a forward slash would remove nothing and the test would run on a complete
    // game.
    UiSoundsMissingTest()
        : UiSoundsTest(std::make_unique<test::SampleGameMount>([](sampledata::SampleGame& game) {
              std::erase_if(game.files, [](const sampledata::GameFile& f) { return f.path == "sounds\\Revs.WAV"; });
          })) {}
};

TEST_F(UiSoundsMissingTest, OneMissingFileIsReportedAlone) {
    sounds.load(audio, &error);
    EXPECT_EQ(error, "Revs.WAV: not found\n");
    EXPECT_EQ(sounds.emitterOf(UiSound::Revs), 0u);
    EXPECT_NE(sounds.emitterOf(UiSound::LoseRace), 0u);
    sounds.play(UiSound::Revs);  // nothing audible, still logged
    EXPECT_EQ(mixer.voiceCount(), 0u);
    EXPECT_EQ(sounds.events, (Events{{'P', 5}}));
}

// The log records requests rather than audible results: the slot without an emitter logs P 4, and
// playIfIdle logs I 1 although the click is already playing. Only the stop of an idle sound leaves
// no entry.
TEST_F(UiSoundsTest, PlayStopAndTheEventLog) {
    load();
    sounds.play(UiSound::Unused4);
    EXPECT_EQ(mixer.voiceCount(), 0u);
    sounds.stop(UiSound::ButtonClick);  // idle: not logged
    sounds.play(UiSound::ButtonClick);
    EXPECT_TRUE(sounds.isPlaying(UiSound::ButtonClick));
    // A restart is recognised by the voice number: playIfIdle must leave it unchanged, while a
    // second play must give the emitter a different voice.
    const std::uint32_t voice = audio.voiceOf(sounds.emitterOf(UiSound::ButtonClick));
    sounds.playIfIdle(UiSound::ButtonClick);
    EXPECT_EQ(audio.voiceOf(sounds.emitterOf(UiSound::ButtonClick)), voice) << "not restarted";
    sounds.playIfIdle(UiSound::Title);
    EXPECT_TRUE(sounds.isPlaying(UiSound::Title));
    sounds.stop(UiSound::Title);
    EXPECT_FALSE(sounds.isPlaying(UiSound::Title));
    sounds.play(UiSound::ButtonClick);
    EXPECT_NE(audio.voiceOf(sounds.emitterOf(UiSound::ButtonClick)), voice) << "restarted";
    EXPECT_EQ(sounds.events, (Events{{'P', 4}, {'P', 1}, {'I', 1}, {'I', 15}, {'S', 15}, {'P', 1}}));
}

// The switch is checked when a sound is requested. The refused garage tip is not even logged,
// which leaves 19 for the welcome tip and 18 for a sound that is not a tip.
TEST_F(UiSoundsTest, VoiceTipsOffIgnoresTipsOnly) {
    load();
    sounds.play(UiSound::WelcomeScreen);
    sounds.voiceTipsEnabled = false;
    sounds.play(UiSound::GarageScreen);
    sounds.play(UiSound::BulletTimeExit);
    EXPECT_FALSE(sounds.isPlaying(UiSound::GarageScreen));
    EXPECT_TRUE(sounds.isPlaying(UiSound::WelcomeScreen)) << "a tip already playing goes on";
    EXPECT_TRUE(sounds.isPlaying(UiSound::BulletTimeExit));
    EXPECT_EQ(sounds.events, (Events{{'P', 19}, {'P', 18}}));
}

TEST_F(UiSoundsTest, AmbienceLoopsOnceAndDucksAtTheNextUpdate) {
    load();
    sounds.playMusic();
    sounds.playMusic();
    EXPECT_EQ(sounds.events, (Events{{'P', -1}}));
    // The buffer holds 2048 stereo frames, so two floats for each frame.
    std::vector<float> out(2 * 2048);
    auto loudest = [&] {
        mixer.mix(out.data(), 2048);
        float peak = 0.0f;
        for (float v : out) peak = std::max(peak, std::fabs(v));
        return peak;
    };
    // Each call mixes the next 2048 frames, so the peaks come from different stretches of the
    // loop. That is why they are compared with wide limits and not for equality.
    const float full = loudest();
    EXPECT_GT(full, 0.05f);
    sounds.duckMusic(true);
    // Ducking changes the emitter's volume at once, but the voice keeps its old level until
    // audio.update() passes it on. The volume is not a linear gain either: at 0.1 the peak falls
    // below a thousandth of the full one.
    EXPECT_EQ(audio.emitters()[sounds.ambienceEmitter() - 1].volume, 0.1f);
    const float beforeUpdate = loudest();
    EXPECT_GT(beforeUpdate, 0.05f);
    audio.update();
    EXPECT_LT(loudest(), full * 1e-3f);
    sounds.duckMusic(false);
    audio.update();
    EXPECT_GT(loudest(), 0.05f);
    // a looping voice never ends by itself: 12 s of mixing later it still plays
    for (int i = 0; i < 130; ++i) mixer.mix(out.data(), 2048);
    // The first stop is logged only because the loop is still playing; the second finds it idle
    // and adds nothing.
    sounds.stopMusic();
    sounds.stopMusic();
    EXPECT_EQ(sounds.events, (Events{{'P', -1}, {'S', -1}}));
}

// The event that would exceed the limit first drops the older half: 4096 - 2048 + 1 = 2049 entries
// remain, starting with number 2048.
TEST(UiSoundEventLog, KeepsAtMost4096Events) {
    UiSounds sounds;
    for (int i = 0; i < 4096; ++i) sounds.logEvent('P', i);
    EXPECT_EQ(sounds.events.size(), 4096u);
    sounds.logEvent('S', -1);
    ASSERT_EQ(sounds.events.size(), 2049u);
    EXPECT_EQ(sounds.events.front(), (UiSoundEvent{'P', 2048}));
    EXPECT_EQ(sounds.events.back(), (UiSoundEvent{'S', -1}));
}

}  // namespace
}  // namespace tvx::audio
