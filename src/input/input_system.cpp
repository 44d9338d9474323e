/*
 * Turns key, mouse, gamepad and joystick state into one frame of action values per tick. Between
 * ticks handleEvent changes only the held buttons and the device list; update then advances the
 * held state, takes a playback frame or samples the live bindings, lays injections over it and
 * publishes the result. Injections come after playback, so they win over both sources and end up
 * in a recording. Axes and hats are polled from SDL while a binding is evaluated, so their motion
 * events matter only to bindingFromEvent. Calibration runs on the same ticks, with update widening
 * the capture between beginCalibration and endCalibration.
 */
#include "input/input_system.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <SDL3/SDL.h>

#include "core/log.h"
#include "core/settings.h"

namespace tvx::input {
namespace {

// Lives as long as the program, so calibrationOrDefault can return a reference to it.
const AxisCalibration kDefaultCalibration{};

// Held to 0..1; a NaN counts as 0.
float unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Decides two things: whether a value goes through the dead zone, and whether its frame entry is
// marked analog. Hats and buttons count as digital.
bool isAxis(BindingKind kind) { return kind == BindingKind::PadAxis || kind == BindingKind::JoyAxis; }
// These kinds are evaluated only on devices opened as gamepads; the joystick kinds only on devices
// opened raw.
bool isPadKind(BindingKind kind) { return kind == BindingKind::Pad || kind == BindingKind::PadAxis; }

bool isSteering(Action action) { return action == Action::SteerLeft || action == Action::SteerRight; }

std::string guidText(SDL_JoystickID id) {
    // A GUID is 32 hex digits; the 33rd byte holds the terminator.
    char text[33] = {};
    SDL_GUIDToString(SDL_GetJoystickGUIDForID(id), text, sizeof text);
    return text;
}

void closeHandles(const InputDevice& device) {
    if (device.gamepad) {
        // Closing the gamepad also releases the joystick obtained from it, so the joystick must
        // not be closed separately.
        SDL_CloseGamepad(device.gamepad);
    } else {
        SDL_CloseJoystick(device.joystick);
    }
    core::logInfo("input: closed '{}'", device.name);
}

Binding makeBinding(BindingKind kind, std::int32_t code) {
    Binding b;
    b.kind = kind;
    b.code = code;
    return b;
}

// A button held while the device opens reads held from the first tick, as
// its later presses do.
void seedButtons(InputDevice& device) {
    if (device.gamepad) {
        for (int b = 0; b < SDL_GAMEPAD_BUTTON_COUNT; ++b) {
            if (SDL_GetGamepadButton(device.gamepad, static_cast<SDL_GamepadButton>(b))) {
                device.buttonsHeld.press(static_cast<std::size_t>(b));
            }
        }
        return;
    }
    for (int b = 0; b < device.buttons; ++b) {
        if (SDL_GetJoystickButton(device.joystick, b)) device.buttonsHeld.press(static_cast<std::size_t>(b));
    }
}

// Only bindings whose text reads back can be stored in input.json.
std::optional<Binding> storable(Binding binding) {
    if (!roundTrips(binding)) return std::nullopt;
    return binding;
}

}  // namespace

InputTuning inputTuningFrom(const core::Settings& settings) {
    // Filled by position, so the order must match the fields of InputTuning: all are floats, and a
    // swap would still compile. The result is a copy; a later change of the settings needs a new
    // one assigned to tuning.
    return {settings.input.steeringDeadzone, settings.input.pedalDeadzone, settings.input.steeringSensitivity};
}

InputSystem::InputSystem(InputConfig config_, InputTuning tuning_)
    : config(std::move(config_)), tuning(tuning_) {}

// The handles must be closed while SDL is still running, so the system has to be destroyed before
// SDL shuts down.
InputSystem::~InputSystem() { closeAll(); }

// --- devices -----------------------------------------------------------

void InputSystem::openAllDevices() {
    int count = 0;
    // SDL hands over the id array, which is freed below; null means the query failed, and no
    // device is opened.
    SDL_JoystickID* ids = SDL_GetJoysticks(&count);
    if (!ids) return;
    for (int i = 0; i < count; ++i) openDevice(static_cast<std::int32_t>(ids[i]));
    SDL_free(ids);
}

void InputSystem::closeAll() {
    while (!devices_.empty()) {
        closeHandles(devices_.back());
        devices_.pop_back();
    }
}

// Needed after config.controller changes, because a device keeps the interface it was opened
// through. Buttons down during the switch are picked up again by seedButtons.
void InputSystem::reopenDevices() {
    closeAll();
    openAllDevices();
}

void InputSystem::openDevice(std::int32_t instanceId) {
    // The same device can arrive through openAllDevices and through an added event; a second entry
    // would hold a second handle.
    if (findDevice(instanceId)) return;
    const auto id = static_cast<SDL_JoystickID>(instanceId);
    InputDevice device;
    device.id = instanceId;
    // Controller types 1 and 3 open even a recognised gamepad as a raw joystick, so that its
    // joystick bindings apply and its gamepad bindings do not.
    const bool rawOnly = config.controller == 1 || config.controller == 3;
    if (!rawOnly && SDL_IsGamepad(id)) {
        device.gamepad = SDL_OpenGamepad(id);
        // The joystick is borrowed from the gamepad, which gives axis counts, names and rumble one
        // handle to use for both kinds of device. A gamepad that fails to open is not retried as a
        // raw joystick.
        device.joystick = device.gamepad ? SDL_GetGamepadJoystick(device.gamepad) : nullptr;
    } else {
        device.joystick = SDL_OpenJoystick(id);
    }
    if (!device.joystick) {
        core::logWarn("input: cannot open joystick {}: {}", instanceId, SDL_GetError());
        if (device.gamepad) SDL_CloseGamepad(device.gamepad);
        return;
    }
    device.isGamepad = device.gamepad != nullptr;
    device.guid = guidText(id);
    const char* name = SDL_GetJoystickName(device.joystick);
    // SDL may return null for a nameless device, and a std::string must not be built from null.
    device.name = name ? name : "";
    device.axes = SDL_GetNumJoystickAxes(device.joystick);
    device.buttons = SDL_GetNumJoystickButtons(device.joystick);
    device.hats = SDL_GetNumJoystickHats(device.joystick);
    seedButtons(device);
    core::logInfo("input: opened {} '{}' ({}) axes={} buttons={} hats={}",
                  device.isGamepad ? "gamepad" : "joystick", device.name, device.guid, device.axes,
                  device.buttons, device.hats);
    devices_.push_back(std::move(device));
}

void InputSystem::closeDevice(std::int32_t instanceId) {
    const auto it = std::find_if(devices_.begin(), devices_.end(),
                                 [&](const InputDevice& d) { return d.id == instanceId; });
    if (it == devices_.end()) return;
    closeHandles(*it);
    // The held buttons go with the entry, so a device unplugged with a button down leaves nothing
    // pressed. Pointers from findDevice are no longer valid after this.
    devices_.erase(it);
}

std::vector<InputDeviceInfo> InputSystem::devices() const {
    std::vector<InputDeviceInfo> out;
    out.reserve(devices_.size());
    for (const InputDevice& d : devices_) {
        // Copies the description without the SDL handles, so the list stays usable after a device
        // closes.
        out.push_back({d.id, d.guid, d.name, d.isGamepad, d.axes, d.buttons, d.hats});
    }
    return out;
}

const InputDevice* InputSystem::findDevice(std::int32_t instanceId) const {
    for (const InputDevice& d : devices_) {
        if (d.id == instanceId) return &d;
    }
    return nullptr;
}

std::optional<std::int32_t> InputSystem::rawAxis(std::string_view guid, std::int32_t axis) const {
    if (axis < 0) return std::nullopt;
    for (const InputDevice& d : devices_) {
        // Identical devices can share a GUID, so one with too few axes is passed over and the
        // search goes on; with axis 3, a device needs at least 4 axes.
        if (d.guid == guid && d.axes > axis) return SDL_GetJoystickAxis(d.joystick, axis);
    }
    return std::nullopt;
}

// --- events ------------------------------------------------------------

// A gamepad also sends the joystick events of its raw buttons: only the
// events of the interface it was opened through count.
void InputSystem::deviceButton(std::int32_t instanceId, bool gamepadEvent, std::uint8_t button, bool down) {
    for (InputDevice& d : devices_) {
        if (d.id != instanceId) continue;
        if (d.isGamepad != gamepadEvent) return;
        if (down) {
            d.buttonsHeld.press(button);
        } else {
            d.buttonsHeld.release(button);
        }
        return;
    }
}

void InputSystem::handleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_EVENT_WINDOW_FOCUS_LOST:
            // Keys and mouse buttons are let go. The devices' buttons stay:
            // SDL drops their presses while the window is in the background
            // but still sends their releases.
            keys_.clear();
            mouseButtons_.clear();
            break;
        case SDL_EVENT_KEY_DOWN:
            keys_.press(static_cast<std::size_t>(event.key.scancode));
            break;
        case SDL_EVENT_KEY_UP:
            keys_.release(static_cast<std::size_t>(event.key.scancode));
            break;
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
        case SDL_EVENT_MOUSE_BUTTON_UP:
            // Buttons from 8 up are ignored, matching the range that bindingValue accepts.
            if (event.button.button < kMouseButtonCount) {
                if (event.button.down) {
                    mouseButtons_.press(event.button.button);
                } else {
                    mouseButtons_.release(event.button.button);
                }
            }
            break;
        case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        case SDL_EVENT_GAMEPAD_BUTTON_UP:
            deviceButton(static_cast<std::int32_t>(event.gbutton.which), true, event.gbutton.button,
                         event.gbutton.down);
            break;
        case SDL_EVENT_JOYSTICK_BUTTON_DOWN:
        case SDL_EVENT_JOYSTICK_BUTTON_UP:
            deviceButton(static_cast<std::int32_t>(event.jbutton.which), false, event.jbutton.button,
                         event.jbutton.down);
            break;
        case SDL_EVENT_JOYSTICK_ADDED:
            openDevice(static_cast<std::int32_t>(event.jdevice.which));
            break;
        case SDL_EVENT_JOYSTICK_REMOVED:
            closeDevice(static_cast<std::int32_t>(event.jdevice.which));
            break;
        default:
            break;
    }
}

