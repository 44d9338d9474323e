// The controls: capturing a key or a pad button, Esc during a capture, the
// key cells with their device names, scrolling, the sensitivity, the
// controller, the default bindings, the record kept in step, and
// input.json on leaving (never while preloading, never without a path).

#include <gtest/gtest.h>

#include <filesystem>

#include "builtin_fixture.h"
#include "core/file_io.h"
#include "input/binding.h"
#include "input/input_config.h"
#include "ui/screen_ids.h"

namespace tvx::ui {
namespace {

using input::Action;
using input::Binding;
using test::BuiltinTest;

// Top bytes of the row keys, row 0 first.
constexpr std::uint32_t kRowKeys[10] = {0xC0, 0xBC, 0xBA, 0xB8, 0xB4, 0xB0, 0xAC, 0xA8, 0xA4, 0xA0};
// Pick keys carry the region's number in the top byte, and the rest is zero.
constexpr std::uint32_t kGamepad = 0xF8000000u, kWheel = 0xFC000000u, kMinus = 0xF0000000u, kPlus = 0xC4000000u;
constexpr std::uint32_t kDown = 0x98000000u, kUp = 0x9C000000u, kDefault = 0x94000000u, kBack = 0x90000000u;

// The row keys are not evenly spaced (0xBC, 0xBA, 0xB8, then 0xB4), hence the table: row(3) gives
// 0xB8000000.
std::uint32_t row(int r) { return kRowKeys[r] << 24; }

// The function returns a value, so it can only use EXPECT: after a failed read the test goes on
// with whatever text there is.
std::string fileText(const std::filesystem::path& file) {
    std::string text, error;
    EXPECT_EQ(core::readWholeFile(file, text, error), core::ReadStatus::Ok) << error;
    return text;
}
// Each level lies four below the one before: level 0 is 0xEC000000 and level 4 is 0xDC000000.
std::uint32_t sensitivitySegment(int level) { return (0xECu - 4u * static_cast<std::uint32_t>(level)) << 24; }

// The result is dereferenced without a check, so the text must be a binding that parses.
Binding parsed(const char* text) { return *input::parseBinding(text); }

// Each test starts on the controls screen with the default bindings and one frame already run.
class ControlsTest : public BuiltinTest {
protected:
    ControlsTest() : BuiltinTest({.input = true}) {}
    void SetUp() override {
        start();
        menus->gotoScreen(kControlsScreen);
        frame();
    }
    input::InputConfig& config() { return inputSystem->config; }
};

TEST_F(ControlsTest, APressedKeyBecomesTheCapturedActionsKey) {
    clickOn(row(3));  // Brake
    // The click alone only begins the capture; the record keeps its old value until a key arrives.
    EXPECT_EQ(record.entry(22).value, 0x39) << "Space before";
    tap(SDL_SCANCODE_F5);
    EXPECT_EQ(record.entry(22).value, 0x3F);
    // The record stores the key as a number and the configuration as a binding, so both are
    // checked after the one key press.
    EXPECT_EQ(config().list(Action::Brake)[0], parsed("key:F5"));
    frame();
    const auto picture = spritesOf("menu/font/torvex01/f5.tga");
    ASSERT_EQ(picture.size(), 1u) << "the named key's picture in Brake's key cell";
    EXPECT_EQ((std::pair{picture[0].x, picture[0].y}), (std::pair{538.f, 224.f}));

    // A second capture on the same row. The first Esc ends it, G then shows that no capture is
    // left over, and only the next Esc leaves for the options.
    clickOn(row(3));
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(menus->currentId, 2) << "Esc ends the capture, not the screen";
    EXPECT_EQ(config().list(Action::Brake)[0], parsed("key:F5")) << "Esc is never bound";
    tap(SDL_SCANCODE_G);
    EXPECT_EQ(record.entry(22).value, 0x3F) << "no capture any more";
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(menus->currentId, 1);
}

TEST_F(ControlsTest, AKeyAlreadyBoundMovesOverAndThePadButtonReplacesThePadBinding) {
    clickOn(row(0));  // Accelerate takes D from Steer Right
    tap(SDL_SCANCODE_D);
    // The two keys change places: 0x20 is D, now on Accelerate, and 0x11 is W, which Accelerate
    // had before.
    EXPECT_EQ(record.entry(18).value, 0x20);
    EXPECT_EQ(record.entry(20).value, 0x11) << "Steer Right gets W in exchange";

    // Type 2 is the gamepad, the value the gamepad button sets in a later test.
    record.entry(2).value = 2;
    clickOn(row(0));
    SDL_Event button{};
    button.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    button.gbutton.button = SDL_GAMEPAD_BUTTON_NORTH;
    menus->handleEvent(button);
    const auto& accelerate = config().list(Action::Accelerate);
    // Place 0 holds the key and place 1 the pad binding, so the capture must leave the key where
    // it is.
    EXPECT_EQ(accelerate[1], parsed("pad:y")) << "in the place of pad:a";
    const auto& brake = config().list(Action::Brake);
    // The whole list is counted because the binding could sit at any place in it.
    EXPECT_EQ(std::count(brake.begin(), brake.end(), parsed("pad:y")), 0) << "taken from Brake";
    frame();
    EXPECT_TRUE(printedText(" & PadY"));
}

TEST_F(ControlsTest, KeyCellsNameTheDeviceOfTheControllerType) {
    // Brake gets a joystick axis and Boost a pad axis and a joystick hat, so that the cells have
    // device names to tell apart. Type 0 is the case that shows keys alone.
    config().list(Action::Brake) = {parsed("key:Space"), parsed("joyaxis:1+")};
    config().list(Action::Boost) = {parsed("key:B"), parsed("padaxis:lefty-"), parsed("joyhat:0:left")};
    struct Case {
        std::int32_t controller;
        std::vector<std::string> shown;
        std::vector<std::string> notShown;
    };
    const Case cases[] = {
        {2, {"Accelerate", "W", " & PadA", " & PadUp", "Esc"}, {" & L.Pedal"}},
        {3, {" & WheelA", " & L.Pedal", " & JoyLeft"}, {" & PadA"}},
        {1, {" & Button1", " & JoyDown"}, {" & L.Pedal"}},
        {0, {"W", "Esc"}, {" & PadA", " & Button1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controller);
        // Only the record is changed here, not the configuration, and one frame is enough for the
        // cells to show the new names.
        record.entry(2).value = c.controller;
        frame();
        for (const std::string& text : c.shown) EXPECT_TRUE(printedText(text)) << text;
        for (const std::string& text : c.notShown) EXPECT_FALSE(printedText(text)) << text;
    }
}

TEST_F(ControlsTest, TheListScrollsToSkipKeyAndNoFurther) {
    // Steer Right is row 2 of the unscrolled list, so the list can have moved by two rows at most
    // if it still shows. The third click must do nothing: a third step would push Steer Right off
    // the top.
    for (int i = 0; i < 3; ++i) clickOn(kDown);
    EXPECT_TRUE(printedText("Skip Key"));
    EXPECT_TRUE(printedText("Steer Right"));
    EXPECT_FALSE(printedText("Steer Left"));
    // A row key stands for a place on the screen and not for an action, so the same key captures
    // another action after scrolling.
    clickOn(row(9));
    tap(SDL_SCANCODE_K);
    EXPECT_EQ(record.entry(35).value, 0x25) << "row 9 is Skip Key";
    clickOn(kUp);
    frame();
    EXPECT_TRUE(printedText("Steer Left"));
    EXPECT_FALSE(printedText("Skip Key"));
}

TEST_F(ControlsTest, SensitivityControllerAndDefaultsKeepTheRecordInStep) {
    clickOn(sensitivitySegment(4));
    EXPECT_EQ(record.entry(3).value, 4);
    EXPECT_EQ(config().sensitivity, 4);
    frame();
    // The pictures count from one and the levels from zero, so level 4 draws bar 5.
    EXPECT_EQ(spritesOf("menu/controller/controls_bar5.jpg").size(), 1u);
    EXPECT_TRUE(spritesOf("menu/controller/controls_bar6.jpg").empty());
    clickOn(kPlus);
    EXPECT_EQ(config().sensitivity, 5);
    // Five of the seven clicks bring level 5 down to 0, and the last two show that it stops there.
    for (int i = 0; i < 7; ++i) clickOn(kMinus);
    EXPECT_EQ(record.entry(3).value, 0);
    EXPECT_EQ(config().sensitivity, 0);

    clickOn(kWheel);
    EXPECT_EQ(record.entry(2).value, 3);
    EXPECT_EQ(config().controller, 3);
    // The cursor only rests on the wheel, without a click, since the lit picture depends on where
    // it points.
    menus->setCursor(767, 583);
    frame();
    EXPECT_EQ(spritesOf("menu/controller/controls_wheel_roll.jpg").size(), 1u) << "the wheel's picture, lit";
    clickOn(kGamepad);
    EXPECT_EQ(config().controller, 2);

    clickOn(row(1));
    tap(SDL_SCANCODE_J);
    EXPECT_EQ(record.entry(19).value, 0x24);
    clickOn(kDefault);
    // A fresh InputConfig supplies the expected bindings. The next lines show that Default resets
    // the bindings only: the controller stays 2 and the sensitivity 0.
    EXPECT_EQ(config().bindings, input::InputConfig().bindings);
    EXPECT_EQ(record.entry(19).value, 0x1E) << "A again";
    EXPECT_EQ(config().controller, 2);
    EXPECT_EQ(config().sensitivity, 0);
}

TEST_F(ControlsTest, LeavingWritesTheLiveConfigurationAsInputJson) {
    const std::filesystem::path file = saves / "input.json";
    // The screens have been started and this one entered by now, so neither step may write the
    // file.
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing while preloading";
    clickOn(row(2));
    tap(SDL_SCANCODE_X);
    clickOn(kBack);
    EXPECT_EQ(menus->currentId, 1);
    // The expected text is made from the configuration after the capture, so the new key must be
    // in the file too.
    EXPECT_EQ(fileText(file), input::inputConfigToJson(config()));
    EXPECT_EQ(config().list(Action::SteerRight)[0], parsed("key:X"));
}

TEST_F(BuiltinTest, WithoutAnInputPathTheControlsLeaveInputJsonAlone) {
    // The application gives no path when input.json could not be read.
    const std::filesystem::path file = saves / "input.json";
    // The outer brace is left open, so this is not valid JSON, and it must come back byte for
    // byte.
    const std::string unreadable = "{\"bindings\": {\"Accelerate\": [\"key:NoSuchKey\"]}";
    std::string error;
    ASSERT_TRUE(core::writeFileAtomic(file, unreadable, error)) << error;
    start();
    // The fixture's constructor sets a path for every test, so it has to be cleared before the
    // screen is opened.
    menus->inputPath.clear();
    menus->gotoScreen(kControlsScreen);
    clickOn(0xFF000000u);  // the joystick: a change
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(menus->currentId, 1);
    EXPECT_EQ(fileText(file), unreadable);
}

}  // namespace
}  // namespace tvx::ui
