/*
 * Drives InputSystem the way a game loop does: SDL events go in through handleEvent, update
 * computes one tick, and the resulting ActionFrame is checked. Keys and mouse buttons come from
 * handmade events, while gamepads and joysticks are SDL virtual devices, so opening, unplugging,
 * axis readings and rumble pass through SDL itself. Buttons arrive as events, whereas axes are
 * read from the device state during update; this decides whether a test must deliver the event
 * queue or just let SDL update the devices. Capturing bindings, calibration, injection, recording
 * and replay are tested on the same system.
 */
#include "input/input_system.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "gamepad_sdl.h"
#include "temp_dir.h"

namespace tvx::input {
namespace {

// Joystick events and SDL's virtual joysticks under the dummy video driver: no
// display is needed.
class InputSystemTest : public ::testing::Test {
protected:
    // SDL runs once for the whole suite, so its event queue and devices outlive a single test.
    // Each test therefore starts by flushing the queue, or leftover events of earlier devices
    // would reach its system.
    static void SetUpTestSuite() { test::startSdlWithGamepads(); }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override { SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST); }

    static InputSystem makeSystem() { return InputSystem(InputConfig{}, InputTuning{}); }

    // Hands every pending SDL event to the system (SDL updates the devices first).
    static void pump(InputSystem& input) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) input.handleEvent(event);
    }
};

// Holds the low and high motor strengths of each call, in the order received.
struct RumbleLog {
    std::vector<std::pair<Uint16, Uint16>> calls;
};

// SDL gets this function through the device description. Returning true reports to SDL that the
// device accepted the rumble.
bool SDLCALL recordRumble(void* userdata, Uint16 low, Uint16 high) {
    static_cast<RumbleLog*>(userdata)->calls.emplace_back(low, high);
    return true;
}

// A virtual device that lives as long as the object.
class VirtualDevice {
public:
    // Declares as many axes and buttons as SDL's gamepad enums have, so a raw index equals the
    // gamepad index: south is button 0 and east button 1. Tests that press one button through both
    // interfaces depend on that.
    static std::unique_ptr<VirtualDevice> gamepad() {
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.vendor_id = 0x1234;
        desc.product_id = 0x0001;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        desc.name = "Test Pad";
        return std::unique_ptr<VirtualDevice>(new VirtualDevice(desc));
    }
    // The wheel type keeps SDL from offering it as a gamepad. Its vendor and product numbers
    // differ from the pad's, which gives the two devices different GUIDs.
    static std::unique_ptr<VirtualDevice> joystick() {
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_WHEEL;
        desc.vendor_id = 0x4321;
        desc.product_id = 0x0002;
        desc.naxes = 3;
        desc.nbuttons = 4;
        desc.nhats = 1;
        desc.name = "Test Stick";
        return std::unique_ptr<VirtualDevice>(new VirtualDevice(desc));
    }
    // Gives back our own handle first, then detaches the device; the system learns of it from the
    // removal event at its next pump. The handle is null if opening failed, since the constructor
    // only records that failure.
    ~VirtualDevice() {
        if (handle_) SDL_CloseJoystick(handle_);
        SDL_DetachVirtualJoystick(id_);
    }

    SDL_JoystickID id() const { return id_; }
    std::string guid() const {
        // 32 hexadecimal digits and the terminating zero.
        char text[33];
        SDL_GUIDToString(SDL_GetJoystickGUIDForID(id_), text, sizeof text);
        return text;
    }
    // Sets a control; the state changes at SDL's next device update.
    void axis(int axis, Sint16 value) { SDL_SetJoystickVirtualAxis(handle_, axis, value); }
    void button(int button, bool down) { SDL_SetJoystickVirtualButton(handle_, button, down); }
    void hat(int hat, Uint8 value) { SDL_SetJoystickVirtualHat(handle_, hat, value); }
    RumbleLog rumble;

private:
    // The description carries a pointer to this object's rumble member, so the object must not
    // move while the device is attached. The constructor is private and the factories return a
    // unique_ptr, which keeps the address fixed.
    explicit VirtualDevice(SDL_VirtualJoystickDesc desc) {
        desc.userdata = &rumble;
        desc.Rumble = recordRumble;
        id_ = SDL_AttachVirtualJoystick(&desc);
        EXPECT_NE(id_, 0u) << SDL_GetError();
        handle_ = SDL_OpenJoystick(id_);  // our own reference, for setting its controls
        EXPECT_NE(handle_, nullptr) << SDL_GetError();
    }
    SDL_JoystickID id_ = 0;
    SDL_Joystick* handle_ = nullptr;
};

// The event starts zeroed and its down flag follows from the type, so the two cannot disagree.
SDL_Event keyEvent(SDL_EventType type, SDL_Scancode code, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.scancode = code;
    e.key.down = type == SDL_EVENT_KEY_DOWN;
    e.key.repeat = repeat;
    return e;
}

SDL_Event mouseEvent(SDL_EventType type, Uint8 button) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.down = type == SDL_EVENT_MOUSE_BUTTON_DOWN;
    return e;
}

