/*
 * Runs the menus one frame at a time. Events and input ticks change the key, button and cursor
 * records; frame then lets the current screen update, draws it and passes the pick key under the
 * cursor to its hover and click hooks. A mouse click holds back later input until its frame has
 * run, and endFrameInput then replays that input up to the next click. Screens switch through
 * gotoScreen, even in the middle of a frame, so drawFrame reads current anew for each hook. start
 * comes first: it loads the fonts and shows the first screen.
 */
#include "ui/menu_system.h"

#include <SDL3/SDL.h>

#include <algorithm>

#include "audio/ui_sounds.h"
#include "core/log.h"
#include "core/path_text.h"
#include "core/settings.h"
#include "game/career.h"
#include "input/input_system.h"
#include "media/video_player.h"
#include "render/renderer.h"
#include "render/viewport.h"
#include "save/settings_blob.h"
#include "ui/retail_options.h"
#include "ui/screen_ids.h"
#include "ui/screen_registry.h"

namespace tvx::ui {

namespace {

constexpr render::Color kUntinted{1, 1, 1, 1};
constexpr const char* kCursorImage = "menu\\cursor.tga";
// Caps the step after a stall: with kStickSpeed the cursor moves at most 600 * 0.1 = 60 pixels in
// one frame.
constexpr double kMaxFrameTime = 0.1;
constexpr float kStickSpeed = 600.0f;  // canvas pixels a second at full deflection
constexpr std::int32_t kMusicOffOption = 47;

// A canvas coordinate as an integer within 0..top; NaN counts as 0.
std::int32_t clampToCanvas(float value, std::int32_t top) {
    // Negated because NaN fails every comparison: a plain value <= 0 test would let it reach the
    // cast, which is undefined for NaN. The test against top likewise keeps huge values from the
    // cast.
    if (!(value > 0.0f)) return 0;
    if (value > static_cast<float>(top)) return top;
    return static_cast<std::int32_t>(value);
}

// Keeps the fraction that clampToCanvas drops. A slight push that moves the cursor 0.5 pixels a
// frame adds up here, where whole pixels would never advance.
float clampFloat(float value, std::int32_t top) {
    if (!(value > 0.0f)) return 0.0f;
    return std::min(value, static_cast<float>(top));
}

}  // namespace

void TextList::push_back(std::string_view text) {
    // Slots from size_ upwards hold texts of earlier frames; assigning over one reuses its memory.
    if (size_ < texts_.size()) {
        texts_[size_].assign(text);
    } else {
        texts_.emplace_back(text);
    }
    ++size_;
}

MenuSystem::MenuSystem(MenuDeps deps)
    : vfs(deps.vfs),
      coreSettings(deps.coreSettings),
      settingsPath(std::move(deps.settingsPath)),
      savesDir(std::move(deps.savesDir)),
      retailSettings(deps.retailSettings),
      profiles(deps.profiles),
      career(deps.career),
      bestTimes(deps.bestTimes),
      sounds(deps.sounds),
      input(deps.input),
      inputPath(std::move(deps.inputPath)),
      flowMode(deps.flowMode),
      services(std::move(deps.services)),
      sprites(deps.vfs) {}

MenuSystem::~MenuSystem() {
    // The texture has to go while both the player and the renderer exist, so this comes before the
    // player is destroyed.
    if (video && sprites.renderer != nullptr) video->releaseTexture(*sprites.renderer);
    video.reset();
    // current points into screens or placeholders and owns nothing, so it is cleared before they
    // are.
    current = nullptr;
    screens.clear();
    placeholders.clear();
}

bool MenuSystem::start(std::string& error) {
    if (vfs == nullptr) {
        error = "no game data mounted";
        return false;
    }
    if (!BitmapFont::loadGameFont(fonts[0], *vfs, 0.53, error)) return false;
    if (!BitmapFont::loadGameFont(fonts[1], *vfs, 0.35, error)) return false;

    // While this is set firstTime answers false, so entering a screen here spends no hint.
    preloading = true;
    for (const std::int32_t id : registeredScreenIds()) {
        Screen* screen = screenFor(id);
        if (screen == nullptr) continue;
        current = screen;
        currentId = id;
        screen->enter();
        screen->leave();
    }
    preloading = false;
    setCursor(400, 200);
    // The last preloaded screen has already had its leave; with current still set, gotoScreen
    // would call it again.
    current = nullptr;
    gotoScreen(kMainScreen);
    return true;
}

void MenuSystem::moveMouseCursor(const SDL_Event& event) {
    SDL_Window* window = SDL_GetWindowFromID(event.motion.windowID);
    int width = 0, height = 0;
    if (window != nullptr) SDL_GetWindowSize(window, &width, &height);
    if (width <= 0 || height <= 0) return;
    // Mouse events use window coordinates, so the canvas is fitted into the window size, not the
    // pixel size. If the fitted area starts at x = 160 and is 1600 wide, a mouse at 960 lands on
    // canvas x (960 - 160) * 800 / 1600 = 400.
    const render::Rect r = render::fitRect({kCanvasWidth, kCanvasHeight}, width, height);
    if (r.w <= 0 || r.h <= 0) return;
    const float x = (event.motion.x - static_cast<float>(r.x)) * kCanvasWidth / static_cast<float>(r.w);
    const float y = (event.motion.y - static_cast<float>(r.y)) * kCanvasHeight / static_cast<float>(r.h);
    cursorX = clampToCanvas(x, kCursorMaxX);
    cursorY = clampToCanvas(y, kCursorMaxY);
    // The stick moves on from the float position, so it must follow the mouse or the cursor would
    // jump back at the next push.
    cursorFX = static_cast<float>(cursorX);
    cursorFY = static_cast<float>(cursorY);
}

namespace {

// Far more than one frame's input; beyond it events are handled at once.
constexpr std::size_t kMostDeferred = 1024;

// Input whose order matters to the menus and their screens; other events
// (and those that carry memory SDL frees at the next poll) never wait.
bool deferrable(std::uint32_t type) {
    switch (type) {
    // Focus loss waits in line too: handled early, it would release the keys before a queued key
    // press, which would then stay held.
    case SDL_EVENT_WINDOW_FOCUS_LOST:
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
    case SDL_EVENT_MOUSE_MOTION:
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
    case SDL_EVENT_MOUSE_WHEEL:
    case SDL_EVENT_JOYSTICK_AXIS_MOTION:
    case SDL_EVENT_JOYSTICK_HAT_MOTION:
    case SDL_EVENT_JOYSTICK_BUTTON_DOWN:
    case SDL_EVENT_JOYSTICK_BUTTON_UP:
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
        return true;
    default:
        return false;
    }
}

// True only on the step across the half-way mark: 0.4 to 0.6 counts, 0.6 to 0.9 does not.
bool rose(const input::ActionFrame& now, const input::ActionFrame& before, input::Action action) {
    return now[action] >= 0.5f && before[action] < 0.5f;
}

}  // namespace

void MenuSystem::handleEvent(const SDL_Event& event) {
    const bool waiting = clickArrived_ || !deferred_.empty();
    if (waiting && deferrable(event.type) && deferred_.size() < kMostDeferred) {
        deferred_.push_back(event);
        return;
    }
    applyEvent(event);
}

void MenuSystem::pressButton(std::uint8_t button) {
    // Held follows the events, Recent lasts until the frame ends, and Down is what the screens
    // read.
    if (button == SDL_BUTTON_LEFT) leftHeld_ = leftDown = leftRecent_ = true;
    if (button == SDL_BUTTON_RIGHT) rightHeld_ = rightDown = rightRecent_ = true;
}

// A release makes the click; the button still counts as down in the frame
// that follows a press no frame has seen.
void MenuSystem::releaseButton(std::uint8_t button) {
    // A release without a recorded press, such as one after focus loss cleared the flags, makes no
    // click.
    if (button == SDL_BUTTON_LEFT && leftHeld_) {
        clicked = clickArrived_ = true;
        leftHeld_ = false;
        // Pressed and released between two frames, the button stays down for one frame, until
        // endFrameInput copies leftHeld_. If an earlier frame saw the press, leftRecent_ is false
        // and the button goes up at once.
        leftDown = leftRecent_;
    }
    if (button == SDL_BUTTON_RIGHT && rightHeld_) {
        rightClicked = clickArrived_ = true;
        rightHeld_ = false;
        rightDown = rightRecent_;
    }
}

void MenuSystem::applyEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_EVENT_WINDOW_FOCUS_LOST:
        // Releases made while another window has the focus may never arrive here, so everything
        // counts as let go.
        keys.releaseAll();
        leftDown = rightDown = leftHeld_ = rightHeld_ = leftRecent_ = rightRecent_ = false;
        break;
    case SDL_EVENT_KEY_DOWN:
        if (!event.key.repeat) keys.press(dikFromScancode(static_cast<int>(event.key.scancode)));
        break;
    case SDL_EVENT_KEY_UP:
        keys.release(dikFromScancode(static_cast<int>(event.key.scancode)));
        break;
    case SDL_EVENT_MOUSE_MOTION:
        // The movement adds up even while freezeCursor pins the cursor, so a screen can still read
        // how far the mouse went.
        mouseDeltaX += static_cast<std::int32_t>(event.motion.xrel);
        mouseDeltaY += static_cast<std::int32_t>(event.motion.yrel);
        if (!freezeCursor) moveMouseCursor(event);
        break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
        pressButton(event.button.button);
        break;
    case SDL_EVENT_MOUSE_BUTTON_UP:
        releaseButton(event.button.button);
        break;
    case SDL_EVENT_JOYSTICK_BUTTON_UP:
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
        padButtonUp = true;
        break;
    default:
        break;
    }
    // Comes last so that the screen finds the key, button and cursor records already changed by
    // this event.
    if (current != nullptr && !titleVideoActive) current->rawEvent(event);
}

