// The sound settings (screen 4): two level bars of ten segments (effects on
// the left, music on the right), a switch under each, and tick boxes for a
// quiet menu ambience and for no screen music, all in the retail settings
// record. A change is applied at once through the applySound service; the
// options screen writes the record when the player leaves the options.

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "core/log.h"
#include "save/settings_blob.h"
#include "ui/builtin_screens.h"
#include "ui/menu_system.h"
#include "ui/retail_options.h"
#include "ui/screen_ids.h"

namespace tvx::ui {

namespace {

// Entries of the retail settings record.
constexpr std::int32_t kEffectsOn = 13, kEffectsLevel = 14, kMusicOn = 15, kMusicLevel = 16;
constexpr std::int32_t kAmbienceLow = 46, kScreenMusicOff = 47;

// Image list indices.
constexpr std::int32_t kLeftBar = 0, kEffectsOffPicture = 10, kRightBar = 11, kMusicOffPicture = 21;
constexpr std::int32_t kAmbienceTick = 22, kScreenMusicTick = 23;

// Ref ids of the buttons with a rollover.
constexpr std::int32_t kAmbienceRef = 26, kScreenMusicRef = 27, kBackRef = 28;

// Top bytes of the pick keys of the regions without a rollover, and of the
// minus and plus buttons.
constexpr std::uint32_t kLeftBarKey0 = 0xF8, kRightBarKey0 = 0x98;  // level 0; each next level 8 lower
constexpr std::uint32_t kLeftMinus = 0xFF, kLeftPlus = 0xA8, kRightMinus = 0xA0, kRightPlus = 0x48;
constexpr std::uint32_t kEffectsSwitch = 0x40, kMusicSwitch = 0x38;
constexpr std::uint16_t kTopLevel = 9;

// The levels the bars are set to, shared by every sound screen for the run.
std::uint16_t effectsLevel = 0;
std::uint16_t musicLevel = 0;

struct Button {
    const char* image;
    std::int32_t ref;
    std::uint32_t pickKey;
    bool blend;
};
constexpr Button kButtons[] = {
    {"menu\\display\\display_advanced_select.TGA", kAmbienceRef, 0x28000000u, true},
    {"menu\\display\\display_advanced_select.TGA", kScreenMusicRef, 0x20000000u, true},
    {"menu\\sound\\sound_leftminus_roll.jpg", 0, 0xFF000000u, false},
    {"menu\\sound\\sound_leftplus_roll.jpg", 1, 0xA8000000u, false},
    {"menu\\sound\\sound_rightminus_roll.jpg", 12, 0xA0000000u, false},
    {"menu\\sound\\sound_rightplus_roll.jpg", 13, 0x48000000u, false},
    {"menu\\sound\\sound_back_roll.jpg", kBackRef, 0x30000000u, false},
};

// The bar level a segment key stands for, from the key's top byte.
std::optional<std::uint16_t> barLevel(std::uint32_t top, std::uint32_t level0) {
    if (top > level0 || (level0 - top) % 8 != 0 || (level0 - top) / 8 > kTopLevel) return std::nullopt;
    return static_cast<std::uint16_t>((level0 - top) / 8);
}

std::uint16_t lower(std::uint16_t level) { return level == 0 ? 0 : static_cast<std::uint16_t>(level - 1); }
std::uint16_t raise(std::uint16_t level) { return std::min<std::uint16_t>(level + 1, kTopLevel); }

class SoundScreen final : public Screen {
public:
    explicit SoundScreen(MenuSystem& menus)
        : Screen(menus, kSoundScreen, "menu\\sound\\sound_background.jpg", "menu\\sound\\sound_hit.tga",
                 "menu\\sound\\sound_ref.tga") {}