// The pointer leads into the given list and is valid only as long as that list. For a temporary
// list, use the result as a yes or no only.
const InputDeviceInfo* deviceWithId(const std::vector<InputDeviceInfo>& list, SDL_JoystickID id) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const InputDeviceInfo& d) { return d.id == static_cast<std::int32_t>(id); });
    return it == list.end() ? nullptr : &*it;
}

float value(const ActionFrame& frame, Action action) { return frame[action]; }
// Tells whether the value came from a proportional source such as an axis, as opposed to a key or
// button.
bool analog(const ActionFrame& frame, Action action) { return frame.analog[actionIndex(action)]; }

TEST_F(InputSystemTest, KeysMouseButtonsAndFocusLoss) {
    InputSystem input = makeSystem();
    // Both buttons get a binding, so the 0 that Pause shows later comes from the button number and
    // not from a missing binding.
    input.config.list(Action::Boost).push_back(*parseBinding("mouse:3"));
    input.config.list(Action::Pause).push_back(*parseBinding("mouse:9"));
    input.handleEvent(keyEvent(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_W));
    input.handleEvent(keyEvent(SDL_EVENT_KEY_DOWN, static_cast<SDL_Scancode>(600)));  // beyond the set: ignored
    input.handleEvent(mouseEvent(SDL_EVENT_MOUSE_BUTTON_DOWN, 3));
    input.handleEvent(mouseEvent(SDL_EVENT_MOUSE_BUTTON_DOWN, 9));
    const ActionFrame& frame = input.update();
    EXPECT_EQ(value(frame, Action::Accelerate), 1.0f);
    EXPECT_FALSE(analog(frame, Action::Accelerate));
    EXPECT_EQ(value(frame, Action::Boost), 1.0f);
    EXPECT_EQ(value(frame, Action::Pause), 0.0f);  // buttons above 7 never become active
    EXPECT_EQ(input.tickCount, 1u);

    SDL_Event focus{};
    focus.type = SDL_EVENT_WINDOW_FOCUS_LOST;
    // The release would go to another window, so without clearing here W and the mouse button
    // would stay held for good.
    input.handleEvent(focus);  // no key-up arrives
    input.update();
    EXPECT_EQ(input.current[Action::Accelerate], 0.0f);
    EXPECT_EQ(input.current[Action::Boost], 0.0f);
    // previous still holds the tick before, so a release can be told by comparing it with current.
    EXPECT_EQ(input.previous[Action::Accelerate], 1.0f);
}

SDL_Event buttonEvent(SDL_EventType type, SDL_JoystickID which, Uint8 button) {
    SDL_Event e{};
    e.type = type;
    // Gamepad and joystick buttons are separate members of the SDL_Event union, so the one that
    // matches the type has to be filled.
    if (type == SDL_EVENT_GAMEPAD_BUTTON_DOWN || type == SDL_EVENT_GAMEPAD_BUTTON_UP) {
        e.gbutton.which = which;
        e.gbutton.button = button;
        e.gbutton.down = type == SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    } else {
        e.jbutton.which = which;
        e.jbutton.button = button;
        e.jbutton.down = type == SDL_EVENT_JOYSTICK_BUTTON_DOWN;
    }
    return e;
}