void MenuSystem::inputTick() {
    if (input == nullptr) return;
    // Several ticks can pass between two frames, so an edge is kept until updateCursor uses and
    // clears it.
    acceptTapped_ = acceptTapped_ || rose(input->current, input->previous, input::Action::MenuAccept);
    backTapped_ = backTapped_ || rose(input->current, input->previous, input::Action::MenuBack);
}

void MenuSystem::updateCursor() {
    if (input == nullptr) return;
    const input::ActionFrame& actions = input->current;
    const float dx = actions[input::Action::MenuRight] - actions[input::Action::MenuLeft];
    const float dy = actions[input::Action::MenuDown] - actions[input::Action::MenuUp];
    if ((dx != 0.0f || dy != 0.0f) && !freezeCursor) {
        const auto seconds = static_cast<float>(dt);
        // From x = 400, full deflection for 0.02 s gives 400 + 1 * 600 * 0.02 = 412.
        const float fx = dx * kStickSpeed * seconds + cursorFX;
        const float fy = dy * kStickSpeed * seconds + cursorFY;
        cursorX = clampToCanvas(fx, kCursorMaxX);
        // The float is clamped as well; otherwise pushing against an edge would build up overshoot
        // that the stick must undo before the cursor moves back.
        cursorFX = clampFloat(fx, kCursorMaxX);
        cursorY = clampToCanvas(fy, kCursorMaxY);
        cursorFY = clampFloat(fy, kCursorMaxY);
    }
    const bool accept = actions[input::Action::MenuAccept] >= 0.5f;
    // A tap and a level edge of the same press make one click. While Return is held no click is
    // made, and since acceptWasDown is still updated, letting go of Return later does not make one
    // from an accept still down.
    if ((acceptTapped_ || (accept && !acceptWasDown)) && !keys.held(kDikReturn)) clicked = true;
    acceptWasDown = accept;
    const bool back = actions[input::Action::MenuBack] >= 0.5f;
    // Back becomes an Escape key press, so a screen that handles Escape handles the pad too.
    if (backTapped_ || (back && !backWasDown)) keys.post(kDikEscape);
    backWasDown = back;
    acceptTapped_ = backTapped_ = false;
}

