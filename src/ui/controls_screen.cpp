// The controls (screen 2): the controller type, the sensitivity and the
// bindings of the first twelve game actions, drawn on the controller art.
// A binding is captured by clicking an action's row and then pressing a key
// or moving a gamepad or joystick control. The retail settings record is
// kept in step (controller, sensitivity, the twelve key entries), and
// input.json is written when the screen is left.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "core/log.h"
#include "input/input_config.h"
#include "input/input_system.h"
#include "save/settings_blob.h"
#include "ui/builtin_screens.h"
#include "ui/menu_system.h"
#include "ui/retail_options.h"
#include "ui/screen_ids.h"

namespace tvx::ui {

namespace {

using input::Binding;
using input::BindingKind;

// Indices into the settings record. The input config holds the same two values, and the setters
// below write both.
constexpr std::int32_t kControllerOption = 2, kSensitivityOption = 3;
constexpr std::int32_t kListedActions = 12;  // actions 0..11
constexpr std::int32_t kRows = 10;
// 12 actions in 10 rows leave scroll positions 0 to 2; at 2 the last row shows action 11.
constexpr std::int32_t kMaxScroll = kListedActions - kRows;
// The action whose key cell reads "Esc" whenever its key has no picture.
constexpr std::int32_t kEscapeAction = 5;
constexpr std::int32_t kTopSensitivity = 9;

// Controller types.
constexpr std::int32_t kNoController = 0, kJoystick = 1, kGamepad = 2, kWheel = 3;

// Each row's label cell; its key cell is the next ref.
constexpr std::int32_t kLabelRefs[kRows] = {16, 18, 20, 23, 25, 27, 30, 32, 34, 36};
// Top bytes of the row keys (row 2 is 0xBA: 0xB8 is row 3) and of the
// sensitivity bar's segments, level 0 first.
constexpr std::uint32_t kRowKeys[kRows] = {0xC0, 0xBC, 0xBA, 0xB8, 0xB4, 0xB0, 0xAC, 0xA8, 0xA4, 0xA0};
constexpr std::uint32_t kSensitivityKeys[10] = {0xEC, 0xE8, 0xE4, 0xE0, 0xDC, 0xD8, 0xD4, 0xD0, 0xCC, 0xC8};

// Keys shown by a picture of their name.
struct NamedKey {
    std::int32_t dik;
    const char* name;
};
// The order matters: entry i is drawn from image kFirstNamedKey + i, so "ctrl", entry 12, is image
// 26. enter() adds the pictures in this same order.
constexpr NamedKey kNamedKeys[] = {
    {0x3B, "f1"},       {0x3C, "f2"},       {0x3D, "f3"},       {0x3E, "f4"},       {0x3F, "f5"},
    {0x40, "f6"},       {0x41, "f7"},       {0x42, "f8"},       {0x43, "f9"},       {0x44, "f10"},
    {0x57, "f11"},      {0x58, "f12"},      {0x1D, "ctrl"},     {0x38, "alt"},      {0x2A, "shift"},
    {0x39, "space"},    {0x0F, "tab"},      {0xC8, "up_arrow"}, {0xD0, "dn_arrow"}, {0xCB, "lt_arrow"},
    {0xCD, "rt_arrow"}, {0xC9, "pgup"},     {0xD1, "pgdn"},     {0xD2, "ins"},      {0xC7, "home"},
    {0xD3, "del"},      {0xCF, "end"},      {0x0E, "bksp"},     {0x1C, "enter"},
};
constexpr std::int32_t kNamedKeyCount = static_cast<std::int32_t>(std::size(kNamedKeys));

// Image list indices.
constexpr std::int32_t kJoystickPicture = 0, kGamepadPicture = 1, kWheelPicture = 2, kNonePicture = 3;
// Four controller pictures take 0 to 3 and ten bar segments 4 to 13, so the key pictures start at
// 14. These numbers must follow the order in which enter() adds the images.
constexpr std::int32_t kFirstBarSegment = 4, kFirstNamedKey = 14;

// Ref ids of the buttons.
enum ControlsRef : std::int32_t {
    kJoystickRef = 0,
    kWheelRef = 1,
    kMinusRef = 2,
    kPlusRef = 3,
    kGamepadRef = 14,
    kNoneRef = 15,
    // Refs 22 and 29 lie in the gaps left by the rows, whose label and key cells take the other
    // refs from 16 to 37.
    kUpRef = 22,
    kDownRef = 29,
    kBackRef = 38,
    kDefaultRef = 39,
};

// A button's rollover picture, the ref that places it and names it in onClick, and the pick value
// that a click on it yields.
struct Button {
    const char* image;
    std::int32_t ref;
    std::uint32_t pickKey;
};
// The top bytes differ from those of the rows and the sensitivity segments. onClick tests those
// two tables first, so a shared byte would keep a button from being reached.
constexpr Button kButtons[] = {
    {"menu\\controller\\controls_joystick_roll.JPG", kJoystickRef, 0xFF000000u},
    {"menu\\controller\\controls_gamepad_roll.JPG", kGamepadRef, 0xF8000000u},
    {"menu\\controller\\controls_wheel_roll.JPG", kWheelRef, 0xFC000000u},
    {"menu\\controller\\controls_none_roll.JPG", kNoneRef, 0xF4000000u},
    {"menu\\controller\\controls_minus_arrow_roll.JPG", kMinusRef, 0xF0000000u},
    {"menu\\controller\\controls_plus_arrow_roll.JPG", kPlusRef, 0xC4000000u},
    {"menu\\controller\\controls_up_arrow_roll.jpg", kUpRef, 0x9C000000u},
    {"menu\\controller\\controls_down_arrow_roll.jpg", kDownRef, 0x98000000u},
    {"menu\\controller\\controls_default_roll.JPG", kDefaultRef, 0x94000000u},
    {"menu\\controller\\controls_back_roll.JPG", kBackRef, 0x90000000u},
};

// Nothing when the byte is in neither place of the table, which lets onClick go on to its next
// test.
std::optional<std::int32_t> indexOf(const std::uint32_t (&keys)[10], std::uint32_t top) {
    for (std::int32_t i = 0; i < 10; ++i) {
        if (keys[i] == top) return i;
    }
    return std::nullopt;
}

// -1 for a key without a picture; such a key is shown as a character instead.
std::int32_t namedKeyIndex(std::int32_t dik) {
    for (std::int32_t i = 0; i < kNamedKeyCount; ++i) {
        if (kNamedKeys[i].dik == dik) return i;
    }
    return -1;
}

// Keys are left out because captureKey takes them from the key state; mouse input is not accepted
// as a binding here.
bool isDeviceKind(BindingKind kind) { return kind != BindingKind::Key && kind != BindingKind::Mouse; }

// Whether a binding of this kind belongs to the controller type's device.
bool fitsController(BindingKind kind, std::int32_t controller) {
    // Joystick and wheel accept the same kinds and differ only in the names shown. With no
    // controller nothing fits, so no device name is drawn.
    if (controller == kGamepad) return kind == BindingKind::Pad || kind == BindingKind::PadAxis;
    if (controller == kJoystick || controller == kWheel) {
        return kind == BindingKind::Joy || kind == BindingKind::JoyAxis || kind == BindingKind::JoyHat;
    }
    return false;
}

// The first binding of the list that fits; the list's size when none does.
std::size_t firstFitting(const std::vector<Binding>& list, std::int32_t controller) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const Binding& b) { return fitsController(b.kind, controller); });
    return static_cast<std::size_t>(it - list.begin());
}