// Events between ticks and what the ticks see of ShiftUp, pressed by each
// source in turn: E, the right mouse button (bound here), the gamepad's b
// and the joystick's button 1. "+" and "-" press and release it, "r" is
// another press while it is down (a key repeat), "F" a focus loss, "|1" and
// "|0" a tick that must see the action held or not. The last two sources
// are the events a device sends through the interface it was not opened
// with, which must count nothing.
TEST_F(InputSystemTest, EveryTransitionBetweenTwoTicksReachesATick) {
    // The devices are attached once and outlive the rows; each row opens them anew in a system of
    // its own.
    auto pad = VirtualDevice::gamepad();
    auto stick = VirtualDevice::joystick();
    struct Source {
        const char* name;
        SDL_EventType down, up;
        SDL_JoystickID which;
        Uint8 code;
    };
    // ShiftUp's defaults already cover E, pad:b and joy:1. The last two sources pair a device id
    // with the event type of the other interface, though their button numbers would match a
    // binding.
    const Source sources[] = {
        {"key E", SDL_EVENT_KEY_DOWN, SDL_EVENT_KEY_UP, 0, SDL_SCANCODE_E},
        {"mouse button 3", SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_EVENT_MOUSE_BUTTON_UP, 0, 3},
        {"gamepad b", SDL_EVENT_GAMEPAD_BUTTON_DOWN, SDL_EVENT_GAMEPAD_BUTTON_UP, pad->id(), SDL_GAMEPAD_BUTTON_EAST},
        {"joystick button 1", SDL_EVENT_JOYSTICK_BUTTON_DOWN, SDL_EVENT_JOYSTICK_BUTTON_UP, stick->id(), 1},
        {"the gamepad's raw button 1", SDL_EVENT_JOYSTICK_BUTTON_DOWN, SDL_EVENT_JOYSTICK_BUTTON_UP, pad->id(),
         SDL_GAMEPAD_BUTTON_EAST},
        {"gamepad b of the joystick", SDL_EVENT_GAMEPAD_BUTTON_DOWN, SDL_EVENT_GAMEPAD_BUTTON_UP, stick->id(),
         SDL_GAMEPAD_BUTTON_EAST},
    };
    // Keys and mouse buttons carry no device id, so which is used for the device sources alone.
    const auto event = [](const Source& source, bool down) {
        const SDL_EventType type = down ? source.down : source.up;
        if (type == SDL_EVENT_KEY_DOWN || type == SDL_EVENT_KEY_UP) {
            return keyEvent(type, static_cast<SDL_Scancode>(source.code));
        }
        if (type == SDL_EVENT_MOUSE_BUTTON_DOWN || type == SDL_EVENT_MOUSE_BUTTON_UP) {
            return mouseEvent(type, source.code);
        }
        return buttonEvent(type, source.which, source.code);
    };
    // Bit s stands for sources[s]: bits 0 and 1 are the key and the mouse, 2 and 3 the opened
    // devices, 4 and 5 the mismatched events. A source added or moved in the table needs these
    // masks changed too.
    constexpr unsigned kKeyAndMouse = 0b000011, kDevices = 0b001100, kButtons = 0b001111, kOther = 0b110000;
    struct Row {
        const char* name;
        const char* steps;
        unsigned sources;
    };
    // The rule behind the rows is that a change may come a tick late but does not vanish. Take "+
    // |1 - + |0 |1 |1": the action was held, then released and pressed before the next tick, so it
    // shows up for one tick and held from the following one. Without the tick at 0 the second
    // press would look like one long hold. Taps repeated inside one tick are not counted, as "+ -
    // + - |1 |0" shows.
    const Row rows[] = {
        {"a tap inside one tick: pressed at the next, up at the one after", "+ - |1 |0", kButtons},
        {"a held button as before", "+ |1 |1 r |1 - |0 |0", kButtons},
        {"two taps inside one tick are held state: once", "+ - + - |1 |0", kButtons},
        {"let go and pressed again inside one tick: up for a tick, then held", "+ |1 - + |0 |1 |1", kButtons},
        {"let go, tapped again inside one tick: the tap shows", "+ |1 - + - |0 |1 |0", kButtons},
        {"a tap, then a press before the next tick", "+ - |1 + |0 |1 - |0", kButtons},
        {"focus lost: up at the next tick", "+ |1 F |0", kKeyAndMouse},
        {"and a tap the focus loss cut short is forgotten", "+ - F |0", kKeyAndMouse},
        // SDL still sends a device's releases while the window is in the
        // background, and ignores its presses there.
        {"focus lost: held until its release", "+ |1 F |1 - |0", kDevices},
        {"and a tap before the focus loss still shows", "+ - F |1 |0", kDevices},
        {"events of the other interface count nothing", "+ |0 - + - |0", kOther},
    };
    for (std::size_t s = 0; s < std::size(sources); ++s) {
        SCOPED_TRACE(sources[s].name);
        for (const Row& row : rows) {
            if ((row.sources & (1u << s)) == 0) continue;
            SCOPED_TRACE(row.name);
            // A new system per row, so no held button or pending tap carries over.
            InputSystem input = makeSystem();
            // The devices were attached before this system existed and no event is pumped here, so
            // they have to be opened explicitly.
            input.openAllDevices();
            input.config.list(Action::ShiftUp).push_back(*parseBinding("mouse:3"));
            std::istringstream in(row.steps);
            std::string step;
            int tick = 0;
            while (in >> step) {
                SDL_Event focus{};
                focus.type = SDL_EVENT_WINDOW_FOCUS_LOST;
                if (step == "+") input.handleEvent(event(sources[s], true));
                if (step == "-") input.handleEvent(event(sources[s], false));
                if (step == "r") {
                    SDL_Event again = event(sources[s], true);
                    // Only keys have a repeat flag. For the other sources the step is a second
                    // press without a release, which must not count as a new one.
                    if (again.type == SDL_EVENT_KEY_DOWN) again.key.repeat = true;
                    input.handleEvent(again);
                }
                if (step == "F") input.handleEvent(focus);
                // A tick happens only at these steps, so events written between two bars fall into
                // the same tick.
                if (step[0] == '|') {
                    ++tick;
                    EXPECT_EQ(input.update()[Action::ShiftUp], step == "|1" ? 1.0f : 0.0f) << "tick " << tick;
                }
            }
        }
    }
}