namespace {

// An image drawn opaque at (0, 0) that hides the whole canvas: the white
// under it would never be seen.
bool coversCanvas(const UiImage* image) {
    return image != nullptr && image->texture != 0 && image->width >= kCanvasWidth && image->height >= kCanvasHeight;
}
}  // namespace

std::int32_t MenuSystem::drawScreen() {
    const UiImage* background = current->background.empty() ? nullptr : sprites.get(current->background);
    // The white canvas shows only where the background leaves room (none, a
    // missing or a smaller picture); under a full one it would be a wasted
    // blended pass over every pixel of the window.
    if (!coversCanvas(background)) sprites.fillRect(0, 0, kCanvasWidth, kCanvasHeight, {1, 1, 1, 1});
    if (background != nullptr) sprites.draw(background, 0, 0, false, kUntinted);
    // The key is taken before the states, hover and overlay are drawn, and the same key goes back
    // to the caller for the click.
    const std::int32_t key = current->hitAt(cursorX, cursorY);
    current->drawOptionStates();
    current->drawHover(key, 0, 0);
    current->drawOverlay(key);
    return key;
}

// A veil over the finished screen: 1.5 gives white at alpha 0.15, 0.5 gives black at alpha 0.3,
// and exactly 1 draws nothing. The cursor is drawn later and keeps its own brightness.
void MenuSystem::drawBrightness() {
    if (brightness > 1.0f) {
        sprites.fillRect(0, 0, kCanvasWidth, kCanvasHeight, {1, 1, 1, (brightness - 1.0f) * 0.3f});
    } else if (brightness < 1.0f) {
        sprites.fillRect(0, 0, kCanvasWidth, kCanvasHeight, {0, 0, 0, (1.0f - brightness) * 0.6f});
    }
}

