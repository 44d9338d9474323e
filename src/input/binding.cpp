/*
 * Turns binding texts into Binding values and back, decides when two bindings name the same input,
 * and scales raw axis readings. Parsing cuts off the device suffix, splits the remainder at its
 * first colon and lets parseBody choose the reader for that prefix; bodyText goes the other way,
 * and roundTrips chains both directions. On the axis side, valueFor picks the scaling for a
 * direction, while applyDeadzoneCurve shapes a value that is already in 0..1.
 */
#include "input/binding.h"

#include <algorithm>
#include <cmath>

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_scancode.h>
#include <SDL3/SDL_keyboard.h>
#include <fmt/format.h>

namespace tvx::input {
namespace {

struct HatWord {
    std::uint8_t mask;
    std::string_view word;
};
// Differences of 32-bit readings may need 33 bits.
float difference(std::int32_t a, std::int32_t b) {
    // For a = 2147483647 and b = -1 the result is 2147483648, which would overflow a 32-bit
    // subtraction.
    return static_cast<float>(static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b));
}

// Shared by parseHat and bodyText, so a changed word alters both what is read and what is written.
constexpr HatWord kHatWords[] = {{1, "up"}, {2, "right"}, {4, "down"}, {8, "left"}};

std::optional<std::int32_t> parseIndex(std::string_view text) {
    const auto value = parseInt(text);
    if (!value || *value < 0) return std::nullopt;
    return value;
}

std::optional<AxisDirection> directionFromChar(char c) {
    switch (c) {
        case '+': return AxisDirection::Positive;
        case '-': return AxisDirection::Negative;
        case '~': return AxisDirection::Full;
        default: return std::nullopt;
    }
}

char directionChar(AxisDirection direction) {
    switch (direction) {
        case AxisDirection::Positive: return '+';
        case AxisDirection::Negative: return '-';
        default: return '~';
    }
}

// "<axis><direction>" for padaxis and joyaxis.
bool parseAxis(std::string_view rest, BindingKind kind, Binding& out) {
    // The shortest text is one axis character and one direction character; a lone "+" would leave
    // an empty axis.
    if (rest.size() < 2) return false;
    const auto direction = directionFromChar(rest.back());
    if (!direction) return false;
    // SDL wants a terminated C string, which a string_view into the middle of a text is not.
    const std::string axis(rest.substr(0, rest.size() - 1));
    if (kind == BindingKind::PadAxis) {
        const SDL_GamepadAxis code = SDL_GetGamepadAxisFromString(axis.c_str());
        if (code == SDL_GAMEPAD_AXIS_INVALID) return false;
        out.code = code;
    } else {
        const auto index = parseIndex(axis);
        if (!index) return false;
        out.code = *index;
    }
    out.kind = kind;
    out.direction = *direction;
    return true;
}

// "<hat>:<word>".
bool parseHat(std::string_view rest, Binding& out) {
    const auto colon = rest.find(':');
    // Without this check npos + 1 would wrap to 0 and the whole text would be taken as the word.
    if (rest.empty() || colon == std::string_view::npos) return false;
    const auto index = parseIndex(rest.substr(0, colon));
    if (!index) return false;
    const std::string_view word = rest.substr(colon + 1);
    for (const HatWord& hat : kHatWords) {
        if (hat.word == word) {
            out.kind = BindingKind::JoyHat;
            out.code = *index;
            out.hatMask = hat.mask;
            return true;
        }
    }
    return false;
}

bool parseBody(std::string_view prefix, std::string_view rest, Binding& out) {
    if (prefix == "key") {
        const SDL_Scancode code = SDL_GetScancodeFromName(std::string(rest).c_str());
        if (code == SDL_SCANCODE_UNKNOWN) return false;
        out.kind = BindingKind::Key;
        out.code = code;
        return true;
    }
    if (prefix == "mouse" || prefix == "joy") {
        const auto index = parseIndex(rest);
        if (!index) return false;
        out.kind = prefix == "mouse" ? BindingKind::Mouse : BindingKind::Joy;
        out.code = *index;
        return true;
    }
    if (prefix == "pad") {
        const SDL_GamepadButton code = SDL_GetGamepadButtonFromString(std::string(rest).c_str());
        if (code == SDL_GAMEPAD_BUTTON_INVALID) return false;
        out.kind = BindingKind::Pad;
        out.code = code;
        return true;
    }
    if (prefix == "padaxis") return parseAxis(rest, BindingKind::PadAxis, out);
    if (prefix == "joyaxis") return parseAxis(rest, BindingKind::JoyAxis, out);
    if (prefix == "joyhat") return parseHat(rest, out);
    return false;
}

// The number is only a readable stand-by for a code SDL has no name for: parseBody takes SDL names
// alone for pad and padaxis, so such a text does not parse back.
std::string nameOr(const char* name, std::int32_t code) {
    return name && *name ? std::string(name) : std::to_string(code);
}

std::string bodyText(const Binding& b) {
    switch (b.kind) {
        case BindingKind::Key:
            return "key:" + std::string(SDL_GetScancodeName(static_cast<SDL_Scancode>(b.code)));
        case BindingKind::Mouse: return fmt::format("mouse:{}", b.code);
        case BindingKind::Pad:
            return "pad:" + nameOr(SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(b.code)), b.code);
        case BindingKind::PadAxis:
            return "padaxis:" + nameOr(SDL_GetGamepadStringForAxis(static_cast<SDL_GamepadAxis>(b.code)), b.code) +
                   directionChar(b.direction);
        case BindingKind::Joy: return fmt::format("joy:{}", b.code);
        case BindingKind::JoyAxis: return fmt::format("joyaxis:{}{}", b.code, directionChar(b.direction));
        case BindingKind::JoyHat: {
            std::string text = fmt::format("joyhat:{}:", b.code);
            for (const HatWord& hat : kHatWords) {
                // Compares the whole mask, so a mask of several bits, such as 3 for up and right,
                // adds no word and leaves a text that parseHat rejects.
                if (hat.mask == b.hatMask) text += hat.word;
            }
            return text;
        }
    }
    return {};
}

}  // namespace