// --- values ------------------------------------------------------------

const AxisCalibration& InputSystem::calibrationOrDefault(const std::string& guid, std::int32_t axis) const {
    // Looks up with find so that an uncalibrated device adds no entry to the config. The reference
    // points into config.calibration and must not be kept across changes to it.
    const auto device = config.calibration.find(guid);
    if (device == config.calibration.end()) return kDefaultCalibration;
    const auto entry = device->second.find(axis);
    return entry == device->second.end() ? kDefaultCalibration : entry->second;
}

float InputSystem::deviceValue(const Binding& b, const InputDevice& d) const {
    switch (b.kind) {
        case BindingKind::Pad:
        case BindingKind::Joy:
            return b.code >= 0 && d.buttonsHeld.held(static_cast<std::size_t>(b.code)) ? 1.0f : 0.0f;
        case BindingKind::PadAxis:
            // Gamepad axes use the default calibration even when the config has an entry for the
            // device; stored calibrations shape only raw joystick axes.
            return kDefaultCalibration.valueFor(SDL_GetGamepadAxis(d.gamepad, static_cast<SDL_GamepadAxis>(b.code)),
                                                b.direction);
        case BindingKind::JoyAxis:
            // A binding can name an axis that this device does not have; it then reads as
            // released.
            if (b.code < 0 || b.code >= d.axes) return 0.0f;
            return calibrationOrDefault(d.guid, b.code).valueFor(SDL_GetJoystickAxis(d.joystick, b.code), b.direction);
        case BindingKind::JoyHat:
            // A diagonal sets two bits, so a hat state of 3 activates the bindings for mask 1 and
            // for mask 2 together.
            return (SDL_GetJoystickHat(d.joystick, b.code) & b.hatMask) != 0 ? 1.0f : 0.0f;
        default:
            return 0.0f;
    }
}