void MenuSystem::frame(double frameTime, std::int32_t width, std::int32_t height) {
    const FrameReach reach = drawFrame(frameTime, width, height);
    endFrameInput();
    // A request raised while the title video runs or no screen is set stays pending until a frame
    // reaches a screen.
    if (reach != FrameReach::None && raceRequested) startRequestedRace();
}

MenuSystem::FrameReach MenuSystem::drawFrame(double frameTime, std::int32_t width, std::int32_t height) {
    dt = std::min(frameTime, kMaxFrameTime);
    time += dt;
    windowWidth = width;
    windowHeight = height;
    if (sounds != nullptr && retailSettings != nullptr) {
        const auto musicOff = optionValue(retailSettings, kMusicOffOption);
        // Read each frame, so a changed option takes effect at once; without a value the tips are
        // off.
        sounds->voiceTipsEnabled = musicOff && *musicOff == 0;
    }
    if (titleVideoActive) {
        playTitleVideo();
        // The step may have ended the title sequence; the menu then runs in this same frame.
        if (titleVideoActive) return FrameReach::None;
    }
    if (current == nullptr) return FrameReach::None;
    if (sounds != nullptr) sounds->playMusic();
    // Precedes the update so that a pad click or the posted Escape is seen by the screen in this
    // frame.
    updateCursor();
    current->update();

    render::IRenderer* renderer = sprites.renderer;
    if (renderer == nullptr || !renderer->beginFrame({0, 0, 0, 1})) {
        // With nothing drawn there is no pick key, so the click is dropped rather than left to hit
        // something in a later frame.
        clicked = rightClicked = false;
        return FrameReach::Updated;
    }
    sprites.beginCanvas(windowWidth, windowHeight);
    printedTexts.clear();
    const Screen* drawn = current;
    std::int32_t key = drawScreen();
    // A draw hook may have switched screens. Drawing again puts the new screen on top and takes
    // the pick key from its own hit map, not the old one's.
    if (current != drawn) key = drawScreen();
    drawBrightness();
    if (!hideCursor) {
        sprites.draw(sprites.get(kCursorImage), static_cast<float>(cursorX), static_cast<float>(cursorY), true,
                     kUntinted);
    }
    current->onHover(key);
    // Key 0 means no region under the cursor: such a click makes no sound and reaches no onClick.
    if (clicked && key != 0) {
        ensureSound(static_cast<std::int32_t>(audio::UiSound::ButtonClick));
        current->onClick(key);
    }
    // After a click that switched screens this already goes to the new one.
    current->afterInput();
    renderer->endFrame();
    current->afterPresent();
    mouseDeltaX = mouseDeltaY = 0;
    clicked = rightClicked = false;
    return FrameReach::Presented;
}

void MenuSystem::endFrameInput() {
    keys.endFrame();
    leftDown = leftHeld_;
    rightDown = rightHeld_;
    leftRecent_ = rightRecent_ = false;
    clickArrived_ = false;
    std::vector<SDL_Event> waiting;
    // Swapped out because handleEvent may queue again while this loop runs. With key A, a click
    // and key B waiting, A and the click are applied and B waits for the click's frame. The flags
    // above must be reset first, or everything would be queued again.
    waiting.swap(deferred_);
    for (const SDL_Event& event : waiting) handleEvent(event);
}

void MenuSystem::flushDeferredInput() {
    std::vector<SDL_Event> waiting;
    waiting.swap(deferred_);
    // Uses applyEvent so that a click does not hold back the rest: waiting releases still reach
    // the records and no key or button is left held.
    for (const SDL_Event& event : waiting) applyEvent(event);
    clicked = rightClicked = clickArrived_ = false;
}