// The buttons of real device updates: a tap between two ticks, a button
// held while the device opens, and a device unplugged with a button down.
TEST_F(InputSystemTest, DeviceButtonsFromSdlOpenHeldAndUnplugged) {
    // Holds the factory instead of a device, so the loop attaches a fresh one for each kind.
    struct Kind {
        const char* name;
        std::unique_ptr<VirtualDevice> (*make)();
        int button;  // ShiftUp's: "pad:b", "joy:1"
    };
    const Kind kinds[] = {{"gamepad", VirtualDevice::gamepad, SDL_GAMEPAD_BUTTON_EAST},
                          {"joystick", VirtualDevice::joystick, 1}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        auto device = kind.make();
        device->button(kind.button, true);
        // Takes the press into SDL's device state. The flush that follows drops the button event
        // and the added event alike, so opening must read the held button from the state.
        SDL_UpdateJoysticks();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);  // only the state tells of it
        InputSystem input = makeSystem();
        input.openAllDevices();
        EXPECT_EQ(input.update()[Action::ShiftUp], 1.0f) << "held while it opened";
        device->button(kind.button, false);
        pump(input);
        EXPECT_EQ(input.update()[Action::ShiftUp], 0.0f);

        // Pressed and let go in two device updates before the tick.
        device->button(kind.button, true);
        // Without an update between the press and the release, SDL would see the button up both
        // before and after and send no event at all.
        SDL_UpdateJoysticks();
        device->button(kind.button, false);
        pump(input);
        EXPECT_EQ(input.update()[Action::ShiftUp], 1.0f) << "a tap shorter than a tick";
        EXPECT_EQ(input.update()[Action::ShiftUp], 0.0f);

        device->button(kind.button, true);
        // The press must reach the system before the device goes, otherwise nothing would be held
        // when it is unplugged.
        pump(input);
        EXPECT_EQ(input.update()[Action::ShiftUp], 1.0f);
        device.reset();  // unplugged while held
        pump(input);
        EXPECT_TRUE(input.devices().empty());
        // No release event is counted on: closing the device has to let go of its buttons.
        EXPECT_EQ(input.update()[Action::ShiftUp], 0.0f) << "nothing stays held";
    }
}

TEST_F(InputSystemTest, HotPlugOpensAndClosesWithLogLines) {
    test::TempDir logDir;
    // The checked lines are logged at info level, so the log must let that level through.
    core::openLogFile({core::LogLevel::Info, logDir.path(), 1, false});
    InputSystem input = makeSystem();
    auto pad = VirtualDevice::gamepad();
    auto stick = VirtualDevice::joystick();
    // Read while both devices are attached, because the stick is gone by the time the log is
    // compared.
    const std::string padGuid = pad->guid(), stickGuid = stick->guid();
    pump(input);
    // Kept in a variable, since the two pointers lead into it and stickInfo is still used after
    // the stick is unplugged.
    auto list = input.devices();
    const InputDeviceInfo* padInfo = deviceWithId(list, pad->id());
    const InputDeviceInfo* stickInfo = deviceWithId(list, stick->id());
    ASSERT_TRUE(padInfo && stickInfo);
    EXPECT_TRUE(padInfo->isGamepad);
    EXPECT_EQ(padInfo->name, "Test Pad");
    EXPECT_EQ(padInfo->guid, padGuid);
    EXPECT_EQ(padInfo->guid.size(), 32u);
    EXPECT_FALSE(stickInfo->isGamepad);
    EXPECT_EQ(stickInfo->axes, 3);
    EXPECT_EQ(stickInfo->buttons, 4);
    EXPECT_EQ(stickInfo->hats, 1);

    // An added-event of a device that is open already changes nothing.
    SDL_Event again{};
    again.type = SDL_EVENT_JOYSTICK_ADDED;
    again.jdevice.which = pad->id();
    input.handleEvent(again);
    input.openAllDevices();
    EXPECT_EQ(input.devices().size(), list.size());

    stick.reset();  // unplugged
    pump(input);
    EXPECT_FALSE(deviceWithId(input.devices(), stickInfo->id));
    EXPECT_TRUE(deviceWithId(input.devices(), pad->id()));
    // Closed before reading, so the lines are in the file and not in a buffer.
    core::closeLogFile();

    const std::string log = test::readFile(logDir / "torvex.log");
    EXPECT_NE(log.find("[info] input: opened gamepad 'Test Pad' (" + padGuid + ") axes=6 buttons=26 hats=0"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[info] input: opened joystick 'Test Stick' (" + stickGuid + ") axes=3 buttons=4 hats=1"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[info] input: closed 'Test Stick'"), std::string::npos) << log;
    // The first and the last match are the same place, so the pad was opened exactly once despite
    // the repeated event and the extra openAllDevices.
    EXPECT_EQ(log.find("input: opened gamepad 'Test Pad'"), log.rfind("input: opened gamepad 'Test Pad'"));
}

