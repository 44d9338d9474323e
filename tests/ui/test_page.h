#pragma once
// The sample game's test page (menu\test\) as a screen: a click button with
// an opaque rollover, one with a blended rollover, two overlapping buttons, a
// region without a rollover, a button that cycles option 13 with its two
// state images, and buttons that open an information and a yes/no popup.
// It records what the runtime calls, and draws three lines of text (about
// 200 glyphs) as its overlay.

#include <cstdint>
#include <string>
#include <vector>

#include "audio/ui_sounds.h"
#include "ui/screen.h"

namespace tvx::ui::test {

class TestPage : public Screen {
public:
    // No retail screen has these ids.
    static constexpr std::int32_t kId = 40;
    static constexpr std::int32_t kOtherId = 41;

    static constexpr std::int32_t kClickKey = static_cast<std::int32_t>(0xF8000000u);
    static constexpr std::int32_t kGlowKey = static_cast<std::int32_t>(0xF4000000u);
    static constexpr std::int32_t kPlainKey = static_cast<std::int32_t>(0xF0000000u);  // no rollover
    static constexpr std::int32_t kOverlapAKey = static_cast<std::int32_t>(0xEC000000u);
    static constexpr std::int32_t kOverlapBKey = static_cast<std::int32_t>(0xE8000000u);
    static constexpr std::int32_t kSoundKey = static_cast<std::int32_t>(0xE4000000u);
    static constexpr std::int32_t kInfoKey = static_cast<std::int32_t>(0xE0000000u);
    static constexpr std::int32_t kAskKey = static_cast<std::int32_t>(0xDC000000u);
    static constexpr std::int32_t kSoundOption = 13;
    static constexpr std::int32_t kPopupX = 205, kPopupY = 235;

    explicit TestPage(MenuSystem& menus, std::int32_t id = kId);

    void onClick(std::int32_t pickKey) override;
    void onHover(std::int32_t pickKey) override;
    void update() override;
    void enter() override;
    void drawOverlay(std::int32_t pickKey) override;
    void afterPresent() override;
    void afterInput() override;
    void leave() override;
    void rawEvent(const SDL_Event& event) override;

    std::vector<std::string> calls;                    // "enter", "leave", "update", ... in order
    std::vector<std::int32_t> clicks;                  // pick keys given to onClick
    std::vector<audio::UiSoundEvent> soundsAtClick;    // the sound log when the last click came
    std::vector<std::int32_t> hovers;
    std::int32_t rawEvents = 0;
    bool preloadedEnter = false;  // an enter came while the menus preloaded
    bool infoVisible = false;
    bool askVisible = false;
    PopupResult popup;            // of the last update
    bool recordCalls = true;
    bool drawLines = true;
};

}  // namespace tvx::ui::test
