#pragma once
// The menu sound bank: 31 numbered, non-positional sounds (clicks, jingles,
// race cues, the title music and the screens' spoken tips) and the looping
// menu ambience, each one emitter of the positional layer. It keeps a
// bounded log of what it was asked to do, for the self-tests.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/positional_audio.h"

namespace tvx::audio {

enum class UiSound : std::int32_t {
    Loading = 0,
    ButtonClick = 1,
    KeyHit = 2,
    MouseOver = 3,
    Unused4 = 4,  // no file
    Revs = 5,
    LoseRace = 6,
    WinRace = 7,
    Start1 = 8,
    Start2 = 9,
    Start3 = 10,
    StartGo = 11,
    RubberStamp = 12,
    WorkOnIt = 13,
    EngineDamage = 14,
    Title = 15,
    BulletTimeEnter = 16,
    BulletTimeInside = 17,
    BulletTimeExit = 18,
    WelcomeScreen = 19,  // 19 to 30: the screens' spoken tips
    GarageScreen = 20,
    DragTour = 21,
    LastMinuteTweaks = 22,
    OpponentScreen = 23,
    PaintCarScreen = 24,
    PartsStore = 25,
    ProfileScreen = 26,
    RacingEvents = 27,
    Shopper = 28,
    SkipToRaceDay = 29,
    StartingARace = 30,
};
inline constexpr std::size_t kUiSoundCount = 31;

struct UiSoundRow {
    const char* file = nullptr;  // none for an empty slot
    SoundType type = SoundType::Flat;
};

// The UI sound table, indexed by UiSound.
const std::array<UiSoundRow, kUiSoundCount>& uiSoundTable();
// Voices for the tips, music for the title, effects for the rest.
AudioBus uiSoundBus(UiSound sound);

inline constexpr const char* kMenuAmbienceFile = "LONG_MENU_AMBIENT.OGG";

struct UiSoundEvent {
    char kind = 'P';         // 'P' play, 'I' play-if-idle request, 'S' stop
    std::int32_t index = 0;  // -1 for the ambience
    bool operator==(const UiSoundEvent&) const = default;
};

class UiSounds {
public:
    // Builds the bank over `audio` (which must outlive it). Each sound that
    // cannot be loaded appends "<file>: <reason>\n" to `error` when given.
    void load(PositionalAudio& audio, std::string* error = nullptr);

    // Restarts the sound; a tip while tips are off is ignored (not logged).
    void play(UiSound sound);
    void playIfIdle(UiSound sound);
    bool isPlaying(UiSound sound);
    void stop(UiSound sound);
    void playMusic();
    void stopMusic();
    void duckMusic(bool ducked);
    void logEvent(char kind, std::int32_t index);

    std::uint32_t emitterOf(UiSound sound) const;
    std::uint32_t ambienceEmitter() const { return ambience_; }

    bool voiceTipsEnabled = true;  // written by the menus every frame
    std::vector<UiSoundEvent> events;  // oldest first, at most 4096

private:
    static std::optional<std::size_t> slot(UiSound sound);

    PositionalAudio* audio_ = nullptr;
    std::array<std::uint32_t, kUiSoundCount> emitters_{};
    std::uint32_t ambience_ = 0;
};

}  // namespace tvx::audio
