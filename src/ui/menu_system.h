#pragma once
// The menu runtime every menu screen runs on. It owns the screens, the
// sprite cache and the two menu fonts, keeps the menus' key, mouse and
// cursor state, turns a click on an image-map region into a pick key for
// the current screen, plays the menu sounds, writes the retail settings
// record and settings.json, and hands a requested race to the application.
// Everything is drawn on an 800 x 600 canvas letterboxed into the window;
// every menu coordinate is a canvas coordinate. Main thread only.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/bitmap_font.h"
#include "ui/key_codes.h"
#include "ui/screen.h"
#include "ui/sprite_cache.h"

union SDL_Event;

namespace tvx::core {
class Vfs;
struct Settings;
}  // namespace tvx::core
namespace tvx::save {
class SettingsBlob;
class ProfileManager;
struct BestTime;
}  // namespace tvx::save
namespace tvx::game {
class Career;
}
namespace tvx::audio {
class UiSounds;
}
namespace tvx::input {
class InputSystem;
}
namespace tvx::media {
class VideoPlayer;
}

namespace tvx::ui {

// The services other modules give the menus; an empty hook means no module
// provides it.
struct MenuServices {
    std::function<void()> applySound;                 // the record's volumes to the mixer
    std::function<bool(std::string&)> applyDisplay;   // the display settings, at the next frame
    std::function<void()> quit;                       // ends the main loop after this pass
    std::function<bool()> startRace;                  // the pending race set-up becomes the race
    std::function<bool()> quickRace;                  // a quick race as the pending set-up
};

// What the application hands the menus; everything pointed to is the
// application's and outlives them.
struct MenuDeps {
    const core::Vfs* vfs = nullptr;
    core::Settings* coreSettings = nullptr;
    std::filesystem::path settingsPath;  // settings.json; empty: never written
    std::filesystem::path savesDir;      // SETTINGS.CFG is written there
    save::SettingsBlob* retailSettings = nullptr;
    save::ProfileManager* profiles = nullptr;
    game::Career* career = nullptr;  // none while no career is loaded
    std::vector<save::BestTime>* bestTimes = nullptr;
    audio::UiSounds* sounds = nullptr;    // none: every sound call does nothing
    input::InputSystem* input = nullptr;  // none: no stick or pad cursor
    std::filesystem::path inputPath;      // input.json, written by the controls screen
    std::int32_t flowMode = 0;
    MenuServices services;
};

// The texts drawn in the current frame, oldest first. It keeps the storage
// of the texts it held, so a frame that prints what the last one printed
// allocates nothing.
class TextList {
public:
    void push_back(std::string_view text);
    void clear() { size_ = 0; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::string& operator[](std::size_t i) const { return texts_[i]; }
    std::vector<std::string>::const_iterator begin() const { return texts_.begin(); }
    std::vector<std::string>::const_iterator end() const {
        return texts_.begin() + static_cast<std::ptrdiff_t>(size_);
    }

private:
    std::vector<std::string> texts_;
    std::size_t size_ = 0;
};

inline constexpr std::int32_t kCursorMaxX = 767;
inline constexpr std::int32_t kCursorMaxY = 583;
inline constexpr std::size_t kHintCount = 50;

class MenuSystem {
public:
    explicit MenuSystem(MenuDeps deps);
    // Releases the title video's texture while a renderer is set, then the
    // screens, the fonts and the sprite cache.
    ~MenuSystem();
    MenuSystem(const MenuSystem&) = delete;
    MenuSystem& operator=(const MenuSystem&) = delete;

    // Loads both fonts, builds every registered screen once (enter, then
    // leave) and shows the main menu; false with the font loader's reason.
    bool start(std::string& error);

    // Input that comes after a click from the mouse waits until that click's
    // frame has run: the click lands where it was made, and the keys and
    // clicks after it reach the screen it leads to.
    void handleEvent(const SDL_Event& event);
    // One tick of the input system while the menus run: a press of the
    // accept or back action in it counts at the next frame even when it is
    // over by then.
    void inputTick();
    // One menu frame at the window size in pixels; dt counts at most 0.1 s.
    void frame(double dt, std::int32_t width, std::int32_t height);

    // Navigation. An id without a factory shows its placeholder screen.
    void gotoScreen(std::int32_t id);
    void openOptionsInGame();
    // The built screen of an id, building it from its factory on first use;
    // null without a factory or when it made none. Does not show it.
    Screen* screenFor(std::int32_t id);
    bool hasScreen(std::int32_t id) const;
    void requestQuit();

    // Cursor: clamped to 0..767 and 0..583.
    void setCursor(std::int32_t x, std::int32_t y);
    // The stick step of a frame: cursor movement, accept and back edges.
    void updateCursor();