TEST_F(InputSystemTest, GamepadButtonsAndAxesReachTheirActions) {
    InputSystem input = makeSystem();
    auto pad = VirtualDevice::gamepad();
    pump(input);
    pad->button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    pad->axis(SDL_GAMEPAD_AXIS_LEFTX, -16384);  // half left
    pump(input);  // buttons reach the system as events
    ActionFrame frame = input.update();
    EXPECT_EQ(value(frame, Action::Accelerate), 1.0f);  // "pad:a"
    EXPECT_EQ(value(frame, Action::MenuAccept), 1.0f);
    EXPECT_FALSE(analog(frame, Action::Accelerate));
    // The stick stands at 0.5, and the dead zone depends on the action that reads it: steering
    // gives (0.5 - 0.05) / 0.95, about 0.474, and the menu (0.5 - 0.02) / 0.98, about 0.490. The
    // rescaling makes values start at 0 just past the dead zone and still reach 1.
    const float half = 16384.0f / 32768.0f;
    EXPECT_FLOAT_EQ(value(frame, Action::SteerLeft), (half - 0.05f) / 0.95f);  // steering dead zone
    EXPECT_TRUE(analog(frame, Action::SteerLeft));
    EXPECT_FLOAT_EQ(value(frame, Action::MenuLeft), (half - 0.02f) / 0.98f);  // pedal dead zone
    EXPECT_EQ(value(frame, Action::SteerRight), 0.0f);

    pad->button(SDL_GAMEPAD_BUTTON_SOUTH, false);
    // A virtual trigger's raw travel -32768..32767 maps to the gamepad's 0..32767.
    pad->axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 6553);
    pad->axis(SDL_GAMEPAD_AXIS_LEFTX, 327);  // 1 % of the stick's travel
    pump(input);
    // (6553 + 32768) / 65535 is 0.6, and 0.6 of 32767 is 19660. The assertion stops here if SDL
    // maps the trigger otherwise, as the value expected next builds on 0.6.
    ASSERT_EQ(SDL_GetGamepadAxis(SDL_GetGamepadFromID(pad->id()), SDL_GAMEPAD_AXIS_RIGHT_TRIGGER), 19660);
    frame = input.update();
    EXPECT_NEAR(value(frame, Action::Accelerate), (0.6f - 0.02f) / 0.98f, 1e-4);
    EXPECT_TRUE(analog(frame, Action::Accelerate));
    EXPECT_EQ(value(frame, Action::MenuRight), 0.0f);  // inside the dead zone

    // A held key ties with a full trigger: the key binding comes first and keeps its flag.
    pad->axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767);
    // An update of SDL's state is enough here, because the axis is read during the tick and needs
    // no event.
    SDL_UpdateJoysticks();
    input.handleEvent(keyEvent(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_W));
    frame = input.update();
    EXPECT_EQ(value(frame, Action::Accelerate), 1.0f);
    EXPECT_FALSE(analog(frame, Action::Accelerate));

    // Steering sensitivity scales and is held at 1.
    input.tuning.steeringSensitivity = 2.0f;
    pad->axis(SDL_GAMEPAD_AXIS_LEFTX, -16384);
    SDL_UpdateJoysticks();
    // Twice 0.474 is about 0.947, still below the limit; full deflection would give 2 and is cut
    // to 1.
    EXPECT_NEAR(input.update()[Action::SteerLeft], 2.0f * (half - 0.05f) / 0.95f, 1e-5);
    pad->axis(SDL_GAMEPAD_AXIS_LEFTX, -32768);
    SDL_UpdateJoysticks();
    EXPECT_EQ(input.update()[Action::SteerLeft], 1.0f);

    // Keyboard only: the gamepad is silent.
    input.config.controller = 0;
    // Takes effect at the next tick without reopening, unlike the joystick type.
    EXPECT_EQ(input.update()[Action::SteerLeft], 0.0f);
}

TEST_F(InputSystemTest, JoystickButtonsAxesHatsAndOpeningModes) {
    InputSystem input = makeSystem();
    auto stick = VirtualDevice::joystick();
    auto pad = VirtualDevice::gamepad();
    pump(input);
    // Default bindings give the negative half of axis 1 to Accelerate and the positive half to
    // Brake, so one end of the travel must leave the other action at exactly 0.
    stick->axis(1, -32768);  // the combined pedal pushed forward
    stick->button(2, true);
    stick->hat(0, SDL_HAT_UP);
    pump(input);
    ActionFrame frame = input.update();
    EXPECT_EQ(value(frame, Action::Accelerate), 1.0f);
    EXPECT_TRUE(analog(frame, Action::Accelerate));
    EXPECT_EQ(value(frame, Action::Brake), 0.0f);
    EXPECT_EQ(value(frame, Action::Boost), 1.0f);  // "joy:2"
    EXPECT_EQ(value(frame, Action::MenuUp), 1.0f);
    EXPECT_EQ(value(frame, Action::MenuDown), 0.0f);

    // A binding limited to another device reads nothing; one limited to this one reads it.
    input.config.list(Action::Skip) = {*parseBinding("joy:2@00000000000000000000000000000000")};
    // The part after the at sign limits the binding to the device with that GUID, while "joy:2"
    // alone accepts any joystick.
    input.config.list(Action::Pause) = {*parseBinding(("joy:2@" + stick->guid()).c_str())};
    frame = input.update();
    EXPECT_EQ(value(frame, Action::Skip), 0.0f);
    EXPECT_EQ(value(frame, Action::Pause), 1.0f);

    // With the joystick controller type every device opens raw, after a reopen.
    pad->button(SDL_GAMEPAD_BUTTON_SOUTH, true);  // button 0 of the raw device
    pump(input);
    // The same physical button is bound once through each interface, so the pair MenuAccept and
    // ShiftDown shows how the pad is open at the moment.
    input.config.list(Action::MenuAccept) = {*parseBinding("pad:a")};
    input.config.list(Action::ShiftDown) = {*parseBinding("joy:0")};
    EXPECT_EQ(input.update()[Action::MenuAccept], 1.0f);
    EXPECT_EQ(input.current[Action::ShiftDown], 0.0f);
    input.config.controller = 1;
    EXPECT_EQ(input.update()[Action::MenuAccept], 1.0f);  // unchanged until reopened
    // The controller type decides how a device is opened, so the handles have to be closed and
    // opened again before it applies.
    input.reopenDevices();
    const auto reopened = input.devices();
    const InputDeviceInfo* padInfo = deviceWithId(reopened, pad->id());
    ASSERT_TRUE(padInfo);
    EXPECT_FALSE(padInfo->isGamepad);
    EXPECT_EQ(input.update()[Action::MenuAccept], 0.0f);
    // South was held throughout and no new event is pumped, so the press is taken from the device
    // state on opening, now as raw button 0.
    EXPECT_EQ(input.current[Action::ShiftDown], 1.0f);
}