// The largest value over the open devices that suit the binding.
float InputSystem::deviceValue(const Binding& b) const {
    // Controller type 0 mutes the device bindings while the devices stay open; keys and mouse
    // buttons are handled in bindingValue and still work.
    if (config.controller == 0) return 0.0f;
    const bool wantsGamepad = isPadKind(b.kind);
    float best = 0.0f;
    for (const InputDevice& d : devices_) {
        if (d.isGamepad != wantsGamepad) continue;
        // A binding without a GUID accepts any device of the right kind.
        if (!b.device.empty() && b.device != d.guid) continue;
        best = std::max(best, deviceValue(b, d));
    }
    return best;
}

float InputSystem::bindingValue(const Binding& b, Action action) const {
    switch (b.kind) {
        case BindingKind::Key:
            return b.code >= 0 && keys_.held(static_cast<std::size_t>(b.code)) ? 1.0f : 0.0f;
        case BindingKind::Mouse:
            return b.code >= 0 && b.code < static_cast<std::int32_t>(kMouseButtonCount) &&
                           mouseButtons_.held(static_cast<std::size_t>(b.code))
                       ? 1.0f
                       : 0.0f;
        default:
            break;
    }
    const float v = deviceValue(b);
    // Buttons and hats skip the dead zone and the sensitivity, so a digital steering binding gives
    // the full 1.0 whatever the tuning.
    if (!isAxis(b.kind)) return v;
    if (isSteering(action)) {
        // The cap keeps a sensitivity above 1 within range: a curve result of 0.8 times 1.5 is 1.2
        // and becomes 1.0. A sensitivity below 1 lowers the reachable maximum instead, so 1.0
        // times 0.5 stays 0.5.
        return std::min(applyDeadzoneCurve(v, tuning.steeringDeadzone, config.steerExponent) *
                            tuning.steeringSensitivity,
                        1.0f);
    }
    // Actions other than steering take the pedal dead zone and a fixed exponent of 1, so
    // steerExponent does not affect them.
    return applyDeadzoneCurve(v, tuning.pedalDeadzone, 1.0f);
}