// Like firstFitting, gives the list's size when there is no match, so callers compare with the
// size before indexing.
std::size_t firstKey(const std::vector<Binding>& list) {
    const auto it = std::find_if(list.begin(), list.end(), [](const Binding& b) { return b.kind == BindingKind::Key; });
    return static_cast<std::size_t>(it - list.begin());
}

using NameBuffer = std::array<char, 24>;

// Text beyond 24 characters is cut off. The result points into `out`, so the caller must keep that
// buffer alive and unchanged while it uses the view.
std::string_view printed(NameBuffer& out, const char* format, std::int32_t n) {
    const auto end = fmt::format_to_n(out.data(), out.size(), fmt::runtime(format), n);
    return {out.data(), std::min(end.size, out.size())};
}

// The view refers either to a literal or to `out`, depending on the binding.
std::string_view padName(const Binding& b, NameBuffer& out) {
    // Indexed by button code. A null entry, like a code outside 0 to 14, falls back to the number
    // counted from 1: code 4 reads "Button5".
    static constexpr const char* kButtonNames[15] = {"PadA", "PadB", "PadX", "PadY", nullptr, nullptr, nullptr, nullptr,
                                                     nullptr, "PadL", "PadR", "PadUp", "PadDown", "PadLeft",
                                                     "PadRight"};
    const bool negative = b.direction == input::AxisDirection::Negative;
    if (b.kind == BindingKind::Pad) {
        if (b.code >= 0 && b.code < 15 && kButtonNames[b.code] != nullptr) return kButtonNames[b.code];
        return printed(out, "Button{}", b.code + 1);
    }
    // The direction matters only for axes 0 and 1. The others have one name for both directions,
    // and the fallback shows the code itself, not code + 1: axis 2 reads "PadAxis2".
    switch (b.code) {
    case 0: return negative ? "PadLeft" : "PadRight";
    case 1: return negative ? "PadUp" : "PadDown";
    case 4: return "PadLT";
    case 5: return "PadRT";
    default: return printed(out, "PadAxis{}", b.code);
    }
}