TEST_F(InputSystemTest, CalibrationCapture) {
    InputSystem input = makeSystem();
    auto stick = VirtualDevice::joystick();
    const std::string guid = stick->guid();
    pump(input);
    stick->axis(2, 100);
    SDL_UpdateJoysticks();
    // The reading comes back unshaped, with no calibration or dead zone. An axis the stick lacks
    // (it has 0 to 2) or an unknown GUID gives no value.
    EXPECT_EQ(input.rawAxis(guid, 2), 100);
    EXPECT_FALSE(input.rawAxis(guid, 3));
    EXPECT_FALSE(input.rawAxis("nosuch", 0));

    // An axis that stood still stores nothing.
    input.beginCalibration(guid, 2);
    input.update();
    EXPECT_FALSE(input.endCalibration());
    EXPECT_TRUE(input.config.calibration.empty());
    EXPECT_FALSE(input.endCalibration());  // none runs

    input.config.calibration[guid][2] = {-5, 0, 5, true};  // its invert flag is kept
    input.beginCalibration(guid, 2);
    // The center is the reading when the capture began, 100, while min and max are the extremes
    // seen since, -20000 and 25000. The 0 at the end shows that the last reading is not taken as
    // the center.
    for (const Sint16 reading : {-20000, 3000, 25000, 0}) {
        stick->axis(2, reading);
        SDL_UpdateJoysticks();
        // The capture takes its readings during the tick, so a position with no update in between
        // would be missed.
        input.update();
    }
    const auto captured = input.endCalibration();
    const AxisCalibration want{-20000, 100, 25000, true};
    ASSERT_TRUE(captured);
    EXPECT_EQ(*captured, want);
    EXPECT_EQ(input.calibrationFor(guid, 2), want);
    EXPECT_FALSE(input.calibrationFor(guid, 1));

    // The stored calibration shapes the axis: Full over -20000..25000, inverted.
    input.config.list(Action::Boost) = {*parseBinding("joyaxis:2~")};
    // The low end is 0 of the range and becomes 1 by the inversion.
    stick->axis(2, -20000);
    SDL_UpdateJoysticks();
    EXPECT_EQ(input.update()[Action::Boost], 1.0f);
    // (2500 + 20000) / 45000 is 0.5, and inverted still 0.5; the pedal dead zone makes it about
    // 0.490. The center of 100 plays no part for a whole-axis binding.
    stick->axis(2, 2500);
    SDL_UpdateJoysticks();
    EXPECT_FLOAT_EQ(input.update()[Action::Boost], (0.5f - 0.02f) / 0.98f);
}

TEST_F(InputSystemTest, RumbleReachesTheDevices) {
    InputSystem input = makeSystem();
    EXPECT_FALSE(input.rumble(1.0f, 1.0f, 100));  // no devices
    auto pad = VirtualDevice::gamepad();
    pump(input);
    EXPECT_TRUE(input.rumble(0.5f, 2.0f, 100));
    // Stops before front() is called on an empty list.
    ASSERT_FALSE(pad->rumble.calls.empty());
    // 0.5 of 65535 is 32767.5, cut to 32767, and the strength of 2 is held at 1, which gives
    // 65535.
    EXPECT_EQ(pad->rumble.calls.front(), (std::pair<Uint16, Uint16>{32767, 65535}));
}

