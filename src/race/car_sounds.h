#pragma once
// The sound of one car in a race: thirteen emitters of the positional audio
// (three engine loops, the one-shot voices of shifts, revs, nitrous, brakes,
// burnout, roar, crash and blow-out), an engine family chosen by the car's
// power factor, and the per-tick engine mix that keeps exactly one of the
// three loops audible and sets its pitch by the tachometer. Beside it the
// two mappings from the game actions to the player's throttle amount and
// steering direction. Main thread only; the positional audio talks to the
// audio thread under the mixer's lock.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "audio/positional_audio.h"
#include "input/input_system.h"

namespace tvx::race {

// Index into CarSoundSet::ids.
enum class CarVoice : std::int32_t {
    Idle = 0,
    GearShift = 1,
    Drive = 2,
    TopDrive = 3,
    Rev = 4,
    Nitro = 5,
    BrakeSoft = 6,
    BrakeMedium = 7,
    BrakeHard = 8,
    Burnout = 9,
    Roar = 10,
    Crash = 11,
    BlowOut = 12,
};
inline constexpr std::size_t kCarVoiceCount = 13;

// 2 (turbo) above 0.6, 1 (medium) above 0.2, else 0 (junker).
std::int32_t engineClassFor(float powerFactor);
// "CARSND_TURBO_", "CARSND_MEDIUM_", "CARSND_JUNKER_".
std::string_view engineSoundPrefix(std::int32_t engineClass);
// The file of a voice for a family prefix and burnout variant.
std::string carVoiceFile(CarVoice voice, std::string_view prefix, std::int32_t burnoutVariant);

class CarSoundSet {
public:
    // Loads every voice (one that cannot be loaded stays silent, its reason
    // and a line feed appended to `error` when given), makes each volume
    // fixed and starts the three engine loops.
    static CarSoundSet create(audio::PositionalAudio& audio, float powerFactor, std::int32_t burnoutVariant,
                              std::string* error = nullptr);

    // Removes the emitters, voice by voice; the set is silent afterwards.
    void release();
    void setPosition(const audio::Vec3& position);
    // The engine mix of one tick: `tach` is the tachometer value (the engine
    // speed in neutral), `gear` -1 for neutral.
    void update(float tach, std::int32_t gear, bool throttleHeld);
    void play(CarVoice voice);
    void playIfIdle(CarVoice voice);
    void stop(CarVoice voice);
    // The burnout, and the roar for a power factor of 0.9 or more.
    void launch();

    std::uint32_t id(CarVoice voice) const { return ids[static_cast<std::size_t>(voice)]; }

    audio::PositionalAudio* audio = nullptr;
    std::int32_t engineClass = 0;
    float classValue = 0;
    bool revving = false;
    std::array<std::uint32_t, kCarVoiceCount> ids{};
};

// The ramps of the digital steering keys, kept for the whole race.
struct SteerState {
    double leftRamp = 0.1;
    double rightRamp = -0.1;
    bool leftHeld = false;
    bool rightHeld = false;
};

// The throttle amount 0..1 of a tick: a key gives 1 or 0, an analog pedal
// is scaled by the throttle step (the default step 5 by 0.9).
double throttleFromActions(const input::ActionFrame& frame, std::int32_t throttleStep);
// The steering value of a tick, positive to the left; none when neither
// direction is asked for.
std::optional<double> steeringFromActions(SteerState& state, const input::ActionFrame& frame, double dt);

}  // namespace tvx::race