std::string_view joystickName(const Binding& b, bool wheel, NameBuffer& out) {
    static constexpr const char* kWheelButtons[8] = {"WheelA", "WheelB", "WheelC", "WheelX",
                                                     "WheelY", "WheelZ", "WheelL", "WheelR"};
    const bool negative = b.direction == input::AxisDirection::Negative;
    switch (b.kind) {
    case BindingKind::JoyAxis:
        if (b.code == 0) return negative ? "JoyLeft" : "JoyRight";
        if (b.code == 1) {
            // On a wheel the two directions of axis 1 are named as two pedals.
            if (wheel) return negative ? "R.Pedal" : "L.Pedal";
            return negative ? "JoyUp" : "JoyDown";
        }
        return printed(out, "Axis{}", b.code + 1);
    case BindingKind::JoyHat:
        // A mask other than 4, 8 or 1 reads as right.
        if (b.hatMask == 4) return "JoyDown";
        if (b.hatMask == 8) return "JoyLeft";
        if (b.hatMask == 1) return "JoyUp";
        return "JoyRight";
    default:
        // Only a wheel has named buttons, codes 0 to 7; code 8 reads "Button9", as it would on a
        // joystick.
        if (wheel && b.code >= 0 && b.code < 8) return kWheelButtons[b.code];
        return printed(out, "Button{}", b.code + 1);
    }
}

// The name of the action's device binding for the controller type; empty
// when it has none.
std::string_view deviceName(const std::vector<Binding>& list, std::int32_t controller, NameBuffer& out) {
    const std::size_t at = firstFitting(list, controller);
    if (at >= list.size()) return {};
    if (controller == kGamepad) return padName(list[at], out);
    return joystickName(list[at], controller == kWheel, out);
}

// Edits two stores at once: the input config, which holds the bindings, and the settings record,
// which mirrors part of it. Clicking a row only sets captureAction; the binding itself arrives
// later, a key through drawOverlay and captureKey, a device control through rawEvent, and
// whichever comes first ends the capture.
class ControlsScreen final : public Screen {
public:
    explicit ControlsScreen(MenuSystem& menus, input::InputConfig defaults)
        : Screen(menus, kControlsScreen, "menu\\controller\\controls_background.jpg",
                 "menu\\controller\\controls_hit.tga", "menu\\controller\\controls_ref.tga"),
          ownConfig(std::move(defaults)) {}