ActionFrame InputSystem::sampleActions() const {
    ActionFrame frame;
    for (std::size_t i = 0; i < kActionCount; ++i) {
        for (const Binding& b : config.bindings[i]) {
            const float v = bindingValue(b, actionAt(i));
            // The strongest binding wins, and on a tie the earlier one keeps the analog flag: a
            // key at 1.0 listed before an axis at 1.0 leaves the action digital. Values of 0 leave
            // the frame zeroed.
            if (v > frame.value[i]) {
                frame.value[i] = v;
                frame.analog[i] = isAxis(b.kind);
            }
        }
    }
    return frame;
}

void InputSystem::applyInjections(ActionFrame& frame) {
    for (std::size_t i = 0; i < kActionCount; ++i) {
        Injection& injection = injections_[i];
        if (!injection.active) continue;
        frame.value[i] = injection.value;
        // Only values strictly between 0 and 1 pass for analog: 0.5 does, while 0 and 1 look like
        // a button.
        frame.analog[i] = injection.value > 0.0f && injection.value < 1.0f;
        // Counts down after use, so an injection of 3 ticks shapes three updates and the fourth
        // shows the underlying input again.
        if (--injection.ticksLeft <= 0) injection.active = false;
    }
}

const ActionFrame& InputSystem::update() {
    // Must come before sampling, which reads the state these calls prepare. It runs during
    // playback too, so held buttons are up to date when live input resumes.
    keys_.advance();
    mouseButtons_.advance();
    for (InputDevice& d : devices_) d.buttonsHeld.advance();
    ActionFrame frame;
    if (playbackIndex_ < playback_.size()) {
        frame = playback_[playbackIndex_++];
    } else {
        frame = sampleActions();
    }
    if (calibrating_) {
        // Reads the device directly, so a calibration proceeds even while playback replaces the
        // live frame. If the device is gone, the capture keeps its range.
        if (const auto raw = rawAxis(calibrationGuid_, calibrationAxis_)) calibrationCapture_.extend(*raw);
    }
    applyInjections(frame);
    if (recording_) recorded_.push_back(frame);
    // Saved before current is overwritten, so comparing the two shows which actions changed on
    // this tick.
    previous = current;
    current = frame;
    ++tickCount;
    return current;
}

