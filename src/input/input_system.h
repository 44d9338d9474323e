#pragma once
// The keyboard, the mouse and every gamepad and joystick turned into one
// ActionFrame per fixed tick. The system owns the opened SDL devices, follows
// hot-plugging, keeps held keys, mouse buttons and the buttons of every
// gamepad and joystick from SDL events (a press and its release between two
// ticks still reach a tick; axes and hats are read from SDL at each tick),
// evaluates the bindings of its InputConfig with calibration, dead zones and
// the steering curve, and can override, record and replay frames. Main
// thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/actions.h"
#include "input/binding.h"
#include "input/held_buttons.h"
#include "input/input_config.h"

struct SDL_Joystick;
struct SDL_Gamepad;
union SDL_Event;

namespace tvx::core {
struct Settings;
}

namespace tvx::input {

struct InputTuning {
    float steeringDeadzone = 0.05f;
    float pedalDeadzone = 0.02f;
    float steeringSensitivity = 1.0f;
};

InputTuning inputTuningFrom(const core::Settings& settings);

// The state of every action at one tick. A zeroed frame means nothing is held.
struct ActionFrame {
    std::array<float, kActionCount> value{};
    std::array<bool, kActionCount> analog{};  // the value came from an analog axis

    float operator[](Action action) const { return value[actionIndex(action)]; }
    bool operator==(const ActionFrame&) const = default;
};

// One opened device; the input system owns the handles.
struct InputDevice {
    std::int32_t id = 0;  // SDL joystick instance id
    std::string guid;     // SDL_GUIDToString text
    std::string name;
    bool isGamepad = false;
    std::int32_t axes = 0, buttons = 0, hats = 0;
    SDL_Joystick* joystick = nullptr;  // also set for a gamepad
    SDL_Gamepad* gamepad = nullptr;    // none when opened as a raw joystick
    // Its buttons as the ticks see them: SDL's gamepad buttons when opened
    // as a gamepad, else the joystick's buttons by index.
    HeldButtons buttonsHeld;
};

struct InputDeviceInfo {
    std::int32_t id = 0;
    std::string guid;
    std::string name;
    bool isGamepad = false;
    std::int32_t axes = 0, buttons = 0, hats = 0;
};

struct Injection {
    float value = 0.0f;
    std::int32_t ticksLeft = 0;
    bool active = false;
};

class InputSystem {
public:
    inline static constexpr std::size_t kKeyCount = HeldButtons::kCount;
    inline static constexpr std::size_t kMouseButtonCount = 8;

    InputSystem(InputConfig config, InputTuning tuning);
    ~InputSystem();
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    // Devices.
    void openAllDevices();
    // Closes every device (last opened first) and opens all again; the
    // controller type decides how each opens.
    void reopenDevices();
    void openDevice(std::int32_t instanceId);
    void closeDevice(std::int32_t instanceId);
    std::vector<InputDeviceInfo> devices() const;
    // The reading of the first open device with this GUID and enough axes.
    std::optional<std::int32_t> rawAxis(std::string_view guid, std::int32_t axis) const;

    // Events and ticks.
    void handleEvent(const SDL_Event& event);
    // Computes the next frame; call it exactly once per fixed tick.
    const ActionFrame& update();
    // The frame of the live devices alone, keys and buttons as the last
    // update saw them; changes nothing.
    ActionFrame sampleActions() const;
    // The live value of one binding of `action`, shaped as update shapes it.
    float bindingValue(const Binding& binding, Action action) const;

    // Overrides, recording and replay.
    // For ticks > 0 the action reports `value` (held to 0..1) for that many
    // following updates; ticks <= 0 switches the injection off.
    void inject(Action action, float value, std::int32_t ticks);
    void clearInjections();
    void startRecording();
    std::vector<ActionFrame> takeRecording();
    // The next updates return these frames, one each, before live input resumes.
    void startPlayback(std::vector<ActionFrame> frames);

    // The binding that an event would set on the controls screen, or none.
    std::optional<Binding> bindingFromEvent(const SDL_Event& event) const;
    std::optional<AxisCalibration> calibrationFor(std::string_view guid, std::int32_t axis) const;
    // Captures the travel of one axis; the reading at the start is the centre.
    void beginCalibration(const std::string& guid, std::int32_t axis);
    // Stores and returns the capture when the axis moved; none otherwise.
    std::optional<AxisCalibration> endCalibration();

    // Starts rumble (strengths 0..1) on every open device; true when any accepted it.
    bool rumble(float low, float high, std::uint32_t durationMs);

    InputConfig config;
    InputTuning tuning;
    ActionFrame current;
    ActionFrame previous;
    std::uint64_t tickCount = 0;

private:
    void closeAll();
    void applyInjections(ActionFrame& frame);
    const InputDevice* findDevice(std::int32_t instanceId) const;
    // A button event of the device with this id when it was opened that way
    // (gamepad events for gamepads, joystick events for raw joysticks).
    void deviceButton(std::int32_t instanceId, bool gamepadEvent, std::uint8_t button, bool down);
    const AxisCalibration& calibrationOrDefault(const std::string& guid, std::int32_t axis) const;
    float deviceValue(const Binding& binding) const;
    float deviceValue(const Binding& binding, const InputDevice& device) const;
    std::optional<Binding> joystickCapture(const SDL_Event& event) const;

    std::vector<InputDevice> devices_;  // in opening order
    HeldButtons keys_;          // by SDL scancode
    HeldButtons mouseButtons_;  // SDL buttons 0..7
    std::array<Injection, kActionCount> injections_{};
    bool recording_ = false;
    std::vector<ActionFrame> recorded_;
    std::vector<ActionFrame> playback_;
    std::size_t playbackIndex_ = 0;
    bool calibrating_ = false;
    std::string calibrationGuid_;
    std::int32_t calibrationAxis_ = 0;
    AxisCalibration calibrationCapture_;
};

}  // namespace tvx::input