    // The images must be added in this order, because drawing addresses them by index:
    // controllers, bar segments, key pictures, then the buttons, which onClick finds by pick key.
    void enter() override {
        loadRefMap();
        addStateImage("menu\\controller\\controls_joystick_roll.JPG", kJoystickRef, 0, 0, false);
        addStateImage("menu\\controller\\controls_gamepad_roll.JPG", kGamepadRef, 0, 0, false);
        addStateImage("menu\\controller\\controls_wheel_roll.JPG", kWheelRef, 0, 0, false);
        addStateImage("menu\\controller\\controls_none_roll.JPG", kNoneRef, 0, 0, false);
        // Segment i gets ref 3 + i, which is also its image index: 4 to 13.
        for (int i = 1; i <= 10; ++i) {
            addStateImage(fmt::format("menu\\controller\\controls_bar{}.jpg", i), 3 + i, 0, 0, false);
        }
        // The ref is only a filler: drawKeyCell passes a position of its own for these pictures.
        for (const NamedKey& k : kNamedKeys) addStateImage(fmt::format("menu\\Font\\Torvex01\\{}.tga", k.name), 0, 0, 0, true);
        for (const Button& b : kButtons) addRollover(b.image, b.ref, static_cast<std::int32_t>(b.pickKey), 0, 0, false);
        captureAction = -1;
        scroll = 0;
        // The config wins over the record on entry, so values that differ in the record are
        // overwritten before anything is drawn.
        syncRecord();
    }

    void drawOptionStates() override {
        // An unreadable option counts as 0 and shows "none"; a value outside 0 to 2 shows the
        // wheel.
        switch (option(kControllerOption)) {
        case kNoController: drawRefImage(kNonePicture); break;
        case kJoystick: drawRefImage(kJoystickPicture); break;
        case kGamepad: drawRefImage(kGamepadPicture); break;
        default: drawRefImage(kWheelPicture); break;
        }
        const std::int32_t level = std::clamp(option(kSensitivityOption), 0, kTopSensitivity);
        // Level 0 still lights one segment; level 3 draws images 4 to 7.
        for (std::int32_t i = 0; i <= level; ++i) drawRefImage(kFirstBarSegment + i);
        Screen::drawOptionStates();
    }

    void onClick(std::int32_t pickKey) override {
        // Made unsigned before the shift, as a pick key with its high bit set is negative and
        // would otherwise bring sign bits along: 0xC0000000 must give 0xC0 to match the tables.
        const std::uint32_t top = static_cast<std::uint32_t>(pickKey) >> 24;
        if (const auto level = indexOf(kSensitivityKeys, top)) {
            // Choosing a level also abandons a pending capture.
            captureAction = -1;
            setSensitivity(*level);
            return;
        }
        if (const auto row = indexOf(kRowKeys, top)) {
            // Stored as an action, not a row: row 9 at scroll 2 is action 11. A click on another
            // row during a capture moves the capture there.
            captureAction = *row + scroll;
            return;
        }
        // While a capture waits, the buttons do nothing, so the list can't be scrolled or the
        // screen left by a click in the middle of it.
        if (captureAction >= 0 || cycleOption(pickKey)) return;
        const std::int32_t index = findRollover(pickKey);
        if (index < 0) return;
        // Dispatches on the ref, so the cases don't depend on where the buttons stand in the image
        // list.
        switch (rollovers[static_cast<std::size_t>(index)].refId) {
        case kJoystickRef: chooseController(kJoystick); break;
        case kGamepadRef: chooseController(kGamepad); break;
        case kWheelRef: chooseController(kWheel); break;
        case kNoneRef: chooseController(kNoController); break;
        case kMinusRef:
            if (option(kSensitivityOption) != 0) setSensitivity(option(kSensitivityOption) - 1);
            break;
        case kPlusRef: {
            const std::int32_t level = option(kSensitivityOption);
            // The level stops at 9, the last segment of the bar.
            if (level >= 0 && level < kTopSensitivity) setSensitivity(level + 1);
            break;
        }
        case kUpRef:
            if (scroll > 0) --scroll;
            break;
        case kDownRef:
            if (scroll < kMaxScroll) ++scroll;
            break;
        case kDefaultRef: resetBindings(); break;
        case kBackRef:
            captureAction = -1;
            menus.gotoScreen(kOptionsScreen);
            break;
        default: break;
        }
    }

    void update() override {
        // Esc is consumed here or in captureKey, so one press either cancels a capture or leaves
        // the screen, not both.
        if (!menus.keys.consume(kDikEscape)) return;
        if (captureAction >= 0) {
            captureAction = -1;
        } else {
            menus.gotoScreen(kOptionsScreen);
        }
    }

