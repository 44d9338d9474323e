/*
 * Gives one car its engine and effect sounds and turns the player's input actions into throttle
 * and steering values. A set is built by create, which stores one emitter id per voice; update,
 * launch and the play and stop calls then look voices up by that id. The engine loops run all the
 * time and are mixed by volume and frequency, so changing gear never restarts a loop. The set
 * holds a bare pointer to the positional audio, which must outlive it, and has no destructor, so
 * its owner has to call release. The two input mappings are independent of the sounds; steering
 * keeps its ramps in a SteerState that the caller passes in again each tick.
 */
#include "race/car_sounds.h"

#include <algorithm>

namespace tvx::race {

namespace {

using input::Action;

struct VoiceInfo {
    const char* file;  // after the family prefix, or the whole name when not `family`
    bool family;
    audio::SoundType type;
};

// Indexed by the numeric value of CarVoice, so the rows must stay in the enum's order. The burnout
// row has no number or extension because carVoiceFile appends both.
constexpr std::array<VoiceInfo, kCarVoiceCount> kVoices{{
    {"IDLE.WAV", true, audio::SoundType::LoopingPositional},
    {"GEARSHIFT.WAV", true, audio::SoundType::Flat},
    {"DRIVE.WAV", true, audio::SoundType::LoopingPositional},
    {"TOPDRIVE.WAV", true, audio::SoundType::LoopingPositional},
    {"REV.WAV", true, audio::SoundType::Flat},
    {"NITRO.WAV", true, audio::SoundType::Flat},
    {"CARSND_BRAKESOFT.WAV", false, audio::SoundType::Flat},
    {"CARSND_BRAKEMEDIUM.WAV", false, audio::SoundType::Flat},
    {"CARSND_BRAKEHARD.WAV", false, audio::SoundType::Flat},
    {"BURNOUT", true, audio::SoundType::LoudPositional},
    {"ROAR.WAV", false, audio::SoundType::Flat},
    {"CarCrash.wav", false, audio::SoundType::Flat},
    {"BLOWOUT.WAV", true, audio::SoundType::Flat},
}};

constexpr std::array<CarVoice, 3> kLoops{CarVoice::Idle, CarVoice::Drive, CarVoice::TopDrive};

bool held(const input::ActionFrame& frame, Action action) { return frame[action] >= 0.5f; }
bool analog(const input::ActionFrame& frame, Action action) { return frame.analog[input::actionIndex(action)]; }

}  // namespace

// Both bounds are exclusive: exactly 0.6f gives class 1 and exactly 0.2f gives class 0.
std::int32_t engineClassFor(float powerFactor) {
    if (powerFactor > 0.6f) return 2;
    if (powerFactor > 0.2f) return 1;
    return 0;
}

std::string_view engineSoundPrefix(std::int32_t engineClass) {
    switch (engineClass) {
    case 2: return "CARSND_TURBO_";
    case 1: return "CARSND_MEDIUM_";
    default: return "CARSND_JUNKER_";
    }
}

std::string carVoiceFile(CarVoice voice, std::string_view prefix, std::int32_t burnoutVariant) {
    const VoiceInfo& info = kVoices[static_cast<std::size_t>(voice)];
    if (!info.family) return info.file;
    std::string name(prefix);
    name += info.file;
    if (voice == CarVoice::Burnout) {
        // The second modulo brings negative variants into 0..2: -1 becomes 2 and selects file
        // number 3, while 4 becomes 1 and selects number 2.
        const std::int32_t n = ((burnoutVariant % 3) + 3) % 3;
        name += static_cast<char>('1' + n);
        name += ".WAV";
    }
    return name;
}

CarSoundSet CarSoundSet::create(audio::PositionalAudio& positional, float powerFactor, std::int32_t burnoutVariant,
                                std::string* error) {
    CarSoundSet set;
    set.audio = &positional;
    set.engineClass = engineClassFor(powerFactor);
    set.classValue = powerFactor;
    const std::string_view prefix = engineSoundPrefix(set.engineClass);
    for (std::size_t i = 0; i < kCarVoiceCount; ++i) {
        audio::SoundDesc desc;
        desc.file = carVoiceFile(static_cast<CarVoice>(i), prefix, burnoutVariant);
        desc.type = kVoices[i].type;
        desc.maxDistance = 25;
        desc.volume = 1.0f;
        desc.bus = audio::AudioBus::Effects;
        std::string reason;
        const std::uint32_t id = positional.create(desc, error ? &reason : nullptr);
        set.ids[i] = id;
        // Id 0 marks a voice that failed to load; the loop goes on, so one missing file does not
        // cost the car its other sounds.
        if (id == 0) {
            if (error) *error += reason + "\n";
            continue;
        }
        positional.setFixedVolume(id, true);
        if (desc.type == audio::SoundType::LoopingPositional) positional.play(id);
    }
    return set;
}

void CarSoundSet::release() {
    if (!audio) return;
    for (std::uint32_t& id : ids) {
        audio->remove(id);
        id = 0;
    }
}

void CarSoundSet::setPosition(const audio::Vec3& position) {
    if (!audio) return;
    for (const std::uint32_t id : ids) audio->setPosition(id, position);
}

void CarSoundSet::update(float tach, std::int32_t gear, bool throttleHeld) {
    if (!audio) return;
    const bool neutral = gear < 0;
    if (!throttleHeld) {
        // Releasing the throttle rearms the rev. While it stays held the latch allows one rev
        // only, but a press made during a rev still sounding is not latched and starts a new one
        // when that ends.
        revving = false;
    } else if (!revving && neutral && !audio->isPlaying(id(CarVoice::Rev))) {
        play(CarVoice::Rev);
        revving = true;
    }
    CarVoice loop = CarVoice::Drive;
    // At a tach of 50 the pitch is 1.5 in the lower gears, but 1.25 in fifth gear, where the top
    // loop takes over with half the slope.
    float pitch = 1 + 0.01f * tach;
    if (neutral) {
        loop = CarVoice::Idle;
    } else if (gear == 4 && tach >= 50) {
        loop = CarVoice::TopDrive;
        pitch = 1 + 0.005f * tach;
    }
    for (const CarVoice v : kLoops) audio->setVolume(id(v), v == loop ? 1.0f : 0.0f);
    for (const CarVoice v : kLoops) {
        audio->setFrequency(id(v), v == loop ? audio->baseFrequency(id(v)) * pitch : 0.0f);
    }
}

void CarSoundSet::play(CarVoice voice) {
    if (audio) audio->play(id(voice));
}

void CarSoundSet::playIfIdle(CarVoice voice) {
    if (audio && !audio->isPlaying(id(voice))) audio->play(id(voice));
}

void CarSoundSet::stop(CarVoice voice) {
    if (audio) audio->stop(id(voice));
}

void CarSoundSet::launch() {
    play(CarVoice::Burnout);
    if (classValue >= 0.9f) {
        if (audio) audio->setVolume(id(CarVoice::Roar), 0.8f);
        play(CarVoice::Roar);
    }
}

double throttleFromActions(const input::ActionFrame& frame, std::int32_t throttleStep) {
    const double value = frame[Action::Accelerate];
    if (!analog(frame, Action::Accelerate)) return value >= 0.5 ? 1.0 : 0.0;
    // Step 5 scales the pedal by 1.5 - 0.6 = 0.9; step 0 scales by 1.4, so the cap is reached at
    // about 0.71 of the travel.
    return std::min(1.0, (1.5 - (throttleStep + 1) * 0.1) * value);
}

std::optional<double> steeringFromActions(SteerState& state, const input::ActionFrame& frame, double dt) {
    const double x = 4 * dt;
    // The ramps use the held flags of the previous call, so the first tick of a press still yields
    // 0.1. After that the ramp grows by 4 per second and reaches 2.5 in about 0.6 s; letting go
    // resets it.
    state.leftRamp = state.leftHeld ? std::min(2.5, state.leftRamp + x) : 0.1;
    state.rightRamp = state.rightHeld ? std::max(-2.5, state.rightRamp - x) : -0.1;
    const bool leftAxis = analog(frame, Action::SteerLeft), rightAxis = analog(frame, Action::SteerRight);
    state.leftHeld = held(frame, Action::SteerLeft) && !leftAxis;
    state.rightHeld = held(frame, Action::SteerRight) && !rightAxis;
    const double left = frame[Action::SteerLeft], right = frame[Action::SteerRight];
    std::optional<double> result;
    if (leftAxis) {
        if (rightAxis) {
            // Equal pulls on both axes give a result of 0, which differs from no result at all.
            if (left > 0 || right > 0) result = left * 2.75 - right * 2.75;
        } else if (left > 0) {
            result = left * 2.75;
        }
    } else if (rightAxis && right > 0) {
        result = -right * 2.75;
    }
    // Keys override an analog value, and with both keys held the right one wins because it is
    // assigned last.
    if (state.leftHeld) result = 2 * state.leftRamp;
    if (state.rightHeld) result = 2 * state.rightRamp;
    return result;
}

}  // namespace tvx::race
