#pragma once
// The menus name keys the retail way: DirectInput key codes (1 to 255). The
// tables between SDL scancodes and those codes, the characters a code types
// into a name, and the per-frame key record the menu runtime fills and
// screens consume.

#include <bitset>
#include <cstdint>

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

// Pressed edges not yet consumed, and keys held down, by key code. Codes
// outside 1..255 are ignored.
struct KeyState {
    std::bitset<256> pressed;
    std::bitset<256> held;

    // A new edge only when the key was not held already.
    void press(int code);
    // Drops an edge nobody consumed.
    void release(int code);
    // True once per edge.
    bool consume(int code);
    void clear();
};

}  // namespace tvx::ui