    void drawOverlay(std::int32_t) override {
        // Runs before the rows are drawn, so a key just taken shows in its cell in the same frame.
        if (captureAction >= 0) captureKey();
        // The sine of 10 x time: the cell being captured is hidden for half of each period of
        // about 0.63 in the units of menus.time.
        const bool caretOff = std::sin(menus.time * 1000.0 * 0.01) <= 0.0;
        for (std::int32_t r = 0; r < kRows && scroll + r < kListedActions; ++r) {
            const std::int32_t action = scroll + r;
            const RefRect& label = refRect(kLabelRefs[r]);
            drawText(0, static_cast<std::int32_t>(label.left) + 4, static_cast<std::int32_t>(label.top) + 4,
                     input::actionLabel(input::actionAt(static_cast<std::size_t>(action))));
            // Only the key cell blinks; the label is already drawn by now.
            if (action == captureAction && caretOff) continue;
            const RefRect& cell = refRect(kLabelRefs[r] + 1);
            drawKeyCell(action, static_cast<std::int32_t>(cell.left) + 4, static_cast<std::int32_t>(cell.top) + 4);
        }
    }

    void rawEvent(const SDL_Event& event) override {
        if (captureAction < 0 || menus.input == nullptr) return;
        const std::optional<Binding> binding = menus.input->bindingFromEvent(event);
        // An event that gives no device binding leaves the capture waiting.
        if (!binding || !isDeviceKind(binding->kind)) return;
        const auto action = input::actionAt(static_cast<std::size_t>(captureAction));
        const std::int32_t controller = controllerType();
        const std::vector<Binding>& list = config().list(action);
        // The slot is that of the binding the cell shows for this controller, or one past the end
        // when there is none or no controller is chosen.
        const std::size_t slot = controller == kNoController ? list.size() : firstFitting(list, controller);
        // No syncRecord is needed after this: the record's action entries hold key codes only.
        config().setBinding(action, slot, *binding, input::ConflictMode::Remove);
        captureAction = -1;
    }

    void leave() override {
        // Nothing is written while screens are being preloaded or when there is no path. A failed
        // write is only logged, and the screen is left all the same.
        if (menus.preloading || menus.inputPath.empty()) return;
        std::string error;
        if (!input::writeFileAtomically(menus.inputPath, config(), error)) core::logError("controls: {}", error);
    }

private:
    // The live config when there is an input system, else the screen's own copy, so that the
    // screen can still be shown and edited without one.
    input::InputConfig& config() { return menus.input != nullptr ? menus.input->config : ownConfig; }

    std::int32_t option(std::int32_t index) const { return optionValue(menus.settings(), index).value_or(0); }

    // The controller type the record shows.
    std::int32_t controllerType() {
        // Unlike option(), falls back to the config's controller rather than to 0 when the record
        // gives no value.
        return optionValue(menus.settings(), kControllerOption).value_or(config().controller);
    }

    // Copies one way, from the config to the record. It has to run after each change to a keyboard
    // binding, or the record keeps the old key.
    void syncRecord() {
        save::SettingsBlob* record = menus.settings();
        input::InputConfig& c = config();
        // -1 in the config leaves the record's controller untouched.
        if (c.controller != -1) setOptionValue(record, kControllerOption, c.controller);
        // Only the record's copy is clamped; the config keeps its own value.
        setOptionValue(record, kSensitivityOption, std::clamp(c.sensitivity, 0, kTopSensitivity));
        for (std::int32_t a = 0; a < kListedActions; ++a) {
            const std::vector<Binding>& list = c.list(input::actionAt(static_cast<std::size_t>(a)));
            const std::size_t at = firstKey(list);
            // The config stores scancodes and the record DIK codes, with 0 for an action that has
            // no key.
            const std::int32_t dik = at < list.size() ? dikFromScancode(list[at].code) : 0;
            setOptionValue(record, static_cast<std::int32_t>(save::kActionKeyEntries[static_cast<std::size_t>(a)]), dik);
        }
    }

    void setSensitivity(std::int32_t level) {
        setOptionValue(menus.settings(), kSensitivityOption, level);
        config().sensitivity = level;
    }

    void chooseController(std::int32_t controller) {
        setOptionValue(menus.settings(), kControllerOption, controller);
        // Set before the devices are reopened, so the new type is in place by then.
        config().controller = controller;
        if (menus.input != nullptr) menus.input->reopenDevices();
    }

