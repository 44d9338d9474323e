// The menu runtime on the sample test page, fed SDL events and drawing
// through the recording renderer: start, clicks and their sounds, the cursor
// from the mouse and the stick, placeholders, the in-game menu, the race
// hand-over, hints, and what one frame draws in which order.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "core/game_mount.h"
#include "core/settings.h"
#include "core/vfs.h"
#include "game/career.h"
#include "game/game_data.h"
#include "gamepad_sdl.h"
#include "input/input_system.h"
#include "log_capture.h"
#include "menu_fixture.h"
#include "menu_layout.h"
#include "sample_game.h"
#include "scoped_env.h"
#include "ui/screen_ids.h"

namespace tvx::ui {
namespace {

using audio::UiSoundEvent;
using Events = std::vector<UiSoundEvent>;
using sampledata::kTestClick;
using sampledata::kTestOverlapA;
using sampledata::kTestRefs;
using test::MenuTest;
using test::TestPage;
using tvx::test::LogCapture;

// Inside the box, `inset` pixels from its top-left corner.
std::pair<std::int32_t, std::int32_t> inside(int ref, int inset = 10) {
    // The table's x and y are the top-left corner, so the default inset of 10 lands inside any box
    // larger than that.
    return {kTestRefs[ref].x + inset, kTestRefs[ref].y + inset};
}

// The capture is made before start() because the placeholder's error is logged during it. No
// factory exists for screen 0 here, so the main menu itself becomes a placeholder and its id is
// the first entry in the missing list. The page's "enter" and "leave" come from preloading, before
// any screen is shown.
TEST_F(MenuTest, StartBuildsEveryRegisteredScreenOnceThenShowsTheMainMenu) {
    LogCapture log;
    ASSERT_TRUE(menus->start(error)) << error;
    EXPECT_TRUE(menus->fonts[0].loaded);
    EXPECT_EQ(menus->fonts[0].keyPrefix, "font0.53_");
    EXPECT_EQ(menus->fonts[1].keyPrefix, "font0.35_");
    TestPage& p = page();
    EXPECT_TRUE(p.preloadedEnter);
    EXPECT_EQ(p.calls, (std::vector<std::string>{"enter", "leave"}));
    EXPECT_FALSE(menus->preloading);
    ASSERT_NE(menus->current, nullptr);
    EXPECT_EQ(menus->current->id, 0);
    EXPECT_EQ(menus->currentId, 0);
    EXPECT_EQ(menus->missingScreens, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(menus->current->background, "menu\\main\\main_background.jpg");
    EXPECT_EQ(
        log.count("[error] ui: screen 0x00 (main) is NOT YET AVAILABLE (no module registered it); Esc/click returns"),
        1)
        << log.text();
    EXPECT_EQ((std::pair{menus->cursorX, menus->cursorY}), (std::pair{400, 200}));

    menus->gotoScreen(TestPage::kId);
    EXPECT_EQ(&page(), &p) << "built once";
    EXPECT_FALSE(p.preloadedEnter && p.calls.back() != "enter");
}

// The whole sample game written out and mounted as torvex mounts it: every
// image the runtime and the test page name is in the archive, under the
// spelling the code asks for.
TEST(MenuOnTheSampleGame, EveryMenuImageLoadsFromTheResourceArchive) {
    // This test has no fixture whose constructor would register the pages, so it does so itself
    // before the runtime starts.
    test::registerTestPages();
    tvx::test::TempDir dir;
    const sampledata::SampleGame game = sampledata::buildSampleGame();
    std::string error;
    ASSERT_TRUE(sampledata::writeSampleGame(game, dir / "game", error)) << error;
    core::Vfs vfs;
    ASSERT_TRUE(core::mountGameData(vfs, dir / "game", {}, error)) << error;
    save::SettingsBlob record;
    save::defaultSettings(record);
    MenuDeps deps;
    deps.vfs = &vfs;
    deps.retailSettings = &record;
    tvx::test::RecordingRenderer renderer;  // outlives the menus
    MenuSystem menus(std::move(deps));
    // Capturing from before start() makes the counts further down cover the whole run, loading
    // included.
    LogCapture log;
    ASSERT_TRUE(menus.start(error)) << error;
    menus.titleVideoActive = false;
    menus.sprites.renderer = &renderer;
    menus.frame(0.02, 800, 600);  // the main menu's placeholder on its background
    menus.gotoScreen(TestPage::kId);
    auto& page = static_cast<TestPage&>(*menus.current);
    page.infoVisible = true;
    // The cursor goes 5 pixels inside the bottom-right corner of each region, so that its rollover
    // is drawn. Both overlapping regions need a turn, since the list at the end expects the
    // rollover of each.
    for (const sampledata::TestRef ref : {kTestClick, sampledata::kTestGlow, kTestOverlapA, sampledata::kTestOverlapB,
                                          sampledata::kTestInfo, sampledata::kTestAsk}) {
        menus.setCursor(kTestRefs[ref].x + kTestRefs[ref].w - 5, kTestRefs[ref].y + kTestRefs[ref].h - 5);
        menus.frame(0.02, 800, 600);
    }
    page.infoVisible = false;
    page.askVisible = true;
    menus.setCursor(TestPage::kPopupX + 100, TestPage::kPopupY + 80);
    menus.frame(0.02, 800, 600);
    // The yes and no highlights depend on where the cursor is, so the popup takes two frames: 100
    // pixels from its left edge for yes, 250 for no.
    menus.setCursor(TestPage::kPopupX + 250, TestPage::kPopupY + 80);
    menus.frame(0.02, 800, 600);
    // Option 13 is on by default and the earlier frames drew its ON picture; setting it to 0 makes
    // the next frame ask for the OFF one.
    record.entry(13).value = 0;
    menus.frame(0.02, 800, 600);
    // Glyph textures are named by the font's prefix and the character code. The last character
    // here, '~', is code 126, which gives the "font0.53_126" expected below.
    drawText(menus.fonts[0], menus.sprites, "!\"#$%&'()*+,-./0123456789:;?@[]^_`{|}~", 0, 0);
    drawLoadingScreen(menus.sprites, 50, 800, 600);
    EXPECT_EQ(log.count("ui: "), 1) << log.text();  // the main menu's placeholder
    EXPECT_EQ(log.count("cannot load"), 0);
    std::set<std::string> uploaded;
    for (const auto& texture : renderer.textureTable()) {
        // Textures that were released again are left out, so a name counts only if it is still
        // loaded at the end.
        if (texture.live) uploaded.insert(texture.desc.name);
    }
    for (const char* name :
         {"menu/cursor.tga", "menu/main/main_background.jpg", "menu/test/test_background.jpg",
          "menu/test/test_click_roll.jpg", "menu/test/test_glow_roll.tga", "menu/test/test_overlap_a_roll.jpg",
          "menu/test/test_overlap_b_roll.jpg", "menu/test/test_info_roll.jpg", "menu/test/test_ask_roll.jpg",
          "menu/test/test_sound_on.jpg", "menu/test/test_sound_off.jpg", "menu/test/test_info_popup.jpg",
          "menu/test/test_yesno_popup.jpg", "menu/generic/popup_yes_roll.jpg", "menu/generic/popup_no_roll.jpg",
          "menu/loading/loading.jpg", "menu/loading/loading_bar_left.jpg", "menu/loading/loading_bar_center.jpg",
          "menu/loading/loading_bar_right.jpg", "white", "font0.53_126", "font0.35_84"}) {
        EXPECT_TRUE(uploaded.contains(name)) << name;
    }
}

TEST_F(MenuTest, StartFailsWithTheFontLoadersReason) {
    // The archive entry is removed under its backslash spelling, while the error reports the path
    // with forward slashes. A failed start must also leave no current screen behind.
    art.archive->remove("menu\\Font\\Torvex01\\034.tga");
    EXPECT_FALSE(menus->start(error));
    EXPECT_EQ(error, "font: missing menu/Font/Torvex01/034.tga");
    EXPECT_EQ(menus->current, nullptr);
}

TEST_F(MenuTest, AClickReachesTheScreenAfterTheClickSound) {
    startOnTestPage();
    const auto [x, y] = inside(kTestClick);
    clickAt(x, y);
    // The click is only recorded by the events; the frame hands it to the screen. One frame is
    // therefore enough to see the hover, the sound and the click in order.
    frame();
    EXPECT_EQ(page().clicks, (std::vector<std::int32_t>{TestPage::kClickKey}));
    // Region keys are signed, so this one is negative: 0xF8000000 reads as -134217728 in 32 bits.
    EXPECT_EQ(page().clicks[0], static_cast<std::int32_t>(0xF8000000u));
    // In these logs 'P' is a plain play and 'I' comes from ensureSound. The page keeps a copy of
    // the log at the moment of the click, which is how the test can tell that the sound came
    // first.
    EXPECT_EQ(page().soundsAtClick, (Events{{'P', 3}, {'I', 1}})) << "hover, then the click sound, then the click";
    EXPECT_EQ(page().calls, (std::vector<std::string>{"update", "click", "afterInput", "afterPresent"}));
    EXPECT_EQ(page().hovers, (std::vector<std::int32_t>{TestPage::kClickKey}));
    EXPECT_FALSE(menus->clicked);

    frame();
    EXPECT_EQ(page().clicks.size(), 1u) << "a click is dispatched once";
}

TEST_F(MenuTest, AClickOverNoRegionIsDroppedSilently) {
    startOnTestPage();
    clickAt(10, 10);
    frame();
    EXPECT_TRUE(page().clicks.empty());
    EXPECT_TRUE(sounds.events.empty());
    EXPECT_FALSE(menus->clicked);
    // The hover callback also runs when the cursor is over nothing, and then gets key 0.
    EXPECT_EQ(page().hovers, (std::vector<std::int32_t>{0}));

    // A region without a rollover is clickable, without a hover sound.
    const auto [x, y] = inside(sampledata::kTestPlain);
    clickAt(x, y);
    frame();
    EXPECT_EQ(page().clicks, (std::vector<std::int32_t>{TestPage::kPlainKey}));
    // The sound log was still empty after the first click, so this exact match also shows that no
    // hover sound was played for the plain region.
    EXPECT_EQ(sounds.events, (Events{{'I', 1}}));
}

// The pressed state belongs to the runtime and not to a screen, so it survives gotoScreen. Both
// ids use the same page class with the same region keys; what tells the screens apart is which
// instance recorded the click.
TEST_F(MenuTest, APressBeforeAndAReleaseAfterAScreenChangeReachTheNewScreen) {
    startOnTestPage();
    const auto [x, y] = inside(kTestClick);
    menus->setCursor(x, y);
    sendMouseButton(true);
    menus->gotoScreen(TestPage::kOtherId);
    sendMouseButton(false);
    frame();
    EXPECT_EQ(page(TestPage::kOtherId).clicks, (std::vector<std::int32_t>{TestPage::kClickKey}));
    EXPECT_TRUE(page().clicks.empty());

    // A release without a press, a right click, and a focus loss in between.
    sendMouseButton(false);
    EXPECT_FALSE(menus->clicked);
    sendMouseButton(true, SDL_BUTTON_RIGHT);
    sendMouseButton(false, SDL_BUTTON_RIGHT);
    EXPECT_TRUE(menus->rightClicked);
    // The focus loss falls between press and release and forgets the press, so the release that
    // follows completes no click. The right click made before it stays set until the frame ends.
    sendMouseButton(true);
    SDL_Event focus{};
    focus.type = SDL_EVENT_WINDOW_FOCUS_LOST;
    menus->handleEvent(focus);
    sendMouseButton(false);
    EXPECT_FALSE(menus->clicked);
    frame();
    EXPECT_FALSE(menus->rightClicked);
}

TEST_F(MenuTest, KeysBecomeEdgesOfDirectInputCodes) {
    startOnTestPage();
    sendKey(true, SDL_SCANCODE_ESCAPE);
    // consume() takes the waiting press. The check after the repeat event therefore finds
    // something only if the repeat wrongly counted as a new press.
    EXPECT_TRUE(menus->keys.consume(kDikEscape));
    sendKey(true, SDL_SCANCODE_ESCAPE, true);
    EXPECT_FALSE(menus->keys.consume(kDikEscape)) << "a key repeat is no press";
    sendKey(false, SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(menus->keys.held(kDikEscape)) << "until the frame after its press ends";
    frame();
    EXPECT_FALSE(menus->keys.held(kDikEscape));
    sendKey(true, SDL_SCANCODE_LGUI);
    EXPECT_FALSE(menus->keys.anyPressed()) << "a key without a code";
    // Y is still down when focus goes, so its waiting press is dropped together with the held
    // state; otherwise the key would stay stuck, as its release goes to another window.
    sendKey(true, SDL_SCANCODE_Y);
    SDL_Event focus{};
    focus.type = SDL_EVENT_WINDOW_FOCUS_LOST;
    menus->handleEvent(focus);
    EXPECT_FALSE(menus->keys.held(kDikY));
    EXPECT_FALSE(menus->keys.anyPressed());
    // A letter typed in the frame in which focus goes still arrives.
    sendKey(true, SDL_SCANCODE_Y);
    // Here the key is already up before the focus loss, which makes it a finished tap, and
    // finished taps are kept.
    sendKey(false, SDL_SCANCODE_Y);
    menus->handleEvent(focus);
    EXPECT_TRUE(menus->keys.consume(kDikY));
}

TEST_F(MenuTest, RawEventsReachTheScreenOnceTheTitleSequenceIsOver) {
    // startOnTestPage() is not used because it switches the title video off, and this test needs
    // it active.
    ASSERT_TRUE(menus->start(error)) << error;
    menus->sprites.renderer = &renderer;
    menus->gotoScreen(TestPage::kId);
    sendKey(true, SDL_SCANCODE_A);
    EXPECT_EQ(page().rawEvents, 0) << "the title video still runs";
    // With no video to play, this frame ends the title sequence and moves to screen 32, so the
    // test page has to be selected again before the next events.
    frame();
    EXPECT_FALSE(menus->titleVideoActive);
    EXPECT_EQ(menus->titleVideoStage, 4);
    EXPECT_EQ(menus->currentId, 32) << "the menu art has no title video: the splash screen";
    menus->gotoScreen(TestPage::kId);
    sendKey(false, SDL_SCANCODE_A);
    sendMouseButton(true);
    // The count is the key release and the mouse press. The key press sent during the title
    // sequence was not passed on later either.
    EXPECT_EQ(page().rawEvents, 2);
}

class StickTest : public MenuTest {
protected:
    // The input system is attached after the start, so the start itself runs without one.
    void SetUp() override {
        startOnTestPage();
        menus->input = &input;
    }
    // Writes the action's value straight into the current input frame, with no device and no
    // update(). A value stays until it is set again, so later steps in a test build on the earlier
    // ones.
    void set(input::Action action, float value) { input.current.value[input::actionIndex(action)] = value; }

    input::InputSystem input{input::InputConfig{}, input::InputTuning{}};
};

TEST_F(StickTest, ALongFrameCountsAsATenthAndMovesTheCursorSixtyPixels) {
    set(input::Action::MenuRight, 1);
    set(input::Action::MenuDown, 1);
    // The half second is cut to 0.1 s. At 600 pixels a second that is 60 pixels on each axis, from
    // the starting (400, 200) to (460, 260). Without the cap one slow frame would throw the cursor
    // across the canvas.
    frame(0.5);
    EXPECT_DOUBLE_EQ(menus->time, 0.1);
    EXPECT_DOUBLE_EQ(menus->dt, 0.1);
    EXPECT_EQ((std::pair{menus->cursorX, menus->cursorY}), (std::pair{460, 260}));

    set(input::Action::MenuDown, 0);
    set(input::Action::MenuLeft, 0.5f);
    // Right is still fully set, so the half deflection to the left leaves 0.5 to the right: 600 *
    // 0.5 * 0.05 = 15 pixels, from 460 to 475.
    frame(0.05);
    EXPECT_EQ(menus->cursorX, 475) << "half a deflection, 300 px a second";
    EXPECT_FLOAT_EQ(menus->cursorFX, 475.0f);

    menus->setCursor(740, 570);
    set(input::Action::MenuLeft, 0);
    set(input::Action::MenuDown, 1);
    // A step of 60 from (740, 570) would reach (800, 630) and is clamped to (767, 583). The float
    // position is clamped too; if it ran on past the edge, the cursor would seem stuck for a while
    // when the stick is turned back.
    frame(0.1);
    EXPECT_EQ((std::pair{menus->cursorX, menus->cursorY}), (std::pair{767, 583}));
    EXPECT_EQ((std::pair{menus->cursorFX, menus->cursorFY}), (std::pair{767.0f, 583.0f}));

    menus->freezeCursor = true;
    set(input::Action::MenuRight, -1);
    // Unfrozen, this frame would move the cursor 60 pixels to the left.
    frame(0.1);
    EXPECT_EQ(menus->cursorX, 767);
}

// A click from the accept action needs a rising edge, and Enter must not be down at that moment.
// Releasing Enter does not make up for the blocked edge: accept has been at 1 since before, so it
// has to drop and rise again.
TEST_F(StickTest, EnterHeldBlocksTheAcceptEdgeAndBackPressesEsc) {
    const auto [x, y] = inside(kTestClick);
    menus->setCursor(x, y);
    sendKey(true, SDL_SCANCODE_RETURN);
    set(input::Action::MenuAccept, 1);
    frame();
    EXPECT_TRUE(page().clicks.empty()) << "Enter held";
    sendKey(false, SDL_SCANCODE_RETURN);
    frame();
    EXPECT_TRUE(page().clicks.empty()) << "no new edge while accept stays down";
    set(input::Action::MenuAccept, 0.4f);
    // At 0.4 accept counts as released, which arms the next edge; at 0.5 it counts as pressed. The
    // threshold therefore lies above 0.4 and no higher than 0.5.
    frame();
    set(input::Action::MenuAccept, 0.5f);
    frame();
    EXPECT_EQ(page().clicks, (std::vector<std::int32_t>{TestPage::kClickKey}));

    set(input::Action::MenuBack, 1);
    frame();
    // Back posts an Esc press without a key being down, so the press waits to be consumed while
    // held() stays false. Code that asks for held Esc does not react to the pad.
    EXPECT_TRUE(menus->keys.pressed(kDikEscape));
    EXPECT_FALSE(menus->keys.held(kDikEscape));
    EXPECT_TRUE(menus->keys.consume(kDikEscape));
    // Back is still at 1 in this frame, so there is no new edge and no second Esc.
    frame();
    EXPECT_FALSE(menus->keys.consume(kDikEscape)) << "one edge per press of back";
}

TEST_F(StickTest, APressOverWithinTheTicksBeforeAFrameStillCounts) {
    const auto [x, y] = inside(kTestClick);
    menus->setCursor(x, y);
    // Plays one input tick by hand: the current values become the previous ones, the new ones are
    // set, and the runtime is told. The order matters, because an edge is the difference between
    // the two frames.
    const auto tick = [&](float accept, float back) {
        input.previous = input.current;
        set(input::Action::MenuAccept, accept);
        set(input::Action::MenuBack, back);
        menus->inputTick();
    };
    // By the time the frame runs, both actions are back at 0. Looking at the values in frame()
    // alone would miss them, so inputTick() has to remember the edges until then.
    tick(1, 1);
    tick(0, 0);
    frame();
    EXPECT_EQ(page().clicks, (std::vector<std::int32_t>{TestPage::kClickKey}));
    EXPECT_TRUE(menus->keys.consume(kDikEscape));
    frame();
    EXPECT_EQ(page().clicks.size(), 1u) << "counted once";
    EXPECT_FALSE(menus->keys.consume(kDikEscape));

    // Enter is already up when the ticks run, so checking whether it is physically down would not
    // be enough. The tap still counts as held until its frame ends, and that blocks the accept
    // edge.
    sendKey(true, SDL_SCANCODE_RETURN);
    sendKey(false, SDL_SCANCODE_RETURN);
    tick(1, 0);
    tick(0, 0);
    frame();
    EXPECT_EQ(page().clicks.size(), 1u) << "Enter tapped in the same frame is the key, not a click";
}

// A gamepad as the game feeds it to the menus: every event to the input
// system, then to the menus; each tick advances the input system and hands
// the menus its frame.
class PadTest : public MenuTest {
protected:
    static void SetUpTestSuite() { tvx::test::startSdlWithGamepads(); }
    static void TearDownTestSuite() { SDL_Quit(); }
    // The pad is a virtual joystick, so no hardware is needed. It declares the full set of gamepad
    // axes and buttons, and it is opened by its id directly instead of waiting for SDL's
    // device-added event. The checks come before the menus start, so a missing pad fails the test
    // early.
    void SetUp() override {
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        desc.name = "Menu Pad";
        pad = SDL_AttachVirtualJoystick(&desc);
        ASSERT_NE(pad, 0u) << SDL_GetError();
        input.openDevice(static_cast<std::int32_t>(pad));
        ASSERT_EQ(input.devices().size(), 1u);
        startOnTestPage();
        menus->input = &input;
    }
    // The device is closed while the joystick still exists, and detached after that.
    void TearDown() override {
        input.closeDevice(static_cast<std::int32_t>(pad));
        SDL_DetachVirtualJoystick(pad);
    }
    void button(SDL_GamepadButton which, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_EVENT_GAMEPAD_BUTTON_DOWN : SDL_EVENT_GAMEPAD_BUTTON_UP;
        event.gbutton.which = pad;
        event.gbutton.button = static_cast<Uint8>(which);
        event.gbutton.down = down;
        input.handleEvent(event);
        menus->handleEvent(event);
    }
    // Both events arrive before the next tick, so the button is already up when the input system
    // updates. The press must be remembered there or it would be lost.
    void tap(SDL_GamepadButton which) {
        button(which, true);
        button(which, false);
    }
    void tick() {
        input.update();
        menus->inputTick();
    }

    input::InputSystem input{input::InputConfig{}, input::InputTuning{}};
    SDL_JoystickID pad = 0;
};

TEST_F(PadTest, TapsShorterThanATickClickGoBackAndMoveTheCursorOnce) {
    const auto [x, y] = inside(kTestClick);
    menus->setCursor(x, y);
    tap(SDL_GAMEPAD_BUTTON_SOUTH);
    // The first tick carries the press and the second the release, both before a frame. The extra
    // frame afterwards would show a click that was counted twice.
    tick();
    tick();
    frame();
    frame();
    EXPECT_EQ(page().clicks, (std::vector<std::int32_t>{TestPage::kClickKey})) << "A: one click";

    menus->gotoScreen(99);  // a placeholder, which goes back on Esc
    tap(SDL_GAMEPAD_BUTTON_EAST);
    tick();
    tick();
    frame();
    EXPECT_EQ(menus->current, &page()) << "B went back";
    // The placeholder is entered a second time without touching the pad. If the earlier B press
    // were still waiting, this frame would go back again.
    menus->gotoScreen(99);
    tick();
    frame();
    EXPECT_EQ(menus->currentId, 99) << "once";

    menus->gotoScreen(TestPage::kId);
    menus->setCursor(400, 200);
    button(SDL_GAMEPAD_BUTTON_DPAD_RIGHT, true);
    tick();
    // 600 pixels a second for 0.05 s is 30 pixels, from 400 to 430.
    frame(0.05);
    EXPECT_EQ(menus->cursorX, 430) << "held: 600 px a second";
    button(SDL_GAMEPAD_BUTTON_DPAD_RIGHT, false);
    tap(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    // The right button is up by now and the tap on down lasts for this one tick, so the frame
    // moves the cursor 30 pixels down and not sideways. The next tick reports it released and the
    // cursor stays.
    tick();
    frame(0.05);
    EXPECT_EQ((std::pair{menus->cursorX, menus->cursorY}), (std::pair{430, 230})) << "a tap moves it for a tick";
    tick();
    frame(0.05);
    EXPECT_EQ((std::pair{menus->cursorX, menus->cursorY}), (std::pair{430, 230}));
}

// Mouse motion in real windows of SDL's dummy video driver.
class MouseTest : public MenuTest {
protected:
    static void SetUpTestSuite() {
        // SDL reads the driver name when the video subsystem starts, so the variable is set before
        // SDL_Init.
        tvx::test::setEnv("SDL_VIDEO_DRIVER", "dummy");
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    // The event carries the id of a real window because its size decides how the position maps to
    // the canvas. With a null window the id is 0, which belongs to no window.
    void move(SDL_Window* window, float x, float y, float dx = 0, float dy = 0) {
        SDL_Event event{};
        event.type = SDL_EVENT_MOUSE_MOTION;
        event.motion.windowID = window ? SDL_GetWindowID(window) : 0;
        event.motion.x = x;
        event.motion.y = y;
        event.motion.xrel = dx;
        event.motion.yrel = dy;
        menus->handleEvent(event);
    }
};

TEST_F(MouseTest, TheLetterboxBordersMapToTheCanvasEdges) {
    SDL_Window* wide = SDL_CreateWindow("wide", 1000, 600, SDL_WINDOW_HIDDEN);
    SDL_Window* tall = SDL_CreateWindow("tall", 800, 800, SDL_WINDOW_HIDDEN);
    ASSERT_NE(wide, nullptr) << SDL_GetError();
    ASSERT_NE(tall, nullptr) << SDL_GetError();
    struct Case {
        SDL_Window* window;
        float x, y;
        std::int32_t cx, cy;
    };
    // The 800x600 canvas is centred: the wide window has borders of 100 pixels left and right, the
    // tall one 100 above and below. So x = 500 in the wide one is 400 on the canvas, 50 falls in
    // the border and becomes 0, and 999 becomes 899 and is clamped to 767. Fractions are cut off,
    // not rounded: 866.9 gives 766.
    const Case cases[] = {
        {wide, 500, 300, 400, 300}, {wide, 50, 300, 0, 300},    {wide, 99.5f, 0, 0, 0},
        {wide, 999, 599, 767, 583}, {wide, 867, 10, 767, 10},   {wide, 866.9f, 10, 766, 10},
        {tall, 400, 50, 400, 0},    {tall, 400, 750, 400, 583}, {tall, 799, 699, 767, 583},
        {tall, 0, 400, 0, 300},
    };
    for (const Case& c : cases) {
        move(c.window, c.x, c.y);
        EXPECT_EQ((std::pair{menus->cursorX, menus->cursorY}), (std::pair{c.cx, c.cy})) << c.x << ", " << c.y;
        // The float position is set to the whole pixel too, so a stick movement continues from
        // where the mouse left the cursor.
        EXPECT_EQ(menus->cursorFX, static_cast<float>(c.cx));
    }

    // Without a window the cursor stays; frozen, only the motion is summed.
    move(nullptr, 10, 10, 2.9f, -3.7f);
    // The cursor is still where the last case put it, (0, 300). The motion sums lose their
    // fraction toward zero: 2.9 and 5 give 7, -3.7 and 1 give -2.
    menus->freezeCursor = true;
    move(wide, 500, 300, 5, 1);
    EXPECT_EQ((std::pair{menus->cursorX, menus->cursorY}), (std::pair{0, 300}));
    EXPECT_EQ((std::pair{menus->mouseDeltaX, menus->mouseDeltaY}), (std::pair{7, -2}));
    SDL_DestroyWindow(wide);
    SDL_DestroyWindow(tall);
}

// Input inside one frame and across frames, in an 800x600 window (its
// coordinates are the canvas's): "mC", "mG" and "mN" move the mouse onto the
// click button, the glow button or no button, "c" clicks (down and up),
// "d" and "u" press and release the left button, "+A" and "-A" the key A,
// "|" draws a frame; "L" and "l" expect the left button down or up, "pA"
// and "xA" a press of A waiting or none.
TEST_F(MouseTest, EveryClickAndKeyInsideOneFrameReachesAFrame) {
    SDL_Window* window = SDL_CreateWindow("menus", 800, 600, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    struct Case {
        const char* name;
        const char* steps;
        std::vector<std::int32_t> clicks;
    };
    const std::int32_t click = TestPage::kClickKey, glow = TestPage::kGlowKey;
    // Clicks are queued with their position and one is handled per frame. In "mC c mG c | | |" the
    // first frame clicks the click button, the second the glow button, and the third shows that
    // nothing is left over. Key events that follow a queued click wait behind it: in the fifth
    // case A is not visible at once, appears after the first frame, and is gone after the second
    // like any tap nobody took.
    const Case cases[] = {
        {"a click, then a move: the click lands where it was made", "mC c mG | |", {click}},
        {"two clicks inside one frame: one a frame, each where it was made", "mC c mG c | | |", {click, glow}},
        {"a press and its release inside one frame: down for that frame", "mN d u L | l", {}},
        {"a held button as before", "mN d | L | L u l |", {}},
        {"keys after a click wait for the frame after it", "mC c +A -A xA | pA | xA", {click}},
        {"a key before the click does not wait", "+A -A mC c pA | xA", {click}},
    };
    startOnTestPage();
    // The cases share one started runtime and only the click list is emptied between them, so the
    // steps of a case must end with the button up and the queue drained, or they leak into the
    // next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page().clicks.clear();
        std::istringstream in(c.steps);
        std::string step;
        while (in >> step) {
            SCOPED_TRACE(step);
            if (step == "mC") move(window, inside(kTestClick).first, inside(kTestClick).second);
            if (step == "mG") move(window, inside(sampledata::kTestGlow).first, inside(sampledata::kTestGlow).second);
            // The bottom-left corner of the window, where the test page has no region.
            if (step == "mN") move(window, 5, 595);
            if (step == "c" || step == "d") sendMouseButton(true);
            if (step == "c" || step == "u") sendMouseButton(false);
            if (step == "+A" || step == "-A") sendKey(step[0] == '+', SDL_SCANCODE_A);
            if (step == "|") frame();
            if (step == "L" || step == "l") {
                EXPECT_EQ(menus->leftDown, step == "L");
            } else if (step == "pA" || step == "xA") {
                // 30 is the key code of A. pressed() looks without taking the press, so checking
                // it does not change what later steps see.
                EXPECT_EQ(menus->keys.pressed(30), step == "pA");
            }
        }
        EXPECT_EQ(page().clicks, c.clicks);
    }
    SDL_DestroyWindow(window);
}

TEST_F(MenuTest, AnIdWithoutAFactoryShowsOnePlaceholderThatLeadsBack) {
    startOnTestPage();
    LogCapture log;
    menus->gotoScreen(99);
    Screen* placeholder = menus->current;
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->id, 99);
    EXPECT_EQ(menus->currentId, 99);
    EXPECT_EQ(page().calls.back(), "leave");

    sendKey(true, SDL_SCANCODE_ESCAPE);
    frame();
    EXPECT_EQ(menus->current, &page()) << "Esc leads back";
    // The placeholder is now reached from the other page, yet the click below leads to the first
    // one: the way back is fixed when the placeholder is built and is not updated on later visits.
    menus->gotoScreen(TestPage::kOtherId);
    menus->gotoScreen(99);
    EXPECT_EQ(menus->current, placeholder) << "built once";
    clickAt(5, 5);
    frame();
    EXPECT_EQ(menus->currentId, TestPage::kId) << "to where it was first reached from, on a click anywhere";
    // The list holds an id once however often it is shown, while the error is logged on each of
    // the two visits to 99. The 0 comes from the start, before this capture existed.
    EXPECT_EQ(menus->missingScreens, (std::vector<std::int32_t>{0, 99}));
    EXPECT_EQ(log.count("ui: screen 0x63 () is NOT YET AVAILABLE"), 2) << log.text();

    // Ids near the 32-bit limit: each keeps a placeholder of its own.
    menus->gotoScreen(INT_MAX);
    Screen* top = menus->current;
    // If a placeholder were filed under its id plus 4096 in 32 bits, INT_MAX would wrap round to
    // exactly this id and the two would share one screen. The last check also makes sure that 99
    // is not filed that way among the built screens.
    menus->gotoScreen(INT_MIN + 4095);  // INT_MAX + 4096 as a 32-bit sum
    EXPECT_NE(menus->current, top);
    EXPECT_EQ(menus->current->id, INT_MIN + 4095);
    menus->gotoScreen(INT_MAX);
    EXPECT_EQ(menus->current, top);
    EXPECT_EQ(top->id, INT_MAX);
    EXPECT_EQ(menus->missingScreens, (std::vector<std::int32_t>{0, 99, INT_MAX, INT_MIN + 4095}));
    EXPECT_TRUE(menus->screens.size() >= 2u && !menus->screens.contains(99 + 4096));
}

TEST_F(MenuTest, ThePlaceholderExplainsItselfOnAPanel) {
    startOnTestPage();
    menus->gotoScreen(8);
    menus->setCursor(600, 500);
    frame();
    ASSERT_EQ(menus->printedTexts.size(), 1u);
    // Screen 8 has no name, so the text begins with the space that would follow one.
    EXPECT_EQ(menus->printedTexts[0], " - NOT YET AVAILABLE");
    const std::int32_t w = BitmapFont::textWidth(menus->fonts[0].glyphs, " - NOT YET AVAILABLE");
    const auto names = drawnTextures();
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "white") << "a white canvas, no background";
    const render::Sprite& panel = drawn()[1];
    EXPECT_EQ(names[1], "white");
    // The text is centred on x = 400 and starts at 400 - w / 2. The panel reaches 12 pixels
    // further on both sides, hence 388 - w / 2 and w + 24, and its 40 pixels of height begin 10
    // above the text line at 290.
    EXPECT_EQ((std::array{panel.x, panel.y, panel.w, panel.h}),
              (std::array<float, 4>{static_cast<float>(388 - w / 2), 280, static_cast<float>(w + 24), 40}));
    EXPECT_EQ(panel.tint, (render::Color{1, 1, 1, 0.85f}));
    // The leading space draws no sprite but moves the pen by the width of 't', so the first glyph
    // drawn is the dash, that far from the start of the text.
    EXPECT_EQ(drawn()[2].x, static_cast<float>(400 - w / 2 + menus->fonts[0].glyphs['t'].width));
    EXPECT_EQ(drawn()[2].y, 290);

    menus->gotoScreen(kCareerScreen);
    frame();
    EXPECT_EQ(menus->printedTexts[0], "career - NOT YET AVAILABLE");
    EXPECT_EQ(menus->current->background, "menu\\career\\career_background.jpg");
}

// While the in-game menu is open, a request for the main menu is taken as leaving the menu: the
// flag is cleared and the current screen stays as it was. The same call made again, with the flag
// now off, really changes the screen.
TEST_F(MenuTest, MainMenuFromTheInGameMenuResumesTheRace) {
    startOnTestPage();
    menus->openOptionsInGame();
    EXPECT_TRUE(menus->inGameMenu);
    EXPECT_EQ(menus->currentId, 1);
    Screen* options = menus->current;
    menus->gotoScreen(kMainScreen);
    EXPECT_FALSE(menus->inGameMenu);
    EXPECT_EQ(menus->current, options);
    EXPECT_EQ(menus->currentId, 1);
    menus->gotoScreen(kMainScreen);
    EXPECT_EQ(menus->currentId, 0) << "outside the in-game menu, the main menu";
}

TEST_F(MenuTest, ARaceRequestGoesToTheHookAfterThePresentedFrame) {
    startOnTestPage();
    {
        LogCapture log;
        // Without a hook the request is logged and cleared. The second frame is there to show that
        // the error does not come back every frame.
        menus->raceRequested = true;
        frame();
        frame();
        EXPECT_EQ(log.count("[error] ui: race requested but the race module is NOT YET AVAILABLE"), 1) << log.text();
        EXPECT_FALSE(menus->raceRequested);
    }
    int calls = 0;
    // The order is checked from inside the hook, since after frame() returns everything has
    // happened and the sequence can no longer be seen. Returning false is what leads to the "race
    // start failed" message.
    menus->services.startRace = [&] {
        ++calls;
        EXPECT_TRUE(renderer.frames().back().ended) << "after the frame was presented";
        EXPECT_TRUE(std::filesystem::exists(saves / "SETTINGS.CFG")) << "the record is written first";
        return false;
    };
    LogCapture log;
    menus->raceRequested = true;
    frame();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(log.count("[error] ui: race start failed"), 1) << log.text();
    EXPECT_EQ(std::filesystem::file_size(saves / "SETTINGS.CFG"), 384u);
}

TEST_F(MenuTest, AFrameWithoutARendererDropsItsClick) {
    startOnTestPage();
    const auto [x, y] = inside(kTestClick);
    // The first round has no renderer at all; in the second there is one, but it refuses to begin
    // a frame. Both end the frame early: the page gets its update and nothing after it. The click
    // must be dropped, or it would fire on whatever screen is up once drawing works again.
    for (const bool refuse : {false, true}) {
        menus->sprites.renderer = refuse ? &renderer : nullptr;
        renderer.refuseFrames = refuse;
        clickAt(x, y);
        frame();
        EXPECT_FALSE(menus->clicked);
        EXPECT_TRUE(page().clicks.empty());
        EXPECT_EQ(page().calls.back(), "update");
    }
    EXPECT_TRUE(renderer.frames().empty());
}

// The white canvas is drawn wherever the background could leave some of it
// visible: no background, one that cannot load, one smaller than the canvas.
TEST_F(MenuTest, TheWhiteCanvasIsDrawnOnlyWhereTheBackgroundLeavesRoom) {
    startOnTestPage();
    // Backgrounds are given with backslashes and textures are named with forward slashes. The
    // cursor picture stands for an image that loads but does not fill the canvas. Where the
    // background is missing or empty, the sprite after the white canvas is already the page's
    // sound state.
    const struct {
        const char* background;
        std::vector<std::string> first;
    } cases[] = {
        {"menu\\test\\test_background.jpg", {"menu/test/test_background.jpg"}},
        {"menu\\cursor.tga", {"white", "menu/cursor.tga"}},
        {"menu\\test\\no_such_background.jpg", {"white", "menu/test/test_sound_on.jpg"}},
        {"", {"white", "menu/test/test_sound_on.jpg"}},
    };
    for (const auto& c : cases) {
        page().background = c.background;
        frame();
        const auto names = drawnTextures();
        // Checked with ASSERT because the range built below would run past the end of a shorter
        // list.
        ASSERT_GE(names.size(), c.first.size()) << c.background;
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(c.first.size())),
                  c.first)
            << c.background;
        if (c.first[0] == "white") {
            EXPECT_EQ((std::array{drawn()[0].x, drawn()[0].y, drawn()[0].w, drawn()[0].h}),
                      (std::array<float, 4>{0, 0, 800, 600}));
        }
    }
}

TEST_F(MenuTest, AFrameDrawsCanvasBackgroundStatesHoverTextAndCursorInThatOrder) {
    startOnTestPage();
    const auto [x, y] = inside(kTestClick);
    menus->setCursor(x, y);
    frame();
    const auto& f = renderer.frames().back();
    EXPECT_TRUE(f.ended);
    EXPECT_EQ(f.clear, (render::Color{0, 0, 0, 1}));
    ASSERT_EQ(f.canvases.size(), 1u);
    EXPECT_EQ(f.canvases[0].target, (render::Rect{0, 0, 800, 600}));
    const auto names = drawnTextures();
    ASSERT_GT(names.size(), 5u);
    EXPECT_EQ(names[0], "menu/test/test_background.jpg") << "a full background needs no white under it";
    EXPECT_EQ(drawn()[0].mode, render::BlendMode::Opaque);
    EXPECT_EQ(names[1], "menu/test/test_sound_on.jpg") << "option 13 is on by default";
    EXPECT_EQ(names[2], "menu/test/test_click_roll.jpg");
    EXPECT_EQ(drawn()[2].x, kTestRefs[kTestClick].x);
    EXPECT_TRUE(names[3].starts_with("font0.35_"));
    EXPECT_EQ(names.back(), "menu/cursor.tga");
    EXPECT_EQ((std::pair{drawn().back().x, drawn().back().y}), (std::pair<float, float>(x, y)));
    EXPECT_EQ(drawn().back().mode, render::BlendMode::AlphaBlend);
    EXPECT_EQ(menus->printedTexts.size(), 4u);

    // The count of a frame at the default brightness is the base for the cases below; the page and
    // cursor stay the same, so any extra sprite is the overlay.
    const std::size_t count = names.size();
    struct Case {
        float brightness;
        std::size_t sprites;
        render::Color overlay;
    };
    // The overlay's strength grows with the distance from 1: brightness 1.5 gives white at 0.5 *
    // 0.3 = 0.15, and 0.5 gives black at 0.5 * 0.6 = 0.3. At exactly 1 no sprite is added.
    for (const Case& c : {Case{1.5f, count + 1, {1, 1, 1, 0.5f * 0.3f}}, Case{0.5f, count + 1, {0, 0, 0, 0.5f * 0.6f}},
                          Case{1.0f, count, {}}}) {
        menus->brightness = c.brightness;
        frame();
        ASSERT_EQ(drawn().size(), c.sprites) << c.brightness;
        if (c.sprites > count) {
            // Index count - 1 was the cursor's place before. The overlay now sits there and the
            // cursor has moved one up, so brightness changes the page but not the cursor.
            EXPECT_EQ(drawn()[count - 1].tint, c.overlay) << c.brightness;
        }
    }
    menus->hideCursor = true;
    frame();
    EXPECT_NE(drawnTextures().back(), "menu/cursor.tga");
    EXPECT_EQ(menus->printedTexts.size(), 4u) << "cleared every frame";
}

TEST_F(MenuTest, TheRecordDecidesWhetherScreenMusicPlays) {
    startOnTestPage();
    // The entry works the other way round from the flag: 1 switches it off and 0 on. It is read
    // again in each frame, so a change in the record needs no further call.
    record.entry(47).value = 1;
    frame();
    EXPECT_FALSE(sounds.voiceTipsEnabled);
    record.entry(47).value = 0;
    frame();
    EXPECT_TRUE(sounds.voiceTipsEnabled);
}

// firstTime() answers true once per hint and sets its flag. While preloading it answers false and
// leaves the flag alone, since a screen entered just to be built would otherwise use up hints the
// player never saw.
TEST_F(MenuTest, HintsAreTrueOnceInTheCareerOrInTheMenus) {
    menus->preloading = true;
    EXPECT_FALSE(menus->firstTime(5));
    menus->preloading = false;
    EXPECT_TRUE(menus->firstTime(5)) << "preloading did not use it up";
    EXPECT_FALSE(menus->firstTime(5));
    EXPECT_EQ(menus->hintFlags[5], 1u);
    // Valid hints run from 0 to 49; numbers outside are answered with false instead of reaching
    // past the flags. Hint 49 is tried further down.
    for (const std::int32_t hint : {-1, 50}) EXPECT_FALSE(menus->firstTime(hint));

    game::GameData data;
    game::CareerRng rng;
    game::Career career(data, rng);
    menus->career = &career;
    EXPECT_TRUE(menus->firstTime(5)) << "the career has flags of its own";
    EXPECT_FALSE(menus->firstTime(5));
    EXPECT_EQ(career.state.firstTimeFlags[5], 1u);
    EXPECT_TRUE(menus->firstTime(49));
    // The career is a local and is destroyed before the fixture's menus, so the pointer is taken
    // back first.
    menus->career = nullptr;
}

TEST_F(MenuTest, SoundsQuitAndFilesGoThroughTheirServices) {
    menus->playSound(26);
    menus->ensureSound(1);
    menus->stopSound(26);
    menus->duckMusic(0.1f);
    EXPECT_FALSE(menus->isSoundPlaying(26));
    // Stopping and ducking leave no entry in the log, so the two calls that start a sound are all
    // there is.
    EXPECT_EQ(sounds.events, (Events{{'P', 26}, {'I', 1}}));
    int quits = 0;
    // No quit hook is set yet, so this request does nothing. It is not remembered either: after
    // the hook is installed, one more request counts as one.
    menus->requestQuit();
    menus->services.quit = [&] { ++quits; };
    menus->requestQuit();
    EXPECT_EQ(quits, 1);

    menus->saveSettings();
    EXPECT_EQ(std::filesystem::file_size(saves / "SETTINGS.CFG"), 384u);
    core::Settings settings;
    menus->coreSettings = &settings;
    menus->saveSettingsJson();  // no path: nothing
    menus->settingsPath = saves / "settings.json";
    menus->saveSettingsJson();
    EXPECT_TRUE(std::filesystem::exists(saves / "settings.json"));

    LogCapture log;
    // Using the file written above as a folder makes both writes fail. Each failure is logged once
    // and the calls return normally, so a folder that cannot be written does not stop the menus.
    menus->savesDir = saves / "SETTINGS.CFG";  // a file where the folder should be
    menus->settingsPath = saves / "SETTINGS.CFG" / "settings.json";
    menus->saveSettings();
    menus->saveSettingsJson();
    EXPECT_EQ(log.count("[error] ui: cannot write " + (saves / "SETTINGS.CFG" / "SETTINGS.CFG").string()), 1)
        << log.text();
    EXPECT_EQ(log.count("[error] ui: settings: "), 1) << log.text();

    // The sound bank is optional: without one the calls do nothing, and asking whether a sound
    // plays gives false.
    menus->sounds = nullptr;
    menus->playSound(1);
    menus->duckMusic(1);
    EXPECT_FALSE(menus->isSoundPlaying(1));
}

}  // namespace
}  // namespace tvx::ui
