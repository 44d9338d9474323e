#pragma once
// A binding ties one physical input (key, mouse button, gamepad button or
// axis, joystick button, axis or hat) to a game action. This unit holds the
// binding value, its text form as input.json stores it, the rule for two
// bindings naming the same input, and the arithmetic that turns a raw axis
// reading into an action value. Codes are SDL3's numbers: scancodes, mouse
// buttons (left is 1), standard gamepad buttons and axes, hat bits (up 1,
// right 2, down 4, left 8).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvx::input {

enum class BindingKind : std::uint8_t { Key = 0, Mouse = 1, Pad = 2, PadAxis = 3, Joy = 4, JoyAxis = 5, JoyHat = 6 };

// Positive and Negative use one half of an axis around its centre; Full the
// whole travel (a pedal or trigger on an axis of its own).
enum class AxisDirection : std::uint8_t { Positive = 0, Negative = 1, Full = 2 };

struct Binding {
    BindingKind kind = BindingKind::Key;
    std::int32_t code = 0;
    AxisDirection direction = AxisDirection::Positive;  // PadAxis and JoyAxis only
    std::uint8_t hatMask = 0;                           // JoyHat only: one hat bit
    std::string device;                                 // joystick GUID text; empty for any device

    // Whether both name the same physical input (symmetric).
    bool matches(const Binding& other) const;
    bool operator==(const Binding&) const = default;
};

// One joystick axis: raw readings are SDL's signed 16-bit values.
struct AxisCalibration {
    std::int32_t min = -32768;
    std::int32_t center = 0;
    std::int32_t max = 32767;
    bool invert = false;

    // The reading relative to the centre, -1..1.
    float normalize(std::int32_t raw) const;
    // The action value, 0..1, that a binding of `direction` takes from the reading.
    float valueFor(std::int32_t raw, AxisDirection direction) const;
    // The Full case of valueFor.
    float normalizeRange(std::int32_t raw) const;
    // Widens min and max to include the reading.
    void extend(std::int32_t raw);
    bool operator==(const AxisCalibration&) const = default;
};

// A whole text of an optional minus sign and at least one decimal digit that
// fits in 32 bits; anything else gives none.
std::optional<std::int32_t> parseInt(std::string_view text);

// "key:W", "mouse:1", "pad:a", "padaxis:leftx+", "joy:0", "joyaxis:1-",
// "joyhat:0:up", each optionally followed by "@" and a device GUID text.
std::optional<Binding> parseBinding(std::string_view text);
std::string bindingToText(const Binding& binding);

// True when the binding's text reads back to the same binding: only such
// bindings can be stored in input.json.
bool roundTrips(const Binding& binding);

// Dead zone rescale and power curve of an axis value in 0..1.
float applyDeadzoneCurve(float value, float deadzone, float exponent);

}  // namespace tvx::input