    void resetBindings() {
        captureAction = -1;
        // Only the bindings go back to their defaults; controller type and sensitivity stay as
        // chosen.
        config().bindings = input::InputConfig().bindings;
        syncRecord();
    }

    // The highest key pressed this frame that can be shown (a named key, or
    // a character of font 0) becomes the action's keyboard binding. Esc
    // cancels instead.
    void captureKey() {
        KeyState& keys = menus.keys;
        if (keys.consume(kDikEscape)) {
            captureAction = -1;
            return;
        }
        std::int32_t taken = 0;
        // Each showable key that is pressed is consumed, but the last one found wins: with 0x1E
        // and 0x39 down together, 0x39 is bound. Keys that can't be shown are left in the key
        // state.
        for (std::int32_t code = 2; code <= 255; ++code) {
            if (!keys.pressed(code) || !showable(code)) continue;
            keys.consume(code);
            taken = code;
        }
        // No usable key this frame: the capture stays open for the next one.
        if (taken == 0) return;
        const auto action = input::actionAt(static_cast<std::size_t>(captureAction));
        Binding key;
        key.kind = BindingKind::Key;
        key.code = scancodeFromDik(taken);
        // The slot is that of the action's first key, the one drawKeyCell shows and syncRecord
        // copies.
        config().setBinding(action, firstKey(config().list(action)), key, input::ConflictMode::Swap);
        // Copies all listed actions, as a swap can also change the key of another one.
        syncRecord();
        captureAction = -1;
    }

    // Refuses a key that drawKeyCell could not draw, which would leave the cell looking unbound.
    bool showable(std::int32_t code) const {
        if (namedKeyIndex(code) >= 0) return true;
        const char c = dikToChar(code);
        // The cast keeps the index within 0 to 255 where char is signed.
        return c != 0 && menus.fonts[0].glyphs[static_cast<unsigned char>(c)].loaded;
    }

    // The key of the action's first keyboard binding, then " & " and its
    // device binding for the controller type.
    void drawKeyCell(std::int32_t action, std::int32_t x, std::int32_t y) {
        const std::vector<Binding>& list = config().list(input::actionAt(static_cast<std::size_t>(action)));
        std::int32_t width = 0;
        const std::size_t at = firstKey(list);
        if (at < list.size()) {
            const std::int32_t dik = dikFromScancode(list[at].code);
            const std::int32_t named = namedKeyIndex(dik);
            if (named >= 0) {
                const std::int32_t picture = kFirstNamedKey + named;
                drawRollover(picture, x, y);
                const UiImage* image = menus.sprites.get(rollovers[static_cast<std::size_t>(picture)].image);
                // Measured so that the device name can follow the picture; 0 if the picture is not
                // available.
                width = image != nullptr ? image->width : 0;
            } else {
                // The closing 0 ends the view after one character. A key without a character gives
                // an empty view, so nothing is drawn and the width stays 0.
                char character[2] = {dikToChar(dik), 0};
                const std::string_view key = action == kEscapeAction ? "Esc" : std::string_view(character);
                if (!key.empty()) {
                    drawText(0, x, y, key);
                    width = textWidth(0, key);
                }
            }
        }
        // Must live until the name is copied into text_, since the view may point into it.
        NameBuffer buffer;
        const std::string_view device = deviceName(list, controllerType(), buffer);
        if (device.empty()) return;
        text_.assign(" & ");
        text_.append(device);
        // Starts 4 pixels after the key: a key 20 wide puts it at x + 24. Without a key it starts
        // at x + 4, still with " & " in front.
        drawText(0, x + width + 4, y, text_);
    }

    // The action waiting for a binding, 0 to 11, or -1 for none.
    std::int32_t captureAction = -1;
    // The action shown in the first row, 0 to kMaxScroll.
    std::int32_t scroll = 0;
    // Stands in for the input system's config when there is none; see config().
    input::InputConfig ownConfig;
    std::string text_;  // reused for the device part of a key cell
};

}  // namespace

// The default config passed here is used only while the menu system has no input system.
std::unique_ptr<Screen> makeControlsScreen(MenuSystem& menus) {
    return std::make_unique<ControlsScreen>(menus, input::InputConfig());
}

}  // namespace tvx::ui