// --- overrides, recording and replay -------------------------------------

void InputSystem::inject(Action action, float value, std::int32_t ticks) {
    Injection& injection = injections_[actionIndex(action)];
    if (ticks <= 0) {
        // Turning an injection off takes effect at the next update; the current frame is left as
        // it is.
        injection = Injection{};
        return;
    }
    injection = {unit(value), ticks, true};
}

void InputSystem::clearInjections() { injections_.fill(Injection{}); }

void InputSystem::startRecording() {
    // Drops frames that were not fetched and, unlike clear, gives their memory back.
    std::vector<ActionFrame>().swap(recorded_);
    recording_ = true;
}

std::vector<ActionFrame> InputSystem::takeRecording() {
    recording_ = false;
    // Leaves the buffer empty, so a second call without a new startRecording returns no frames.
    return std::exchange(recorded_, {});
}

void InputSystem::startPlayback(std::vector<ActionFrame> frames) {
    // Replaces a playback in progress; an empty list ends it, and the next update samples live
    // input.
    playback_ = std::move(frames);
    playbackIndex_ = 0;
}

// --- capture and calibration ----------------------------------------------

std::optional<Binding> InputSystem::joystickCapture(const SDL_Event& event) const {
    // SDL's joystick events keep the instance id in the same place, so jdevice.which can be read
    // before the type is known.
    const InputDevice* d = findDevice(static_cast<std::int32_t>(event.jdevice.which));
    // Devices opened as gamepads are captured through their gamepad events; a joystick binding
    // made here would never match them in deviceValue.
    if (!d || d->isGamepad) return std::nullopt;
    Binding b;
    b.device = d->guid;
    switch (event.type) {
        case SDL_EVENT_JOYSTICK_AXIS_MOTION: {
            const float v = calibrationOrDefault(d->guid, event.jaxis.axis).normalize(event.jaxis.value);
            // More than half the calibrated travel is required, so drift or a light touch does not
            // bind an axis.
            if (std::abs(v) <= 0.5f) return std::nullopt;
            b.kind = BindingKind::JoyAxis;
            b.code = event.jaxis.axis;
            b.direction = v > 0.0f ? AxisDirection::Positive : AxisDirection::Negative;
            return b;
        }
        case SDL_EVENT_JOYSTICK_HAT_MOTION:
            for (const std::uint8_t bit : {1, 2, 4, 8}) {
                // The lowest set bit wins: a diagonal of 3 binds mask 1, and a centred hat of 0
                // binds nothing.
                if (event.jhat.value & bit) {
                    b.kind = BindingKind::JoyHat;
                    b.code = event.jhat.hat;
                    b.hatMask = bit;
                    return b;
                }
            }
            return std::nullopt;
        case SDL_EVENT_JOYSTICK_BUTTON_DOWN:
            b.kind = BindingKind::Joy;
            b.code = event.jbutton.button;
            return b;
        default:
            return std::nullopt;
    }
}

