// The engine sounds of a car over the positional audio and the landed mixer
// (no device: the voices are looked at, not heard), on the sample game's
// sounds; and the throttle and steering mappings of the game actions.

#include "race/car_sounds.h"

#include <gtest/gtest.h>

#include <string>

#include "audio/mixer.h"
#include "audio/positional_audio.h"
#include "audio/sample_cache.h"
#include "race_world.h"

namespace tvx::race {
namespace {

using input::Action;
using input::ActionFrame;

// Members are built in this order, and positional takes the mixer and the sample cache, so it has
// to come last. By default the samples come from the sample game; a test may pass another file
// system.
struct Audio {
    audio::Mixer mixer{22050};
    audio::SampleCache samples;
    audio::PositionalAudio positional{mixer, samples};
    explicit Audio(const core::Vfs& vfs = test::raceWorld().vfs) : samples(vfs) {}

    const audio::SoundEmitter& emitter(std::uint32_t id) const {
        for (const audio::SoundEmitter& e : positional.emitters()) {
            if (e.id == id) return e;
        }
        throw std::out_of_range("no emitter");
    }
    bool playing(std::uint32_t id) { return positional.isPlaying(id); }
};

TEST(CarSoundsTest, PowerFactorChoosesTheFamilyAndEveryVoiceLoads) {
    struct Case {
        float power;
        std::int32_t burnout;
        std::int32_t engineClass;
        const char* idle;
        const char* burnoutFile;
    };
    // The rows sit on both sides of the class limits: 0.2 is still class 0, 0.21 is class 1, 0.6
    // still class 1 and 0.61 class 2. The burnout number picks one of three files and wraps: 0 and
    // 3 give file 1, 2 and -1 give file 3.
    const Case cases[] = {
        {0.2f, 0, 0, "CARSND_JUNKER_IDLE.WAV", "CARSND_JUNKER_BURNOUT1.WAV"},
        {0.21f, 3, 1, "CARSND_MEDIUM_IDLE.WAV", "CARSND_MEDIUM_BURNOUT1.WAV"},
        {0.6f, -1, 1, "CARSND_MEDIUM_IDLE.WAV", "CARSND_MEDIUM_BURNOUT3.WAV"},
        {0.61f, 2, 2, "CARSND_TURBO_IDLE.WAV", "CARSND_TURBO_BURNOUT3.WAV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.power);
        Audio audio;
        std::string error;
        CarSoundSet set = CarSoundSet::create(audio.positional, c.power, c.burnout, &error);
        EXPECT_EQ(error, "");
        EXPECT_EQ(set.engineClass, c.engineClass);
        EXPECT_EQ(set.classValue, c.power);
        EXPECT_EQ(audio.emitter(set.id(CarVoice::Idle)).file, c.idle);
        EXPECT_EQ(audio.emitter(set.id(CarVoice::Burnout)).file, c.burnoutFile);
        EXPECT_EQ(audio.emitter(set.id(CarVoice::Roar)).file, "ROAR.WAV");
        EXPECT_EQ(audio.emitter(set.id(CarVoice::Burnout)).type, audio::SoundType::LoudPositional);
        for (std::size_t v = 0; v < kCarVoiceCount; ++v) {
            const auto voice = static_cast<CarVoice>(v);
            ASSERT_NE(set.id(voice), 0u) << v;
            const audio::SoundEmitter& e = audio.emitter(set.id(voice));
            EXPECT_TRUE(e.fixedVolume);
            EXPECT_EQ(e.maxDistance, 25);
            const bool loop = voice == CarVoice::Idle || voice == CarVoice::Drive || voice == CarVoice::TopDrive;
            EXPECT_EQ(audio.playing(set.id(voice)), loop) << v;  // the loops run from the start
        }
        set.release();
        EXPECT_TRUE(audio.positional.emitters().empty());
        EXPECT_EQ(audio.mixer.voiceCount(), 0u);
    }
}

TEST(CarSoundsTest, MixKeepsOneLoopAudibleAndPitchesIt) {
    Audio audio;
    CarSoundSet set = CarSoundSet::create(audio.positional, 0.5f, 0);
    const float rate = audio.positional.baseFrequency(set.id(CarVoice::Drive));
    ASSERT_EQ(rate, 22050);
    struct Case {
        float tach;
        std::int32_t gear;
        CarVoice loop;
        float pitch;
    };
    // Neutral plays Idle and a gear plays Drive, except in gear 4, where TopDrive takes over from
    // a tach of 50. TopDrive climbs at half the rate: 22050 Hz becomes 22050 x 1.499, about 33053
    // Hz, at 49.9 but 22050 x 1.25 = 27562.5 Hz at 50.
    const Case cases[] = {
        {30, -1, CarVoice::Idle, 1 + 0.01f * 30},       {80, 3, CarVoice::Drive, 1 + 0.01f * 80},
        {49.9f, 4, CarVoice::Drive, 1 + 0.01f * 49.9f}, {50, 4, CarVoice::TopDrive, 1 + 0.005f * 50},
        {99, 4, CarVoice::TopDrive, 1 + 0.005f * 99},   {49, 4, CarVoice::Drive, 1 + 0.01f * 49},
        {10, 0, CarVoice::Drive, 1 + 0.01f * 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tach " << c.tach << " gear " << c.gear);
        set.update(c.tach, c.gear, false);
        for (const CarVoice v : {CarVoice::Idle, CarVoice::Drive, CarVoice::TopDrive}) {
            const audio::SoundEmitter& e = audio.emitter(set.id(v));
            EXPECT_EQ(e.volume, v == c.loop ? 1.0f : 0.0f);
            // The silent loops get 0 Hz, which the layer raises to 1000.
            EXPECT_EQ(e.frequency, v == c.loop ? rate * c.pitch : 1000.0f);
        }
    }
}

TEST(CarSoundsTest, RevPlaysOncePerThrottlePressInNeutral) {
    Audio audio;
    CarSoundSet set = CarSoundSet::create(audio.positional, 0.5f, 0);
    const std::uint32_t rev = set.id(CarVoice::Rev);
    set.update(20, -1, false);
    EXPECT_FALSE(audio.playing(rev));
    set.update(20, -1, true);
    // voiceOf names the mixer voice that now plays the emitter, so an equal value later means the
    // sound was not restarted.
    const std::uint32_t first = audio.positional.voiceOf(rev);
    EXPECT_TRUE(audio.playing(rev));
    EXPECT_TRUE(set.revving);
    for (int i = 0; i < 10; ++i) set.update(40, -1, true);
    EXPECT_EQ(audio.positional.voiceOf(rev), first);  // held: not restarted
    // Letting go clears revving but does not cut the sound, which is why the next press still
    // finds the first voice.
    set.update(40, -1, false);
    EXPECT_FALSE(set.revving);
    set.update(40, -1, true);  // pressed again while the first still plays
    EXPECT_EQ(audio.positional.voiceOf(rev), first);
    // The stop stands in for a sound that has run out. The throttle is still held from the press
    // above, and that is enough to start the rev now.
    audio.positional.stop(rev);  // it has finished
    set.update(40, -1, true);
    EXPECT_TRUE(audio.playing(rev));
    EXPECT_NE(audio.positional.voiceOf(rev), first);
    audio.positional.stop(rev);
    set.update(40, 0, false);
    set.update(40, 0, true);  // in gear: no rev
    EXPECT_FALSE(audio.playing(rev));
}

TEST(CarSoundsTest, LaunchRoarsOnlyForPowerfulCars) {
    // The two values sit on either side of the 0.9 limit. Below it launch leaves the roar alone,
    // so its volume is still 1.0; from 0.9 it plays at 0.8.
    for (const float power : {0.89f, 0.9f}) {
        SCOPED_TRACE(power);
        Audio audio;
        CarSoundSet set = CarSoundSet::create(audio.positional, power, 1);
        set.launch();
        EXPECT_TRUE(audio.playing(set.id(CarVoice::Burnout)));
        EXPECT_EQ(audio.playing(set.id(CarVoice::Roar)), power >= 0.9f);
        EXPECT_EQ(audio.emitter(set.id(CarVoice::Roar)).volume, power >= 0.9f ? 0.8f : 1.0f);
        // playIfIdle starts a silent voice but leaves a running one as it is, while play begins
        // anew and so gets a new mixer voice.
        set.playIfIdle(CarVoice::Nitro);
        const std::uint32_t nitro = audio.positional.voiceOf(set.id(CarVoice::Nitro));
        set.playIfIdle(CarVoice::Nitro);
        EXPECT_EQ(audio.positional.voiceOf(set.id(CarVoice::Nitro)), nitro);
        set.play(CarVoice::Nitro);
        EXPECT_NE(audio.positional.voiceOf(set.id(CarVoice::Nitro)), nitro);
        set.stop(CarVoice::Burnout);
        EXPECT_FALSE(audio.playing(set.id(CarVoice::Burnout)));
    }
}

TEST(CarSoundsTest, MissingVoicesStaySilentWithTheirReasons) {
    test::MemoryGame game;
    // Real sound bytes are copied from the sample game under just two names, so Drive and Roar
    // load; Crash finds a file that cannot be decoded, and the rest find none.
    for (const char* name : {"sounds\\CARSND_JUNKER_DRIVE.WAV", "sounds\\ROAR.WAV"}) {
        game.archive->add(name, *test::raceWorld().vfs.read(name));
    }
    game.archive->add("sounds\\CarCrash.wav", {1, 2, 3, 4});  // not a sound
    Audio audio(game.vfs);
    std::string error;
    CarSoundSet set = CarSoundSet::create(audio.positional, 0.1f, 0, &error);
    EXPECT_NE(set.id(CarVoice::Drive), 0u);
    EXPECT_NE(set.id(CarVoice::Roar), 0u);
    EXPECT_EQ(set.id(CarVoice::Idle), 0u);
    EXPECT_EQ(set.id(CarVoice::Crash), 0u);
    EXPECT_EQ(audio.positional.emitters().size(), 2u);
    EXPECT_NE(error.find("CARSND_JUNKER_IDLE.WAV: "), std::string::npos) << error;
    EXPECT_NE(error.find("CarCrash.wav: "), std::string::npos) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 11) << error;  // one line per silent voice
    // Calls on silent voices must do nothing: rev, crash and burnout have no sound here. The Drive
    // loop that did load keeps running through them.
    set.update(30, -1, true);
    set.play(CarVoice::Crash);
    set.launch();
    EXPECT_TRUE(audio.playing(set.id(CarVoice::Drive)));
    CarSoundSet quiet = CarSoundSet::create(audio.positional, 0.1f, 0);  // no error text: silent failures
    EXPECT_EQ(quiet.id(CarVoice::Idle), 0u);
}

ActionFrame frameOf(float accelerate, bool analog) {
    ActionFrame f;
    f.value[input::actionIndex(Action::Accelerate)] = accelerate;
    f.analog[input::actionIndex(Action::Accelerate)] = analog;
    return f;
}

TEST(CarSoundsTest, ThrottleFromKeyOrPedal) {
    struct Case {
        float value;
        bool analog;
        std::int32_t step;
        double amount;
    };
    // A key is on from 0.5 up and gives 0 or 1 whatever the step. An axis is scaled by 1.4 - 0.1 x
    // step and capped at 1: 0.5 at step 5 gives 0.5 x 0.9 = 0.45, and 1.0 at step 0 gives 1.4, cut
    // to 1.
    const Case cases[] = {{0.5f, false, 5, 1.0},  {0.49f, false, 5, 0.0}, {1.0f, false, 0, 1.0},
                          {0.5f, true, 5, 0.45},  {0.5f, true, 0, 0.7},   {1.0f, true, 0, 1.0},
                          {0.25f, true, 9, 0.125}, {0.0f, true, 5, 0.0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(throttleFromActions(frameOf(c.value, c.analog), c.step), c.amount, 1e-7)
            << c.value << (c.analog ? " axis" : " key") << " step " << c.step;
    }
}

ActionFrame steerOf(float left, bool leftAxis, float right, bool rightAxis) {
    ActionFrame f;
    f.value[input::actionIndex(Action::SteerLeft)] = left;
    f.analog[input::actionIndex(Action::SteerLeft)] = leftAxis;
    f.value[input::actionIndex(Action::SteerRight)] = right;
    f.analog[input::actionIndex(Action::SteerRight)] = rightAxis;
    return f;
}

TEST(CarSoundsTest, DigitalSteeringRampsFromPointTwoToFive) {
    constexpr double dt = 1.0 / 60;
    for (const bool left : {true, false}) {
        SCOPED_TRACE(left ? "left" : "right");
        SteerState state;
        // A left key counts as positive and a right key as negative. The state carries the ramp
        // from call to call: 0.2 on the first, then 8 x dt more each time, so the second gives
        // 0.333.
        const ActionFrame key = left ? steerOf(1, false, 0, false) : steerOf(0, false, 1, false);
        const double sign = left ? 1 : -1;
        EXPECT_DOUBLE_EQ(*steeringFromActions(state, key, dt), 0.2 * sign);
        EXPECT_NEAR(*steeringFromActions(state, key, dt), sign * (0.2 + 8 * dt), 1e-12);
        EXPECT_NEAR(*steeringFromActions(state, key, dt), sign * (0.2 + 16 * dt), 1e-12);
        double last = 0;
        // From 0.2 to 5 at 8 per second takes 0.6 s, or 36 ticks, so 60 more calls reach the limit
        // and stay there.
        for (int i = 0; i < 60; ++i) last = *steeringFromActions(state, key, dt);
        EXPECT_DOUBLE_EQ(last, 5.0 * sign);
        // No key gives no value at all rather than 0, and also resets the ramp in the state.
        EXPECT_FALSE(steeringFromActions(state, steerOf(0, false, 0, false), dt).has_value());
        EXPECT_DOUBLE_EQ(*steeringFromActions(state, key, dt), 0.2 * sign);  // released: the ramp starts again
    }
    SteerState both;
    EXPECT_DOUBLE_EQ(*steeringFromActions(both, steerOf(1, false, 1, false), dt), -0.2);  // right wins
}

TEST(CarSoundsTest, AnalogSteeringScalesTheAxes) {
    struct Case {
        float left;
        bool leftAxis;
        float right;
        bool rightAxis;
        std::optional<double> value;
    };
    // Each axis counts 2.75 times its value and right is taken from left: 0.4 and 0.1 give 1.1 -
    // 0.275 = 0.825. Axes at rest give no value. A pressed key outranks the axis and starts its
    // own ramp, hence -0.2 in the last row.
    const Case cases[] = {
        {0.4f, true, 0, false, 0.4f * 2.75},
        {0.4f, true, 0.1f, true, 0.4f * 2.75 - 0.1f * 2.75},
        {0, true, 0.3f, true, -0.3f * 2.75},
        {0, false, 0.3f, true, -0.3f * 2.75},
        {0, true, 0, true, std::nullopt},
        {0, true, 0, false, std::nullopt},
        {0, false, 0, false, std::nullopt},
        {0.4f, true, 1, false, -0.2},  // a held right key over the left axis
    };
    for (const Case& c : cases) {
        SteerState state;
        const std::optional<double> v = steeringFromActions(state, steerOf(c.left, c.leftAxis, c.right, c.rightAxis), 1.0 / 60);
        ASSERT_EQ(v.has_value(), c.value.has_value()) << c.left << " " << c.right;
        if (v) {
            EXPECT_NEAR(*v, *c.value, 1e-7) << c.left << " " << c.right;
        }
    }
}

}  // namespace
}  // namespace tvx::race