std::optional<std::int32_t> parseInt(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked after each digit, so a long run of digits cannot overflow the 64-bit value.
        // 2147483648 is let through here because "-2147483648" is valid; without the minus sign
        // the range check below refuses it.
        if (value > std::int64_t(INT32_MAX) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<Binding> parseBinding(std::string_view text) {
    if (text.empty()) return std::nullopt;
    Binding out;
    // The last "@" starts the device suffix only when a device id follows it:
    // a key name may hold an "@" of its own ("Keypad @").
    if (const auto at = text.rfind('@'); at != std::string_view::npos && at + 1 < text.size()) {
        if (at == 0) return std::nullopt;
        out.device = std::string(text.substr(at + 1));
        text = text.substr(0, at);
    }
    // The first colon ends the prefix; later ones belong to the body, as in "joyhat:0:up" or a key
    // name that holds a colon.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    if (!parseBody(text.substr(0, colon), text.substr(colon + 1), out)) return std::nullopt;
    return out;
}

std::string bindingToText(const Binding& binding) {
    std::string text = bodyText(binding);
    if (!binding.device.empty()) text += "@" + binding.device;
    return text;
}

bool roundTrips(const Binding& binding) {
    // The comparison covers every field, including those the kind does not use: a Key binding with
    // a hatMask of 1 comes back with 0 and fails.
    const auto back = parseBinding(bindingToText(binding));
    return back && *back == binding;
}

bool Binding::matches(const Binding& other) const {
    if (kind != other.kind || code != other.code) return false;
    // An empty device matches any other, so matching is not transitive: "joy:0" matches "joy:0@A"
    // and "joy:0@B", which do not match each other.
    if (!device.empty() && !other.device.empty() && device != other.device) return false;
    if (kind == BindingKind::JoyHat) return (hatMask & other.hatMask) != 0;
    // Opposite halves of an axis are separate inputs, but Full overlaps both of them.
    if (kind == BindingKind::PadAxis || kind == BindingKind::JoyAxis) {
        return direction == other.direction || direction == AxisDirection::Full ||
               other.direction == AxisDirection::Full;
    }
    return true;
}

// Each side of the centre is scaled by its own length, so both ends reach full value on an uneven
// axis. With min 0, center 1000 and max 3000, a raw 2000 gives 0.5 and a raw 500 gives -0.5. A
// side without length gives 0 instead of dividing by zero.
float AxisCalibration::normalize(std::int32_t raw) const {
    float v = 0.0f;
    if (raw > center) {
        if (max > center) v = difference(raw, center) / difference(max, center);
    } else if (raw < center) {
        if (min < center) v = std::max(-difference(center, raw) / difference(center, min), -1.0f);
    }
    v = std::min(v, 1.0f);
    return invert ? -v : v;
}

// Ignores the centre: with min 0 and max 200 a raw 50 gives 0.25, or 0.75 when inverted. An empty
// range gives 0 even when inverted.
float AxisCalibration::normalizeRange(std::int32_t raw) const {
    if (max <= min) return 0.0f;
    const float v = std::clamp(difference(raw, min) / difference(max, min), 0.0f, 1.0f);
    return invert ? 1.0f - v : v;
}

// A half binding reads 0 while the axis is on the other side: a normalized -0.4 is 0 for Positive
// and 0.4 for Negative. Inversion is applied before the half is chosen, so it swaps the sides.
float AxisCalibration::valueFor(std::int32_t raw, AxisDirection direction) const {
    switch (direction) {
        case AxisDirection::Full: return normalizeRange(raw);
        case AxisDirection::Positive: return std::max(normalize(raw), 0.0f);
        case AxisDirection::Negative: return std::max(-normalize(raw), 0.0f);
    }
    return 0.0f;
}

void AxisCalibration::extend(std::int32_t raw) {
    min = std::min(min, raw);
    max = std::max(max, raw);
}

// The travel beyond the dead zone is stretched back to 0..1, so the output starts at 0 without a
// jump. Value 0.6, dead zone 0.2 and exponent 2 give t = 0.4 / 0.8 = 0.5 and a result of 0.25. A
// dead zone of 1 returns early for values up to 1, before the division by zero.
float applyDeadzoneCurve(float value, float deadzone, float exponent) {
    if (value <= deadzone) return 0.0f;
    const float t = std::min((value - deadzone) / (1.0f - deadzone), 1.0f);
    return exponent == 1.0f ? t : std::pow(t, exponent);
}

}  // namespace tvx::input
