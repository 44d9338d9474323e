#pragma once
// The pieces every sample menu page is made of: hit regions, the two image
// maps of a page, button faces and their lit rollovers, popups, the
// background, state pictures, text and the voice-tip loudspeaker.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "menu_layout.h"
#include "menu_paint.h"
#include "sample_game.h"

namespace tvx::sampledata {

// Every popup of the menu pages is this size and lies at (212, 194).
inline constexpr int kPopupW = 376, kPopupH = 150;
inline constexpr Rgba kPanel{18, 18, 28};
inline constexpr Rgba kWhite{235, 235, 235};
inline constexpr Rgba kOrange{255, 150, 30};

// A hit region with its pick key in byte 2 of the value.
// "<stem>_ref.REF" and "<stem>_hit.HIT": the maps the screen reads for its
// images "<stem>_ref.tga" and "<stem>_hit.tga".
void addPopup(SampleGame& game, const std::string& path, const std::string& title, const std::string& line,
              bool yesNo, const std::string& page);
// A face in a colour of its own with a white label: the state pictures.
void text(Canvas& canvas, int x, int y, const std::string& line, int height = 26, Rgba fill = kWhite);

// A button of a page: its rid, label, rollover image and pick key.
struct PageButton {
    int ref;
    const char* label;
    const char* rollover;
    std::uint8_t key;
};
// Paints each button's face, adds its lit rollover and its hit region.
void addButtons(SampleGame& game, Canvas& back, const std::vector<Box>& refs, std::span<const PageButton> buttons,
                std::vector<HitBox>& hits, const std::string& page);
// A small loudspeaker in the corner of the voice-tip pictures.
void speaker(Canvas& c, int x, int y, Rgba colour);

}  // namespace tvx::sampledata