    // One step of the title sequence, run by frame while titleVideoActive is
    // set: the skip inputs, the video's start (or the splash screen when it
    // cannot play) and one picture of it, drawn and presented.
    void playTitleVideo();
    // Ends a running title video (its picture, music and ducking) and makes
    // the whole title sequence due again the next time titleVideoActive is
    // set.
    void resetTitleVideo();

    // Fills the canvas, draws the background and the current screen's
    // states, hover and overlay; the pick key under the cursor.
    std::int32_t drawScreen();

    save::SettingsBlob* settings() const { return retailSettings; }
    void saveSettings();
    void saveSettingsJson();

    // The sound bank; nothing (false) without one.
    void playSound(std::int32_t id);
    void ensureSound(std::int32_t id);
    void stopSound(std::int32_t id);
    bool isSoundPlaying(std::int32_t id) const;
    void duckMusic(float level);

    // True exactly once per hint 0..49 (never while preloading): in the
    // career's flags when one is loaded, else in hintFlags.
    bool firstTime(std::int32_t hint);

    // From MenuDeps, in its order.
    const core::Vfs* vfs;
    core::Settings* coreSettings;
    std::filesystem::path settingsPath;
    std::filesystem::path savesDir;
    save::SettingsBlob* retailSettings;
    save::ProfileManager* profiles;
    game::Career* career;
    std::vector<save::BestTime>* bestTimes;
    audio::UiSounds* sounds;
    input::InputSystem* input;
    std::filesystem::path inputPath;
    std::int32_t flowMode;
    MenuServices services;

    SpriteCache sprites;
    std::array<BitmapFont, 2> fonts;  // 0 at scale 0.53, 1 at 0.35
    std::map<std::int32_t, std::unique_ptr<Screen>> screens;
    // The placeholder screens, by the id asked for.
    std::map<std::int32_t, std::unique_ptr<Screen>> placeholders;
    Screen* current = nullptr;
    std::int32_t currentId = 0;
    bool preloading = false;  // screens skip side effects of enter and leave
    std::array<std::uint32_t, kHintCount> hintFlags{};
    std::vector<std::int32_t> missingScreens;  // asked for without a factory, each once
    TextList printedTexts;
    KeyState keys;
    std::int32_t cursorX = 400, cursorY = 200;
    std::int32_t mouseDeltaX = 0, mouseDeltaY = 0;  // since the last frame
    float cursorFX = 400.0f, cursorFY = 200.0f;
    bool clicked = false;       // a left click waits to be handled
    bool rightClicked = false;
    // Down, or went down since the last frame ended.
    bool leftDown = false, rightDown = false;
    bool hideCursor = false;    // screens that drag hide the cursor
    bool freezeCursor = false;  // neither mouse nor stick moves it
    bool acceptWasDown = false, backWasDown = false;
    bool padButtonUp = false;
    double dt = 0;
    double time = 0;
    float brightness = 1.0f;
    std::int32_t windowWidth = 800, windowHeight = 600;
    bool titleVideoActive = true;
    std::int32_t titleVideoStage = 3;  // above 3: the title sequence is over
    std::unique_ptr<media::VideoPlayer> video;
    // Handled at the end of the frame that raised it, drawn or not: a race
    // the lobby starts while the window is minimised runs all the same.
    bool raceRequested = false;
    bool inGameMenu = false;     // the options were opened from a running race

private:
    void applyEvent(const SDL_Event& event);
    void pressButton(std::uint8_t button);
    void releaseButton(std::uint8_t button);
    // How far a frame got: not to the current screen (the title video, or
    // no screen), through the screen's update only (no frame could be
    // drawn: a minimised window, say), or drawn and presented.
    enum class FrameReach { None, Updated, Presented };
    // Steps 1 to 19 of a frame.
    FrameReach drawFrame(double frameTime, std::int32_t width, std::int32_t height);
    // The end of every frame for the key and button records, then the input
    // that waited for it.
    void endFrameInput();
    // Before the menus stop running: what waits is applied at once, and the
    // clicks in it reach no screen.
    void flushDeferredInput();
    void startRequestedRace();
    // Stops the title music, lifts the ducking unless the retail settings
    // keep the ambience low, and lets the video player go.
    void endTitleVideo();
    void moveMouseCursor(const SDL_Event& event);
    void drawBrightness();

    bool leftHeld_ = false, rightHeld_ = false;      // as the events left them
    bool leftRecent_ = false, rightRecent_ = false;  // went down since the last frame ended
    bool acceptTapped_ = false, backTapped_ = false;  // pressed in a tick since the last frame
    bool clickArrived_ = false;                       // a click from the mouse waits for its frame
    std::vector<SDL_Event> deferred_;                 // the input after it, oldest first
};

}  // namespace tvx::ui
