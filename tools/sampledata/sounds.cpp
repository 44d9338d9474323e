// The menu sound bank: clicks, beeps, jingles and engine noises as WAV files
// in the archive, music, the menu ambience and the spoken screen tips as Ogg
// Vorbis files in the game folder. All made by the synthesiser from fixed
// parameters, so every run writes the same bytes.

#include <cctype>
#include <functional>

#include "sample_media.h"

namespace tvx::sampledata {
namespace {

constexpr std::int32_t kRate = 22050;

struct WavSpec {
    const char* name;
    int bits;
    std::int32_t rate;
    bool stereo;
    std::function<void(Synth&)> make;
};

void loading(Synth& s) {  // a soft pulsing hum, one second, loops seamlessly
    s.drone(0, 1.0, 110, 0.35f);
    s.drone(0, 1.0, 220, 0.2f, Wave::Triangle);
    s.drone(0, 1.0, 330, 0.08f);
    s.tremolo(2.0, 0.6f);
}

void buttonClick(Synth& s) {
    s.noise(0, 0.015, 0.6f, 0.2, 300);
    s.tone(0, 0.04, 1800, 1500, 0.5f, Wave::Sine, 120);
}

void keyHit(Synth& s) {
    s.tone(0, 0.025, 2500, 2400, 0.35f, Wave::Square, 180);
    s.noise(0, 0.008, 0.3f, 0.1, 400);
}

void mouseOver(Synth& s) { s.tone(0, 0.07, 700, 1100, 0.5f, Wave::Sine, 25); }

void revs(Synth& s) {  // an engine blipped up and falling back
    s.tone(0, 0.9, 55, 160, 0.45f, Wave::Saw);
    s.tone(0, 0.9, 110, 320, 0.15f, Wave::Square);
    s.tone(0.9, 0.6, 160, 80, 0.45f, Wave::Saw, 1.5);
    s.tone(0.9, 0.6, 320, 160, 0.15f, Wave::Square, 1.5);
    s.tremolo(28, 0.35f);
}

void loseRace(Synth& s) {  // three falling notes, the last one sagging
    s.tone(0.0, 0.3, 392.0, 392.0, 0.5f, Wave::Triangle, 2);
    s.tone(0.3, 0.3, 329.6, 329.6, 0.5f, Wave::Triangle, 2);
    s.tone(0.6, 0.8, 261.6, 233.1, 0.55f, Wave::Triangle, 1.5);
}

void winRace(Synth& s) {  // a rising major arpeggio
    const double notes[] = {523.3, 659.3, 784.0, 1046.5};
    for (int i = 0; i < 4; ++i) {
        const double length = i == 3 ? 0.7 : 0.14;
        s.tone(i * 0.14, length, notes[i], notes[i], 0.35f, Wave::Square, i == 3 ? 2.5 : 6);
        s.tone(i * 0.14, length, notes[i] * 2, notes[i] * 2, 0.15f, Wave::Sine, 4);
    }
}

void startBeep(Synth& s) { s.tone(0, 0.25, 440, 440, 0.45f, Wave::Square, 3); }
void startGo(Synth& s) { s.tone(0, 0.6, 880, 880, 0.45f, Wave::Square, 2); }

void rubberStamp(Synth& s) {  // a thump with a slap on top
    s.tone(0, 0.18, 120, 45, 0.8f, Wave::Sine, 22);
    s.noise(0, 0.05, 0.5f, 0.6, 70);
}

void workOnIt(Synth& s) {  // a ratchet, then the clink of a spanner
    for (int i = 0; i < 6; ++i) {
        s.noise(i * 0.07, 0.02, 0.5f, 0.3, 250);
        s.tone(i * 0.07, 0.015, 900, 900, 0.3f, Wave::Square, 200);
    }
    s.tone(0.45, 0.35, 2400, 2400, 0.35f, Wave::Sine, 12);
    s.tone(0.45, 0.35, 3610, 3610, 0.15f, Wave::Sine, 16);
}

void engineDamage(Synth& s) {  // a sputtering engine and a bang
    for (int i = 0; i < 9; ++i) {
        const double at = i * 0.12 + (i % 3) * 0.02;
        s.tone(at, 0.08, 75, 60, 0.5f, Wave::Saw, 10);
        s.noise(at, 0.05, 0.25f, 0.5, 40);
    }
    s.noise(1.15, 0.25, 0.8f, 0.75, 14);
    s.tone(1.15, 0.2, 90, 40, 0.6f, Wave::Sine, 12);
}

void bulletTimeEnter(Synth& s) {
    s.tone(0, 0.6, 1200, 150, 0.45f, Wave::Sine, 1.5);
    s.noise(0, 0.6, 0.12f, 0.95, 3);
}

void bulletTimeInside(Synth& s) {  // a slow, wide drone, one second, loops seamlessly
    s.drone(0, 1.0, 110, 0.3f, Wave::Triangle);
    s.drone(0, 1.0, 165, 0.2f);
    s.drone(0, 1.0, 220, 0.1f);
    s.tremolo(1.0, 0.4f);
}

void bulletTimeExit(Synth& s) {
    s.tone(0, 0.5, 150, 1200, 0.45f, Wave::Sine, 1.0);
    s.noise(0, 0.5, 0.1f, 0.95, 3);
}

const std::vector<WavSpec>& wavSpecs() {
    static const std::vector<WavSpec> specs = {
        {"LOADING.WAV", 16, kRate, false, loading},
        {"ButtonClick.WAV", 16, kRate, false, buttonClick},
        {"KeyHit.WAV", 8, 11025, false, keyHit},
        {"MouseOver.WAV", 8, 11025, false, mouseOver},
        {"Revs.WAV", 16, kRate, false, revs},
        {"Lose_Race.WAV", 16, kRate, true, loseRace},
        {"Win_Race.WAV", 16, kRate, true, winRace},
        {"Start_1.WAV", 16, kRate, false, startBeep},
        {"Start_2.WAV", 16, kRate, false, startBeep},
        {"Start_3.WAV", 16, kRate, false, startBeep},
        {"Start_GO.WAV", 16, kRate, false, startGo},
        {"RubberStamp.WAV", 16, kRate, false, rubberStamp},
        {"Work_On_It.WAV", 16, kRate, false, workOnIt},
        {"Engine_Damage.wav", 16, kRate, false, engineDamage},
        {"bullet_time_enter.wav", 16, kRate, false, bulletTimeEnter},
        {"bullet_time_inside.wav", 16, kRate, false, bulletTimeInside},
        {"bullet_time_exit.wav", 16, kRate, false, bulletTimeExit},
    };
    return specs;
}

Pcm makeWav(const WavSpec& sound) {
    Synth s(sound.rate);
    sound.make(s);
    return sound.stereo ? s.stereo(0.012, 0.8f) : s.mono();
}

// The title music: four bars at 120 beats a minute (A minor, F, C, G), bass,
// arpeggiated chords and a short lead line, in stereo.
Pcm titleMusic() {
    Synth s(kRate);
    const double bass[] = {110.0, 87.31, 130.81, 98.0};
    const double chords[4][3] = {{220.0, 261.63, 329.63}, {174.61, 220.0, 261.63}, {261.63, 329.63, 392.0},
                                 {196.0, 246.94, 293.66}};
    const double lead[16] = {659.3, 0, 587.3, 523.3, 523.3, 0, 440.0, 0, 523.3, 587.3, 659.3, 0, 587.3, 0, 493.9, 0};
    for (int bar = 0; bar < 4; ++bar) {
        const double t0 = bar * 2.0;
        for (int beat = 0; beat < 4; ++beat) {
            s.tone(t0 + beat * 0.5, 0.45, bass[bar], bass[bar], 0.4f, Wave::Triangle, 3);
        }
        for (int step = 0; step < 8; ++step) {
            const double hz = chords[bar][step % 3] * (step >= 6 ? 2 : 1);
            s.tone(t0 + step * 0.25, 0.22, hz, hz, 0.12f, Wave::Square, 8);
        }
        for (int n = 0; n < 4; ++n) {
            const double hz = lead[bar * 4 + n];
            if (hz > 0) s.tone(t0 + n * 0.5, 0.45, hz, hz, 0.25f, Wave::Sine, 1.5);
        }
    }
    s.normalize(0.7f);
    return s.stereo(0.015, 0.85f);
}

// Eight seconds of a soft chord that loops without a seam: every frequency
// holds whole cycles in eight seconds.
Pcm menuAmbience() {
    Synth s(kRate);
    s.drone(0, 8.0, 110.0, 0.25f);
    s.drone(0, 8.0, 220.0, 0.15f, Wave::Triangle);
    s.drone(0, 8.0, 277.125, 0.1f);
    s.drone(0, 8.0, 329.625, 0.1f);
    s.tremolo(0.25, 0.5f);
    s.normalize(0.5f);
    return s.stereo(0.0, 1.0f);
}

// A screen's spoken tip: a little chime, then one sung syllable per vowel of
// the file name, with a falling voice.
Pcm voiceTip(const std::string& name) {
    Synth s(kRate);
    s.tone(0.0, 0.12, 880, 880, 0.25f, Wave::Sine, 10);
    s.tone(0.1, 0.2, 1318.5, 1318.5, 0.25f, Wave::Sine, 8);
    double at = 0.35;
    int syllable = 0;
    for (char c : name.substr(0, name.find('.'))) {
        const char v = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (v != 'a' && v != 'e' && v != 'i' && v != 'o' && v != 'u') continue;
        const double pitch = 150.0 - 4.0 * syllable + (syllable % 2 == 0 ? 12.0 : 0.0);
        s.vowel(at, 0.17, pitch, v, 0.5f);
        at += 0.21;
        ++syllable;
    }
    s.normalize(0.7f);
    return s.mono();
}

const char* const kVoiceTips[] = {
    "Welcome_Screen.ogg",   "Garage_Screen.ogg", "Torvex_Drag_Tour.ogg", "Last_Minute_Tweaks.ogg",
    "Opponent_Screen.ogg",  "Paint_Car_Screen.ogg", "Parts_Store.ogg",   "Profile_Screen.ogg",
    "Racing_Events.ogg",    "Shopper.ogg",       "Skip_to_Race_Day.ogg", "Starting_a_Race.ogg",
};

struct Encoded {
    std::vector<SoundFile> files;
    std::string error;
};

Encoded encodeAll() {
    Encoded result;
    for (const WavSpec& sound : wavSpecs()) {
        result.files.push_back({sound.name, std::string("sounds\\") + sound.name, Place::Archive,
                                encodeWav(makeWav(sound), sound.bits)});
    }
    std::vector<std::string> oggNames{"Title.ogg", "LONG_MENU_AMBIENT.OGG"};
    std::vector<Pcm> oggSounds{titleMusic(), menuAmbience()};
    for (const char* tip : kVoiceTips) {
        oggNames.emplace_back(tip);
        oggSounds.push_back(voiceTip(tip));
    }
    std::vector<Bytes> encoded;
    if (!encodeOggVorbis(oggSounds, encoded, result.error)) {
        result.files.clear();
        return result;
    }
    for (std::size_t i = 0; i < oggNames.size(); ++i) {
        result.files.push_back({oggNames[i], "ogg/" + oggNames[i], Place::Folder, std::move(encoded[i])});
    }
    return result;
}

}  // namespace

bool menuSoundFiles(std::vector<SoundFile>& files, std::string& error) {
    static const Encoded encoded = encodeAll();
    files = encoded.files;
    error = encoded.error;
    return error.empty();
}

void addSounds(SampleGame& game) {
    std::vector<SoundFile> files;
    std::string error;
    if (!menuSoundFiles(files, error)) {
        game.errors.push_back("sounds: " + error);
        return;
    }
    for (SoundFile& f : files) {
        const bool ogg = f.place == Place::Folder;
        game.add(f.place, f.path, ogg ? "menu sound bank: music, ambience or voice tip" : "menu sound bank",
                 std::move(f.data));
    }
}

}  // namespace tvx::sampledata