std::optional<Binding> InputSystem::bindingFromEvent(const SDL_Event& event) const {
    switch (event.type) {
        case SDL_EVENT_KEY_DOWN:
            // Auto-repeat of a key that is already down must not count as a new choice.
            if (event.key.repeat) return std::nullopt;
            return storable(makeBinding(BindingKind::Key, event.key.scancode));
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
            return storable(makeBinding(BindingKind::Mouse, event.button.button));
        case SDL_EVENT_JOYSTICK_AXIS_MOTION:
        case SDL_EVENT_JOYSTICK_HAT_MOTION:
        case SDL_EVENT_JOYSTICK_BUTTON_DOWN:
            if (auto b = joystickCapture(event)) return storable(std::move(*b));
            return std::nullopt;
        case SDL_EVENT_GAMEPAD_AXIS_MOTION: {
            const std::int32_t value = event.gaxis.value;
            // Gamepad axes are judged on the raw value, just past half travel: 16384 is refused,
            // 16385 binds the positive direction and -16385 the negative.
            if (std::abs(value) < 16385) return std::nullopt;
            Binding b = makeBinding(BindingKind::PadAxis, event.gaxis.axis);
            b.direction = value <= 0 ? AxisDirection::Negative : AxisDirection::Positive;
            return storable(std::move(b));
        }
        case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
            return storable(makeBinding(BindingKind::Pad, event.gbutton.button));
        default:
            return std::nullopt;
    }
}

// Unlike calibrationOrDefault, this tells an axis with no stored calibration from one that has it.
std::optional<AxisCalibration> InputSystem::calibrationFor(std::string_view guid, std::int32_t axis) const {
    const auto device = config.calibration.find(std::string(guid));
    if (device == config.calibration.end()) return std::nullopt;
    const auto entry = device->second.find(axis);
    if (entry == device->second.end()) return std::nullopt;
    return entry->second;
}

void InputSystem::beginCalibration(const std::string& guid, std::int32_t axis) {
    // An axis that cannot be read starts with a centre of 0.
    const std::int32_t raw = rawAxis(guid, axis).value_or(0);
    const auto stored = calibrationFor(guid, axis);
    // The range starts as a single point that update widens. The travel does not show which way
    // the axis should count, so a stored invert flag is carried over.
    calibrationCapture_ = {raw, raw, raw, stored ? stored->invert : false};
    calibrationGuid_ = guid;
    calibrationAxis_ = axis;
    calibrating_ = true;
}

std::optional<AxisCalibration> InputSystem::endCalibration() {
    if (!calibrating_) return std::nullopt;
    calibrating_ = false;
    // An axis that never moved still has min equal to max; storing that would replace a usable
    // calibration with an empty range.
    if (calibrationCapture_.min >= calibrationCapture_.max) return std::nullopt;
    // Live bindings use the new calibration from their next evaluation, since they look it up in
    // config each time.
    config.calibration[calibrationGuid_][calibrationAxis_] = calibrationCapture_;
    return calibrationCapture_;
}

// --- force feedback ----------------------------------------------------------

bool InputSystem::rumble(float low, float high, std::uint32_t durationMs) {
    // Clamped before scaling, since an out-of-range float must not be converted to 16 bits: 0.5
    // gives 32767, and 2.0 gives 65535.
    const auto strength = [](float v) { return static_cast<Uint16>(unit(v) * 65535.0f); };
    bool accepted = false;
    for (const InputDevice& d : devices_) {
        // The loop goes on after a success, so one device accepting does not keep the others from
        // rumbling.
        if (SDL_RumbleJoystick(d.joystick, strength(low), strength(high), durationMs)) accepted = true;
    }
    return accepted;
}

}  // namespace tvx::input