void MenuSystem::startRequestedRace() {
    // Cleared before anything can fail, so a failed start is not tried again every frame.
    raceRequested = false;
    if (!services.startRace) {
        core::logError("ui: race requested but the race module is NOT YET AVAILABLE");
        return;
    }
    flushDeferredInput();
    if (sounds != nullptr) sounds->stopMusic();
    saveSettings();
    if (!services.startRace()) core::logError("ui: race start failed");
}

void MenuSystem::gotoScreen(std::int32_t id) {
    if (current != nullptr) current->leave();
    // Leaving the in-game options for id 0 hands control back to the race: no screen is entered.
    if (inGameMenu && id == 0) {
        inGameMenu = false;
        flushDeferredInput();
        if (sounds != nullptr) sounds->stopMusic();
        return;
    }
    Screen* screen = screenFor(id);
    if (screen == nullptr) {
        if (std::find(missingScreens.begin(), missingScreens.end(), id) == missingScreens.end()) {
            missingScreens.push_back(id);
        }
        auto& placeholder = placeholders[id];
        if (!placeholder) placeholder = makePlaceholderScreen(*this, id, currentId);
        screen = placeholder.get();
    }
    // Set after the placeholder is made, which takes the old currentId as its way back, and before
    // enter, so the screen sees its own id.
    currentId = id;
    current = screen;
    current->enter();
}

void MenuSystem::openOptionsInGame() {
    inGameMenu = true;
    gotoScreen(kOptionsScreen);
}

Screen* MenuSystem::screenFor(std::int32_t id) {
    if (const auto found = screens.find(id); found != screens.end()) return found->second.get();
    const ScreenFactory* factory = findScreenFactory(id);
    if (factory == nullptr || !*factory) return nullptr;
    std::unique_ptr<Screen> screen = (*factory)(*this);
    // A factory that made nothing leaves no entry, so the next request tries it again.
    if (!screen) return nullptr;
    return (screens[id] = std::move(screen)).get();
}

// Tells only that a factory is registered; screenFor can still return null for the id.
bool MenuSystem::hasScreen(std::int32_t id) const { return findScreenFactory(id) != nullptr; }

void MenuSystem::requestQuit() {
    if (services.quit) services.quit();
}

void MenuSystem::setCursor(std::int32_t x, std::int32_t y) {
    cursorX = std::clamp(x, 0, kCursorMaxX);
    cursorY = std::clamp(y, 0, kCursorMaxY);
    cursorFX = static_cast<float>(cursorX);
    cursorFY = static_cast<float>(cursorY);
}

void MenuSystem::saveSettings() {
    if (savesDir.empty() || retailSettings == nullptr) return;
    const std::filesystem::path file = savesDir / "SETTINGS.CFG";
    std::string error;
    // A failed write is only logged; the caller is not told.
    if (!retailSettings->save(file, error)) core::logError("ui: cannot write {}: {}", core::pathToUtf8(file), error);
}

void MenuSystem::saveSettingsJson() {
    if (settingsPath.empty() || coreSettings == nullptr) return;
    std::string error;
    if (!core::saveSettingsJson(settingsPath, *coreSettings, error)) core::logError("ui: settings: {}", error);
}

void MenuSystem::playSound(std::int32_t id) {
    if (sounds != nullptr) sounds->play(static_cast<audio::UiSound>(id));
}

void MenuSystem::ensureSound(std::int32_t id) {
    if (sounds != nullptr) sounds->playIfIdle(static_cast<audio::UiSound>(id));
}

void MenuSystem::stopSound(std::int32_t id) {
    if (sounds != nullptr) sounds->stop(static_cast<audio::UiSound>(id));
}

bool MenuSystem::isSoundPlaying(std::int32_t id) const {
    return sounds != nullptr && sounds->isPlaying(static_cast<audio::UiSound>(id));
}

void MenuSystem::duckMusic(float level) {
    // Ducking is on or off: 0.2 and 0.9 do the same, 1 and above lift it.
    if (sounds != nullptr) sounds->duckMusic(level < 1.0f);
}

bool MenuSystem::firstTime(std::int32_t hint) {
    // Checked before the flag is touched, so preloading uses up no hint; negative values are
    // turned away before the cast to an index.
    if (preloading || hint < 0 || static_cast<std::size_t>(hint) >= kHintCount) return false;
    std::uint32_t& flag = career != nullptr ? career->state.firstTimeFlags[static_cast<std::size_t>(hint)]
                                            : hintFlags[static_cast<std::size_t>(hint)];
    if (flag != 0) return false;
    flag = 1;
    return true;
}

}  // namespace tvx::ui
