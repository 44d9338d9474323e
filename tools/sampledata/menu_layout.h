#pragma once
// Where the buttons of the sample menu pages lie on the 800 x 600 canvas:
// the art, the ref maps and the hit maps are all drawn from these boxes.

#include <cstdint>

namespace tvx::sampledata {

struct Box {
    int x, y, w, h;
};

// The main menu's buttons, top to bottom (play, quick race, options, best
// times, multiplayer, exit), then the voice tip; the ref map lists them in
// this order.
inline constexpr Box kMainButtons[] = {
    {40, 150, 260, 50}, {40, 215, 260, 50}, {40, 280, 260, 50}, {40, 345, 260, 50},
    {40, 410, 260, 50}, {40, 475, 260, 50}, {680, 520, 100, 60},
};

// The pick key of each main-menu button (its top byte), in the same order.
inline constexpr std::uint8_t kMainPickKeys[] = {0xFF, 0xFC, 0xF8, 0xF4, 0xF0, 0xEC, 0xE8};

}  // namespace tvx::sampledata