    void enter() override {
        loadRefMap();
        for (int i = 1; i <= 10; ++i) addStateImage(fmt::format("menu\\sound\\sound_lbar{}.jpg", i), 1 + i, 0, 0, false);
        addStateImage("menu\\sound\\sound_check1_roll.jpg", 24, 0, 0, false);
        for (int i = 1; i <= 10; ++i) addStateImage(fmt::format("menu\\sound\\sound_rbar{}.jpg", i), 13 + i, 0, 0, false);
        addStateImage("menu\\sound\\sound_check2_roll.jpg", 25, 0, 0, false);
        for (const Button& b : kButtons) addRollover(b.image, b.ref, static_cast<std::int32_t>(b.pickKey), 0, 0, b.blend);
        musicLevel = static_cast<std::uint16_t>(value(kMusicLevel));
        effectsLevel = static_cast<std::uint16_t>(value(kEffectsLevel));
        if (!menus.preloading && menus.services.applySound) menus.services.applySound();
    }

    void drawOptionStates() override {
        drawBar(kRightBar, value(kMusicLevel));
        drawBar(kLeftBar, value(kEffectsLevel));
        if (value(kEffectsOn) == 0) drawRefImage(kEffectsOffPicture);
        if (value(kMusicOn) == 0) drawRefImage(kMusicOffPicture);
        if (value(kAmbienceLow) != 0) drawRefImage(kAmbienceTick);
        if (value(kScreenMusicOff) != 0) drawRefImage(kScreenMusicTick);
        Screen::drawOptionStates();
    }

    void onClick(std::int32_t pickKey) override {
        core::logDebug("value: 0x{:x}", static_cast<std::uint32_t>(pickKey));
        if (cycleOption(pickKey)) return;
        const std::int32_t index = findRollover(pickKey);
        if (index >= 0) {
            switch (rollovers[static_cast<std::size_t>(index)].refId) {
            case kAmbienceRef: {
                const bool low = toggle(kAmbienceLow);
                menus.duckMusic(low ? 0.1f : 1.0f);
                return;
            }
            case kScreenMusicRef:
                toggle(kScreenMusicOff);
                return;
            case kBackRef:
                menus.gotoScreen(kOptionsScreen);
                return;
            default:
                break;
            }
        }
        const std::uint32_t top = static_cast<std::uint32_t>(pickKey) >> 24;
        if (const auto level = barLevel(top, kLeftBarKey0)) {
            effectsLevel = *level;
        } else if (const auto level2 = barLevel(top, kRightBarKey0)) {
            musicLevel = *level2;
        } else if (top == kLeftMinus) {
            effectsLevel = lower(effectsLevel);
        } else if (top == kLeftPlus) {
            effectsLevel = raise(effectsLevel);
        } else if (top == kRightMinus) {
            musicLevel = lower(musicLevel);
        } else if (top == kRightPlus) {
            musicLevel = raise(musicLevel);
        } else if (top == kEffectsSwitch) {
            if (toggle(kEffectsOn)) set(kEffectsLevel, effectsLevel);
        } else if (top == kMusicSwitch) {
            if (toggle(kMusicOn)) set(kMusicLevel, musicLevel);
        }
        if (top != kEffectsSwitch && value(kEffectsOn) != 0) set(kEffectsLevel, effectsLevel);
        if (value(kMusicOn) != 0) set(kMusicLevel, musicLevel);
        if (menus.services.applySound) menus.services.applySound();
    }

    void update() override {
        if (menus.keys.consume(kDikEscape)) menus.gotoScreen(kOptionsScreen);
    }

private:
    std::int32_t value(std::int32_t option) const { return optionValue(menus.settings(), option).value_or(0); }
    void set(std::int32_t option, std::int32_t v) { setOptionValue(menus.settings(), option, v); }

    // 0 becomes 1, anything else 0; true when it became 1.
    bool toggle(std::int32_t option) {
        const bool on = value(option) == 0;
        set(option, on ? 1 : 0);
        return on;
    }

    // Segments first .. first + level: at least one, at most ten.
    void drawBar(std::int32_t first, std::int32_t level) {
        const std::int32_t last = first + std::clamp<std::int32_t>(level, 0, kTopLevel);
        for (std::int32_t i = first; i <= last; ++i) drawRefImage(i);
    }
};

}  // namespace

std::unique_ptr<Screen> makeSoundScreen(MenuSystem& menus) { return std::make_unique<SoundScreen>(menus); }

}  // namespace tvx::ui
