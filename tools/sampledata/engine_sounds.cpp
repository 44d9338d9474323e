// The engine sounds of the race, as WAV files in the archive's "sounds"
// folder: ten voices for each of the three engine families (junker, medium,
// turbo) and the shared voices (three brake squeals, the roar of a powerful
// launch, the crash). The three engine loops of a family (idle, drive, top
// drive) are steady tones that hold whole cycles, so they loop without a
// seam; each family has its own base pitch, and the top-drive loop sits 1.2
// times above the drive loop, where the race's switch between the two keeps
// the pitch (1 + 0.005 x 50 times 1.2 is 1 + 0.01 x 50).

#include <cstdint>
#include <string>

#include "sample_game.h"
#include "sound_writer.h"

namespace tvx::sampledata {

namespace {

constexpr std::int32_t kRate = 22050;

struct Family {
    const char* prefix;
    int pitch;  // Hz of the drive loop at its own rate
    Wave body;  // the timbre under the fundamental
};

constexpr Family kFamilies[] = {{"CARSND_JUNKER_", 48, Wave::Square},
                                {"CARSND_MEDIUM_", 60, Wave::Saw},
                                {"CARSND_TURBO_", 72, Wave::Triangle}};

// A steady engine note at `hz` (whole Hz) for `seconds` (whole seconds): a
// strong fundamental with two harmonics and the family's timbre.
void engineNote(Synth& s, double seconds, int hz, Wave body) {
    s.drone(0, seconds, hz, 0.45f);
    s.drone(0, seconds, 2.0 * hz, 0.18f);
    s.drone(0, seconds, 3.0 * hz, 0.08f);
    s.drone(0, seconds, hz, 0.12f, body);
}

Bytes wav(Synth& s, float peak) {
    s.normalize(peak);
    return encodeWav(s.mono(), 16);
}

Bytes idle(const Family& f) {  // two seconds of a loping idle, a little lower than the drive loop
    Synth s(kRate);
    engineNote(s, 2.0, f.pitch - 6, f.body);
    s.tremolo(3.0, 0.3f);
    return wav(s, 0.7f);
}

Bytes drive(const Family& f) {
    Synth s(kRate);
    engineNote(s, 1.0, f.pitch, f.body);
    return wav(s, 0.75f);
}

Bytes topDrive(const Family& f) {
    Synth s(kRate);
    engineNote(s, 1.0, f.pitch * 6 / 5, f.body);
    return wav(s, 0.75f);
}

Bytes rev(const Family& f) {  // the throttle blipped in neutral
    Synth s(kRate);
    s.tone(0, 0.45, f.pitch, 2.2 * f.pitch, 0.5f, Wave::Saw);
    s.tone(0.45, 0.6, 2.2 * f.pitch, f.pitch, 0.5f, Wave::Saw, 1.5);
    s.tone(0, 1.05, 2.0 * f.pitch, 2.0 * f.pitch, 0.1f, f.body, 2);
    return wav(s, 0.7f);
}

Bytes gearShift(const Family& f) {  // a clunk
    Synth s(kRate);
    s.noise(0, 0.08, 0.7f, 0.7, 40);
    s.tone(0, 0.2, 2.5 * f.pitch, 1.2 * f.pitch, 0.4f, Wave::Square, 18);
    return wav(s, 0.6f);
}

Bytes nitro(const Family& f) {  // a rising hiss
    Synth s(kRate);
    s.noise(0, 1.4, 0.5f, 0.2, 1.2);
    s.tone(0, 1.4, 3.0 * f.pitch, 6.0 * f.pitch, 0.15f, Wave::Saw, 1.0);
    return wav(s, 0.6f);
}

Bytes burnout(const Family& f, int variant) {  // tyres screaming under the launch
    Synth s(kRate, static_cast<std::uint32_t>(7 + variant));
    const double length = 1.2 + 0.3 * variant;
    s.noise(0, length, 0.45f, 0.35, 1.2);
    s.tone(0, length, 1100 + 150 * variant, 900 + 120 * variant, 0.22f, Wave::Triangle, 1.4);
    s.tone(0, length, f.pitch * 2.0, f.pitch * 2.6, 0.2f, f.body, 1.0);
    s.tremolo(9 + 2 * variant, 0.35f);
    return wav(s, 0.65f);
}

Bytes blowOut(const Family& f) {  // a bang, then a dying sputter
    Synth s(kRate, 3);
    s.noise(0, 0.35, 0.9f, 0.8, 10);
    s.tone(0, 0.3, 110, 40, 0.6f, Wave::Sine, 10);
    for (int i = 0; i < 6; ++i) {
        const double at = 0.4 + i * 0.16;
        s.tone(at, 0.1, f.pitch * 0.8, f.pitch * 0.6, 0.35f, f.body, 12);
        s.noise(at, 0.06, 0.2f, 0.5, 30);
    }
    return wav(s, 0.75f);
}

Bytes brake(double seconds, double hz, float level) {  // a squeal with a wobble
    Synth s(kRate, 5);
    s.tone(0, seconds, hz, hz * 0.92, level, Wave::Triangle, 2.0 / seconds);
    s.tone(0, seconds, hz * 1.5, hz * 1.4, level * 0.4f, Wave::Sine, 2.0 / seconds);
    s.noise(0, seconds, level * 0.4f, 0.4, 3.0 / seconds);
    s.tremolo(14, 0.3f);
    return wav(s, 0.5f + level * 0.3f);
}

Bytes roar() {  // a deep open-exhaust roar
    Synth s(kRate, 11);
    s.tone(0, 1.6, 55, 95, 0.5f, Wave::Saw, 0.9);
    s.tone(0, 1.6, 110, 190, 0.25f, Wave::Square, 1.1);
    s.noise(0, 1.6, 0.3f, 0.85, 1.3);
    s.tremolo(22, 0.3f);
    return wav(s, 0.8f);
}

Bytes crash() {  // a bang and the clatter of panels
    Synth s(kRate, 13);
    s.noise(0, 0.5, 1.0f, 0.6, 7);
    s.tone(0, 0.35, 90, 35, 0.7f, Wave::Sine, 9);
    for (int i = 0; i < 5; ++i) s.tone(0.05 + 0.07 * i, 0.3, 900 + 310 * i, 860 + 300 * i, 0.18f, Wave::Square, 14);
    return wav(s, 0.8f);
}

}  // namespace

void addEngineSounds(SampleGame& game) {
    const auto add = [&](const std::string& name, const char* what, Bytes data) {
        game.add(Place::Archive, "sounds\\" + name, std::string("engine sounds (race): ") + what, std::move(data));
    };
    for (const Family& f : kFamilies) {
        const std::string p = f.prefix;
        add(p + "IDLE.WAV", "idle loop", idle(f));
        add(p + "GEARSHIFT.WAV", "gear shift", gearShift(f));
        add(p + "DRIVE.WAV", "drive loop", drive(f));
        add(p + "TOPDRIVE.WAV", "fifth-gear drive loop", topDrive(f));
        add(p + "REV.WAV", "rev in neutral", rev(f));
        add(p + "NITRO.WAV", "nitrous", nitro(f));
        for (int v = 1; v <= 3; ++v) add(p + "BURNOUT" + std::to_string(v) + ".WAV", "burnout at the launch", burnout(f, v));
        add(p + "BLOWOUT.WAV", "blown engine", blowOut(f));
    }
    add("CARSND_BRAKESOFT.WAV", "soft braking", brake(0.4, 1500, 0.3f));
    add("CARSND_BRAKEMEDIUM.WAV", "medium braking", brake(0.7, 1350, 0.45f));
    add("CARSND_BRAKEHARD.WAV", "hard braking", brake(1.0, 1200, 0.6f));
    add("ROAR.WAV", "roar of a powerful launch", roar());
    add("CarCrash.wav", "collision", crash());
}

}  // namespace tvx::sampledata
