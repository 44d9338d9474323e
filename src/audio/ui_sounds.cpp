/*
 * Maps menu sound numbers to emitters of the positional layer and logs the requests. load builds
 * the bank from the table and has to run before anything is heard; until then the audio pointer is
 * null and the calls make no sound. A sound that could not be created keeps emitter 0 and does not
 * stop the rest from loading. The ambience sits outside the table with an emitter of its own and
 * is logged as index -1.
 */
#include "audio/ui_sounds.h"

namespace tvx::audio {
namespace {

constexpr std::size_t kMaxEvents = 4096;
constexpr std::size_t kDroppedEvents = 2048;
constexpr double kMaxDistance = 75.0;
constexpr float kDuckedVolume = 0.1f;

bool isVoiceTip(std::int32_t index) { return index >= 19 && index <= 30; }

}  // namespace

const std::array<UiSoundRow, kUiSoundCount>& uiSoundTable() {
    using T = SoundType;
    // Rows follow the numbers of UiSound, so a row's position is its identity: the null file keeps
    // slot 4 empty and Revs at 5.
    static const std::array<UiSoundRow, kUiSoundCount> table = {{
        {"LOADING.WAV", T::LoopingPositional},
        {"ButtonClick.WAV", T::Flat},
        {"KeyHit.WAV", T::Flat},
        {"MouseOver.WAV", T::Flat},
        {nullptr, T::Flat},
        {"Revs.WAV", T::Flat},
        {"Lose_Race.WAV", T::Flat},
        {"Win_Race.WAV", T::Flat},
        {"Start_1.WAV", T::Flat},
        {"Start_2.WAV", T::Flat},
        {"Start_3.WAV", T::Flat},
        {"Start_GO.WAV", T::Flat},
        {"RubberStamp.WAV", T::Flat},
        {"Work_On_It.WAV", T::Flat},
        {"Engine_Damage.wav", T::Flat},
        {"Title.ogg", T::Flat},
        {"bullet_time_enter.wav", T::Flat},
        {"bullet_time_inside.wav", T::LoopingPositional},
        {"bullet_time_exit.wav", T::Flat},
        {"Welcome_Screen.ogg", T::Flat},
        {"Garage_Screen.ogg", T::Flat},
        {"Torvex_Drag_Tour.ogg", T::Flat},
        {"Last_Minute_Tweaks.ogg", T::Flat},
        {"Opponent_Screen.ogg", T::Flat},
        {"Paint_Car_Screen.ogg", T::Flat},
        {"Parts_Store.ogg", T::Flat},
        {"Profile_Screen.ogg", T::Flat},
        {"Racing_Events.ogg", T::Flat},
        {"Shopper.ogg", T::Flat},
        {"Skip_to_Race_Day.ogg", T::Flat},
        {"Starting_a_Race.ogg", T::Flat},
    }};
    return table;
}

AudioBus uiSoundBus(UiSound sound) {
    const auto index = static_cast<std::int32_t>(sound);
    if (isVoiceTip(index)) return AudioBus::Voices;
    return sound == UiSound::Title ? AudioBus::Music : AudioBus::Effects;
}

std::optional<std::size_t> UiSounds::slot(UiSound sound) {
    const auto index = static_cast<std::int32_t>(sound);
    // Callers can cast any number to UiSound, so the range is checked before it indexes the
    // emitters.
    if (index < 0 || index >= static_cast<std::int32_t>(kUiSoundCount)) return std::nullopt;
    return static_cast<std::size_t>(index);
}

void UiSounds::load(PositionalAudio& audio, std::string* error) {
    audio_ = &audio;
    emitters_.fill(0);
    ambience_ = 0;
    voiceTipsEnabled = true;
    events.clear();
    auto create = [&](const SoundDesc& desc) {
        std::string reason;
        const std::uint32_t id = audio.create(desc, &reason);
        // Appended, not assigned, so one load can report several missing files.
        if (id == 0 && error != nullptr) *error += reason + "\n";
        return id;
    };
    const auto& table = uiSoundTable();
    for (std::size_t i = 0; i < kUiSoundCount; ++i) {
        if (table[i].file == nullptr) continue;
        const auto sound = static_cast<UiSound>(i);
        emitters_[i] = create({table[i].file, table[i].type, kMaxDistance, 1.0f, uiSoundBus(sound)});
    }
    ambience_ = create({kMenuAmbienceFile, SoundType::LoopingPositional, kMaxDistance, 1.0f, AudioBus::Music});
}

std::uint32_t UiSounds::emitterOf(UiSound sound) const {
    const auto i = slot(sound);
    return i ? emitters_[*i] : 0;
}

void UiSounds::play(UiSound sound) {
    const auto index = static_cast<std::int32_t>(sound);
    if (isVoiceTip(index) && !voiceTipsEnabled) return;
    // Logged before the null check, so a request counts even with no audio loaded.
    logEvent('P', index);
    if (audio_ != nullptr) audio_->play(emitterOf(sound));
}

void UiSounds::playIfIdle(UiSound sound) {
    // Records the request whether or not the sound then starts.
    logEvent('I', static_cast<std::int32_t>(sound));
    if (audio_ == nullptr) return;
    const std::uint32_t emitter = emitterOf(sound);
    if (!audio_->isPlaying(emitter)) audio_->play(emitter);
}

bool UiSounds::isPlaying(UiSound sound) { return audio_ != nullptr && audio_->isPlaying(emitterOf(sound)); }

void UiSounds::stop(UiSound sound) {
    if (audio_ == nullptr) return;
    const std::uint32_t emitter = emitterOf(sound);
    // Asked before the stop, since only a sound that was playing is logged.
    if (audio_->isPlaying(emitter)) logEvent('S', static_cast<std::int32_t>(sound));
    audio_->stop(emitter);
}

void UiSounds::playMusic() {
    // When the ambience is already playing, the loop is not restarted and repeated calls add no
    // log entries.
    if (audio_ == nullptr || audio_->isPlaying(ambience_)) return;
    audio_->play(ambience_);
    logEvent('P', -1);
}

void UiSounds::stopMusic() {
    if (audio_ == nullptr) return;
    if (audio_->isPlaying(ambience_)) logEvent('S', -1);
    audio_->stop(ambience_);
}

void UiSounds::duckMusic(bool ducked) {
    // Sets a fixed level, so ducking twice leaves 0.1 and not 0.01.
    if (audio_ != nullptr) audio_->setVolume(ambience_, ducked ? kDuckedVolume : 1.0f);
}

void UiSounds::logEvent(char kind, std::int32_t index) {
    // Drops the older half in one go, so the shift is paid once per 2048 events: at 4096 entries
    // 2048 remain and the new one makes 2049.
    if (events.size() >= kMaxEvents) events.erase(events.begin(), events.begin() + kDroppedEvents);
    events.push_back({kind, index});
}

}  // namespace tvx::audio