TEST_F(InputSystemTest, BindingsFromEvents) {
    InputSystem input = makeSystem();
    auto stick = VirtualDevice::joystick();
    auto pad = VirtualDevice::gamepad();
    pump(input);
    const std::string guid = stick->guid();
    // Turns an event into the text that would be stored, or "none" when it makes no binding.
    const auto capture = [&](const SDL_Event& e) -> std::string {
        const auto b = input.bindingFromEvent(e);
        return b ? bindingToText(*b) : "none";
    };
    // Fills the union member that belongs to the type. Types other than axis and hat motion become
    // a pressed button, and value is then unused.
    const auto joyEvent = [](SDL_EventType type, SDL_JoystickID which, int index, int value) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_EVENT_JOYSTICK_AXIS_MOTION) {
            e.jaxis.which = which;
            e.jaxis.axis = static_cast<Uint8>(index);
            e.jaxis.value = static_cast<Sint16>(value);
        } else if (type == SDL_EVENT_JOYSTICK_HAT_MOTION) {
            e.jhat.which = which;
            e.jhat.hat = static_cast<Uint8>(index);
            e.jhat.value = static_cast<Uint8>(value);
        } else {
            e.jbutton.which = which;
            e.jbutton.button = static_cast<Uint8>(index);
            e.jbutton.down = true;
        }
        return e;
    };
    // Leaves the device id at 0, since a captured gamepad binding names no device, whereas a
    // joystick binding carries the GUID.
    const auto padEvent = [](SDL_EventType type, int index, int value) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_EVENT_GAMEPAD_AXIS_MOTION) {
            e.gaxis.axis = static_cast<Uint8>(index);
            e.gaxis.value = static_cast<Sint16>(value);
        } else {
            e.gbutton.button = static_cast<Uint8>(index);
            e.gbutton.down = true;
        }
        return e;
    };
    // A range of 100 per side makes the threshold exact: an axis is captured once its calibrated
    // travel passes one half, so 50 gives nothing and 51 gives a binding. Uncalibrated axis 0
    // reads about 0.61 at -20000 and 0.49 at 16000.
    input.config.calibration[guid][1] = {-100, 0, 100, false};

    EXPECT_EQ(capture(keyEvent(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_W)), "key:W");
    EXPECT_EQ(capture(keyEvent(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_W, true)), "none");  // a repeat
    EXPECT_EQ(capture(keyEvent(SDL_EVENT_KEY_UP, SDL_SCANCODE_W)), "none");
    EXPECT_EQ(capture(mouseEvent(SDL_EVENT_MOUSE_BUTTON_DOWN, 2)), "mouse:2");
    EXPECT_EQ(capture(joyEvent(SDL_EVENT_JOYSTICK_AXIS_MOTION, stick->id(), 0, -20000)), "joyaxis:0-@" + guid);
    EXPECT_EQ(capture(joyEvent(SDL_EVENT_JOYSTICK_AXIS_MOTION, stick->id(), 0, 16000)), "none");
    EXPECT_EQ(capture(joyEvent(SDL_EVENT_JOYSTICK_AXIS_MOTION, stick->id(), 1, 50)), "none");  // exactly 0.5
    EXPECT_EQ(capture(joyEvent(SDL_EVENT_JOYSTICK_AXIS_MOTION, stick->id(), 1, 51)), "joyaxis:1+@" + guid);
    // A diagonal holds two directions but makes one binding; here right is chosen over down.
    EXPECT_EQ(capture(joyEvent(SDL_EVENT_JOYSTICK_HAT_MOTION, stick->id(), 0, SDL_HAT_RIGHTDOWN)),
              "joyhat:0:right@" + guid);
    EXPECT_EQ(capture(joyEvent(SDL_EVENT_JOYSTICK_HAT_MOTION, stick->id(), 0, SDL_HAT_CENTERED)), "none");
    EXPECT_EQ(capture(joyEvent(SDL_EVENT_JOYSTICK_BUTTON_DOWN, stick->id(), 3, 0)), "joy:3@" + guid);
    // Joystick events of a gamepad, or of a device that is not open, give none.
    EXPECT_EQ(capture(joyEvent(SDL_EVENT_JOYSTICK_BUTTON_DOWN, pad->id(), 0, 0)), "none");
    EXPECT_EQ(capture(joyEvent(SDL_EVENT_JOYSTICK_BUTTON_DOWN, 9999, 0, 0)), "none");
    EXPECT_EQ(capture(padEvent(SDL_EVENT_GAMEPAD_AXIS_MOTION, SDL_GAMEPAD_AXIS_LEFTY, 16384)), "none");
    // 16384 is half of 32768 and not enough; one step more is.
    EXPECT_EQ(capture(padEvent(SDL_EVENT_GAMEPAD_AXIS_MOTION, SDL_GAMEPAD_AXIS_LEFTY, 16385)), "padaxis:lefty+");
    EXPECT_EQ(capture(padEvent(SDL_EVENT_GAMEPAD_AXIS_MOTION, SDL_GAMEPAD_AXIS_LEFTY, -32768)), "padaxis:lefty-");
    EXPECT_EQ(capture(padEvent(SDL_EVENT_GAMEPAD_BUTTON_DOWN, SDL_GAMEPAD_BUTTON_DPAD_LEFT, 0)), "pad:dpleft");
    EXPECT_EQ(capture(padEvent(SDL_EVENT_GAMEPAD_BUTTON_DOWN, 200, 0)), "none");  // SDL names no such button
    SDL_Event other{};
    other.type = SDL_EVENT_MOUSE_MOTION;
    EXPECT_EQ(capture(other), "none");
}

