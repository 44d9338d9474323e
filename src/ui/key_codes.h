#pragma once
// The menus name keys the retail way: DirectInput key codes (1 to 255). The
// tables between SDL scancodes and those codes, the characters a code types
// into a name, and the key record the menu runtime fills and screens
// consume.

#include <bitset>
#include <cstdint>
#include <optional>
#include <vector>

namespace tvx::ui {

// DirectInput key codes the menus use themselves.
inline constexpr int kDikEscape = 1;
inline constexpr int kDikBackspace = 14;
inline constexpr int kDikReturn = 28;
inline constexpr int kDikLeftShift = 42;
inline constexpr int kDikRightShift = 54;
inline constexpr int kDikSpace = 57;
inline constexpr int kDikY = 21;
inline constexpr int kDikN = 49;
inline constexpr int kDikNumpadEnter = 156;

// 0 for a scancode the table lacks (the Windows keys, for one).
int dikFromScancode(int scancode);
// 0 for a code the table lacks.
int scancodeFromDik(int dik);
// Digits, upper-case letters and a few signs; 0 for any other code (the
// space bar included).
char dikToChar(int dik);

// One press of a key that no screen has taken yet.
struct KeyPress {
    int code = 0;
    bool shift = false;  // a Shift key was down when it went down
};

// The menus' key record: the presses that wait for a screen, oldest first,
// and the keys held down, by key code; codes outside 1..255 are ignored.
// Keys arrive between frames, several at once when a frame was slow, and
// every press reaches a frame: a press released before any frame saw it
// waits until the end of the next frame, and two presses of one key count
// twice. A press that a frame has seen waits while its key stays down and
// goes with its release, as does one that waits when its key goes up.
class KeyState {
public:
    // A new press only when the key was not down already.
    void press(int code);
    void release(int code);
    // A press of the key that waits like a real one without the key going
    // down (the stick's back, a popup's buttons); none when one waits.
    void post(int code);
    // A press of the key waits.
    bool pressed(int code) const;
    bool anyPressed() const { return !waiting_.empty(); }
    // Down, or went down since the last frame ended.
    bool held(int code) const;
    // Takes the oldest waiting press of the key; false when none waits.
    bool consume(int code);
    // Takes the oldest waiting press of a key that types: one with a
    // character, Space or Backspace.
    std::optional<KeyPress> takeTyped();
    // The end of a frame: presses it saw whose key went up are dropped.
    void endFrame();
    // Focus left the window: no key stays held, and the presses of keys
    // still down go; a tap that ended before (typed in the same frame) still
    // waits to be taken.
    void releaseAll();

private:
    struct Waiting {
        KeyPress press;
        bool seen = false;      // a frame ended since it arrived
        bool released = false;  // its key went up before a frame saw it
    };

    std::bitset<256> down_;
    std::bitset<256> recent_;  // went down since the last frame ended
    std::vector<Waiting> waiting_;
};

}  // namespace tvx::ui
