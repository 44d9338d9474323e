/*
 * Checks how an input binding is read from text, written back and compared with another, and how
 * raw axis values become control values. Parsing yields an optional, so a rejected text differs
 * from a binding full of zeros. The matching tests build their bindings through the parser and
 * thus depend on it. Axis values go through a calibration, which scales them to -1 to 1 or, for a
 * chosen direction, to 0 to 1; the deadzone curve is tested separately on such values.
 */
#include "input/binding.h"

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_scancode.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace tvx::input {
namespace {

// Where a case passes {} for the direction it means the enumerator of value 0. The case
// "joyaxis:0+" with a device expects that to be Positive.
Binding make(BindingKind kind, std::int32_t code, AxisDirection direction = AxisDirection::Positive,
             std::uint8_t hat = 0, std::string device = {}) {
    return Binding{kind, code, direction, hat, std::move(device)};
}

TEST(ParseIntTest, WholeTextOfDigitsWithinRange) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> want;
    };
    // An empty {} stands for no result. Both ends of the 32-bit range are accepted and the next
    // number beyond each is refused, not wrapped or clamped.
    const std::vector<Case> cases = {
        {"0", 0},          {"007", 7},         {"-0", 0},           {"-12", -12},
        {"2147483647", INT32_MAX},             {"-2147483648", INT32_MIN},
        {"2147483648", {}}, {"-2147483649", {}}, {"99999999999999999999", {}},
        {"", {}},          {"-", {}},          {"+1", {}},          {" 1", {}},
        {"1 ", {}},        {"1a", {}},         {"--1", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseInt(c.text), c.want) << '"' << c.text << '"';
}

TEST(BindingTextTest, AcceptedTextsOfEveryKind) {
    const std::string guid = "03000000c82d00000631000000000000";
    struct Case {
        std::string text;
        Binding want;
    };
    // The text after the last at sign is the device, if there is any. "key:Keypad @" ends in the
    // sign, so it is read whole, and that is a key's name; "key:W@" fails because no key is called
    // "W@". Hat directions are single bits: up 1, right 2, down 4, left 8.
    const std::vector<Case> cases = {
        {"key:W", make(BindingKind::Key, SDL_SCANCODE_W)},
        {"key:Space", make(BindingKind::Key, SDL_SCANCODE_SPACE)},
        {"key:Keypad @", make(BindingKind::Key, SDL_SCANCODE_KP_AT)},
        {"key:Keypad @@dev", make(BindingKind::Key, SDL_SCANCODE_KP_AT, {}, 0, "dev")},  // the last at sign
        {"mouse:1", make(BindingKind::Mouse, 1)},
        {"mouse:12", make(BindingKind::Mouse, 12)},  // no upper bound
        {"pad:a", make(BindingKind::Pad, SDL_GAMEPAD_BUTTON_SOUTH)},
        {"pad:dpup", make(BindingKind::Pad, SDL_GAMEPAD_BUTTON_DPAD_UP)},
        {"padaxis:leftx+", make(BindingKind::PadAxis, SDL_GAMEPAD_AXIS_LEFTX)},
        {"padaxis:righttrigger~", make(BindingKind::PadAxis, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, AxisDirection::Full)},
        {"joy:0", make(BindingKind::Joy, 0)},
        {"joyaxis:1-", make(BindingKind::JoyAxis, 1, AxisDirection::Negative)},
        {"joyaxis:12~", make(BindingKind::JoyAxis, 12, AxisDirection::Full)},
        {"joyhat:0:up", make(BindingKind::JoyHat, 0, {}, 1)},
        {"joyhat:2:left", make(BindingKind::JoyHat, 2, {}, 8)},
        {"joyaxis:0+@" + guid, make(BindingKind::JoyAxis, 0, {}, 0, guid)},
    };
    for (const Case& c : cases) {
        const auto got = parseBinding(c.text);
        ASSERT_TRUE(got) << c.text;
        EXPECT_EQ(*got, c.want) << c.text;
    }
}

TEST(BindingTextTest, RejectedTexts) {
    // Kinds and hat directions are case-sensitive, as "Key:W" and "joyhat:0:Up" show. Negative
    // numbers are refused here although parseInt accepts them, so the range needs a check of its
    // own.
    for (const char* text : {
             "", "W", "key:", "key:NoSuchKey", "Key:W", "key:W@",  // a trailing at sign names no device
             "@dev", "@", "mouse:-1", "mouse:+1", "mouse:", "joy:x", "joy:-2", "pad:", "pad:nosuch",
             "pad:3",                                                            // buttons go by name
             "padaxis:leftx", "padaxis:+", "padaxis:leftx*", "padaxis:nosuch+",  // axis and direction
             "joyaxis:1", "joyaxis:-", "joyaxis:-1+", "joyaxis:a+",
             "joyhat:0", "joyhat:", "joyhat:0:Up", "joyhat:0:", "joyhat::up", "joyhat:-1:up",
             "wheel:0", "joy:3@a@b",  // only "b" is the device, "3@a" no number
         }) {
        EXPECT_FALSE(parseBinding(text)) << '"' << text << '"';
    }
}

TEST(BindingTextTest, WritingAndReadingBack) {
    struct Case {
        Binding binding;
        const char* text;
        // Writing gives some text for any binding, even one that cannot be parsed again; this
        // tells whether parsing returns the same binding.
        bool readsBack;
    };
    // A button or axis without a name is written as its number, which the parser refuses for pads.
    // Hat mask 3 is up and right together and has no name, so its place stays empty. An unknown
    // kind leaves just the device part.
    const std::vector<Case> cases = {
        {make(BindingKind::Key, SDL_SCANCODE_RETURN), "key:Return", true},
        {make(BindingKind::Key, SDL_SCANCODE_W, {}, 0, "g"), "key:W@g", true},
        {make(BindingKind::Mouse, 3, {}, 0, "g"), "mouse:3@g", true},
        {make(BindingKind::Pad, SDL_GAMEPAD_BUTTON_START), "pad:start", true},
        {make(BindingKind::Pad, 99), "pad:99", false},  // SDL has no name
        {make(BindingKind::PadAxis, SDL_GAMEPAD_AXIS_LEFTY, AxisDirection::Negative), "padaxis:lefty-", true},
        {make(BindingKind::PadAxis, 42, AxisDirection::Full), "padaxis:42~", false},
        {make(BindingKind::Joy, 7), "joy:7", true},
        {make(BindingKind::JoyAxis, 2, AxisDirection::Full), "joyaxis:2~", true},
        {make(BindingKind::JoyHat, 1, {}, 4), "joyhat:1:down", true},
        {make(BindingKind::JoyHat, 1, {}, 3), "joyhat:1:", false},  // no single hat bit
        {make(BindingKind::Key, 0), "key:", false},
        {make(static_cast<BindingKind>(9), 1, {}, 0, "g"), "@g", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bindingToText(c.binding), c.text);
        EXPECT_EQ(roundTrips(c.binding), c.readsBack) << c.text;
    }
}

TEST(BindingMatchTest, SameInputRules) {
    // Dereferences without a check, so the cases may hold only texts that the parser accepts.
    const auto p = [](const char* text) { return *parseBinding(text); };
    struct Case {
        const char* a;
        const char* b;
        bool match;
    };
    // A binding without a device matches any device, and Full overlaps either half of an axis.
    // Matching is therefore not transitive: "joyaxis:1+" matches the same axis on g1 and on g2,
    // but those two do not match each other.
    const std::vector<Case> cases = {
        {"padaxis:leftx+", "padaxis:leftx~", true},
        {"padaxis:leftx+", "padaxis:leftx-", false},
        {"padaxis:leftx+", "padaxis:lefty+", false},
        {"pad:a", "pad:a", true},
        {"pad:a", "pad:b", false},
        {"pad:a", "joy:0", false},
        {"joyaxis:1+@g1", "joyaxis:1+@g2", false},
        {"joyaxis:1+", "joyaxis:1+@g1", true},
        {"joyaxis:1+", "joyaxis:1+@g2", true},
        {"joyaxis:1+@g1", "joyaxis:1~@g1", true},
        {"joyhat:0:up", "joyhat:0:up", true},
        {"joyhat:0:up", "joyhat:0:down", false},
        {"joyhat:0:up", "joyhat:1:up", false},
        {"key:W@x", "key:W", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p(c.a).matches(p(c.b)), c.match) << c.a << " / " << c.b;
        // The order of the two must not matter, so every pair is tried both ways.
        EXPECT_EQ(p(c.b).matches(p(c.a)), c.match) << c.b << " / " << c.a;
    }
    // Hat masks that share a bit.
    EXPECT_TRUE(make(BindingKind::JoyHat, 0, {}, 3).matches(p("joyhat:0:right")));
}

TEST(AxisCalibrationTest, NormaliseAndDirectionValues) {
    const AxisCalibration standard;
    EXPECT_FLOAT_EQ(standard.normalize(32767), 1.0f);
    EXPECT_FLOAT_EQ(standard.normalize(-32768), -1.0f);
    // The halves have different lengths, 32768 below the centre and 32767 above, and each is
    // divided by its own, so both ends reach exactly 1.
    EXPECT_FLOAT_EQ(standard.normalize(16384), 16384.0f / 32767.0f);
    EXPECT_EQ(standard.normalize(0), 0.0f);
    EXPECT_EQ(standard.valueFor(32767, AxisDirection::Positive), 1.0f);
    EXPECT_EQ(standard.valueFor(32767, AxisDirection::Negative), 0.0f);
    EXPECT_EQ(standard.valueFor(0, AxisDirection::Positive), 0.0f);
    EXPECT_EQ(standard.valueFor(0, AxisDirection::Negative), 0.0f);
    EXPECT_EQ(standard.valueFor(-32768, AxisDirection::Full), 0.0f);  // a trigger at rest
    EXPECT_EQ(standard.valueFor(32767, AxisDirection::Full), 1.0f);

    // Lowest, centre and highest value, then the inversion. 1500 / 3000 gives 0.5 and -500 / 1000
    // gives -0.5. Full ignores the centre: (1000 + 1000) / 4000 is 0.5.
    const AxisCalibration pedal{-1000, 0, 3000, false};
    EXPECT_FLOAT_EQ(pedal.normalize(1500), 0.5f);
    EXPECT_FLOAT_EQ(pedal.normalize(-500), -0.5f);
    EXPECT_EQ(pedal.normalize(9000), 1.0f);    // held at 1
    EXPECT_EQ(pedal.normalize(-9000), -1.0f);  // held at -1
    EXPECT_FLOAT_EQ(pedal.valueFor(1000, AxisDirection::Full), 0.5f);
    EXPECT_EQ(pedal.valueFor(5000, AxisDirection::Full), 1.0f);

    const AxisCalibration inverted{-1000, 0, 3000, true};
    EXPECT_FLOAT_EQ(inverted.normalize(1500), -0.5f);
    EXPECT_FLOAT_EQ(inverted.valueFor(1500, AxisDirection::Negative), 0.5f);
    EXPECT_EQ(inverted.valueFor(1500, AxisDirection::Positive), 0.0f);
    // Full is turned round within 0 to 1 instead of changing sign: 1000 / 4000 is 0.25, and 1 -
    // 0.25 gives 0.75.
    EXPECT_FLOAT_EQ(inverted.valueFor(0, AxisDirection::Full), 0.75f);

    // With the centre at the lowest value the lower half has no length. The result must be 0
    // there, not a division by zero; the same holds for the calibration without any range below.
    const AxisCalibration noLowerHalf{50, 50, 100, false};
    for (const std::int32_t raw : {50, 0, -32768}) EXPECT_EQ(noLowerHalf.normalize(raw), 0.0f) << raw;
    const AxisCalibration flat{5, 5, 5, false};
    EXPECT_EQ(flat.valueFor(5, AxisDirection::Full), 0.0f);
    EXPECT_EQ(flat.normalize(7), 0.0f);

    // The whole range is 4294967295 long, so the subtraction has to be done in a wider type than
    // the 32-bit inputs.
    const AxisCalibration extreme{INT32_MIN, 0, INT32_MAX, false};  // differences beyond 32 bits
    EXPECT_FLOAT_EQ(extreme.valueFor(INT32_MAX, AxisDirection::Full), 1.0f);
    EXPECT_FLOAT_EQ(extreme.normalize(INT32_MIN), -1.0f);
}

// -5 lowers the minimum, 3 already lies inside and changes nothing, 40 raises the maximum. The
// centre stays at 10.
TEST(AxisCalibrationTest, ExtendWidensBothEnds) {
    AxisCalibration c{10, 10, 10, false};
    c.extend(-5);
    c.extend(3);
    c.extend(40);
    EXPECT_EQ(c, (AxisCalibration{-5, 10, 40, false}));
}

TEST(DeadzoneCurveTest, Table) {
    struct Case {
        float value, deadzone, exponent, want;
    };
    // What lies above the deadzone is stretched to 0 to 1 and then raised to the exponent: (0.75 -
    // 0.5) / (1 - 0.5) is 0.5, and squared 0.25. A value equal to the deadzone still gives 0, and
    // 1.5 is held at 1.
    const std::vector<Case> cases = {
        {0.05f, 0.05f, 1.0f, 0.0f}, {0.0f, 0.0f, 2.0f, 0.0f},   {1.0f, 0.05f, 2.0f, 1.0f},
        {0.75f, 0.5f, 2.0f, 0.25f}, {0.75f, 0.5f, 1.0f, 0.5f},  {0.5f, 0.05f, 1.0f, 0.45f / 0.95f},
        {1.0f, 0.0f, 0.5f, 1.0f},   {0.25f, 0.0f, 0.5f, 0.5f},  {1.5f, 0.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(applyDeadzoneCurve(c.value, c.deadzone, c.exponent), c.want)
            << c.value << " " << c.deadzone << " " << c.exponent;
    }
}

}  // namespace
}  // namespace tvx::input