TEST_F(InputSystemTest, CapturedKeysAlwaysReadBackFromTheFile) {
    // Keys whose names do not read back (no name, a name SDL gives another key,
    // a name with an at sign) must never reach input.json: one bad text would
    // make the whole file unreadable.
    InputSystem input = makeSystem();
    // Starts with the default bindings, so the captured keys go through the file together with
    // them.
    InputConfig all = input.config;
    EXPECT_EQ(input.bindingFromEvent(keyEvent(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_UNKNOWN)), std::nullopt);
    EXPECT_EQ(input.bindingFromEvent(keyEvent(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_RETURN2)), std::nullopt);
    EXPECT_EQ(input.bindingFromEvent(keyEvent(SDL_EVENT_KEY_DOWN, static_cast<SDL_Scancode>(300))), std::nullopt);
    // The at sign in this name does no harm: "key:Keypad @" reads back as the same key, so it may
    // be captured.
    const auto at = input.bindingFromEvent(keyEvent(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_KP_AT));
    ASSERT_TRUE(at);
    EXPECT_EQ(bindingToText(*at), "key:Keypad @");
    std::size_t captured = 0;
    // 512 is the size of SDL's scancode table, so the loop goes through all codes, named or not.
    for (int code = 0; code < 512; ++code) {
        const auto b = input.bindingFromEvent(keyEvent(SDL_EVENT_KEY_DOWN, static_cast<SDL_Scancode>(code)));
        if (!b) continue;
        ++captured;
        EXPECT_EQ(b->code, code);
        // Slot 1000 is past the end, so each key is appended, and Allow keeps the other actions
        // from losing theirs.
        all.setBinding(Action::Pause, 1000, *b, ConflictMode::Allow);
    }
    // Guards against a capture that refuses nearly everything, which would let the round trip
    // below pass without proving much.
    EXPECT_GT(captured, 200u);
    InputConfig back;
    std::string error;
    ASSERT_TRUE(inputConfigFromJson(inputConfigToJson(all), back, error)) << error;
    EXPECT_EQ(back, all);
}

TEST_F(InputSystemTest, InjectionsOverrideForTheirTicks) {
    InputSystem input = makeSystem();
    // Space holds Brake at 1 the whole time, so the 0.5 shows that an injection replaces the live
    // value and does not merely raise it.
    input.handleEvent(keyEvent(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_SPACE));
    input.inject(Action::Brake, 0.5f, 3);
    input.inject(Action::Boost, 1.0f, 1);
    input.inject(Action::Pause, 7.0f, 1);  // held to 1
    for (int tick = 0; tick < 3; ++tick) {
        const ActionFrame& frame = input.update();
        EXPECT_EQ(value(frame, Action::Brake), 0.5f) << tick;
        // An injected 0.5 is marked analog, while a full 1 counts as a button.
        EXPECT_TRUE(analog(frame, Action::Brake));
        EXPECT_EQ(value(frame, Action::Boost), tick == 0 ? 1.0f : 0.0f);
        EXPECT_FALSE(analog(frame, Action::Boost));
        EXPECT_EQ(value(frame, Action::Pause), tick == 0 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(input.update()[Action::Brake], 1.0f);  // live again: Space is held

    input.inject(Action::Accelerate, 0.25f, 5);
    // Zero ticks withdraws the injection still waiting for the action, here the 0.25 meant for
    // five ticks.
    input.inject(Action::Accelerate, 0.0f, 0);  // cancels
    input.inject(Action::Skip, 1.0f, 5);
    input.clearInjections();
    const ActionFrame& frame = input.update();
    EXPECT_EQ(value(frame, Action::Accelerate), 0.0f);
    EXPECT_EQ(value(frame, Action::Skip), 0.0f);
}

TEST_F(InputSystemTest, RecordingAndReplay) {
    InputSystem input = makeSystem();
    input.startRecording();
    for (int tick = 0; tick < 10; ++tick) {
        // Each injection lasts for the one tick that follows, so frame n of the recording holds n
        // tenths.
        input.inject(Action::SteerRight, 0.1f * static_cast<float>(tick), 1);
        input.update();
    }
    // Taking the recording also ends it, so the update that follows must not be kept.
    std::vector<ActionFrame> recorded = input.takeRecording();
    ASSERT_EQ(recorded.size(), 10u);
    EXPECT_FLOAT_EQ(recorded[4][Action::SteerRight], 0.4f);  // after injection
    EXPECT_TRUE(recorded[4].analog[actionIndex(Action::SteerRight)]);
    input.update();
    EXPECT_TRUE(input.takeRecording().empty());  // recording has stopped

    const std::uint64_t before = input.tickCount;
    input.startPlayback(recorded);
    input.inject(Action::MenuBack, 1.0f, 2);  // injections apply on top of replayed frames
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        // The injected 1 replaces the value in the first two frames alone. The analog flag is left
        // as recorded, since a full injection is not analog.
        ActionFrame want = recorded[i];
        if (i < 2) want.value[actionIndex(Action::MenuBack)] = 1.0f;
        EXPECT_EQ(input.update(), want) << i;
    }
    // The ten frames are used up and nothing is held or injected, so live input gives an empty
    // frame.
    EXPECT_EQ(input.update(), ActionFrame{});  // live input again
    // Replayed ticks count like live ones: ten from the recording and one after it.
    EXPECT_EQ(input.tickCount, before + 11);
}

}  // namespace
}  // namespace tvx::input
