#pragma once
// The look every sample menu page shares: button faces (plain, or lit as
// their rollover), popup panels with or without yes and no buttons, and the
// page background with its title, all labelled in the sample menu font.

#include <cstdint>
#include <string>

#include "image_writer.h"

namespace tvx::sampledata {

inline constexpr Rgba kGold{220, 180, 40};
inline constexpr Rgba kPaleGold{255, 232, 130};

// A button face: dark blue when plain, bright blue with a pale border when
// lit. The label (glyphs `labelHeight` high) is centred in the rows from
// `labelTop` down.
Canvas buttonFace(int w, int h, const std::string& label, bool lit, std::uint8_t alpha = 255, int labelTop = 0,
                  int labelHeight = 30);

// A paper-coloured panel with a title; with buttons, the plain yes and no
// buttons at the places a yes/no popup's highlights go, else one line of
// text below the title.
Canvas popupPanel(int w, int h, const std::string& title, const std::string& line, bool withButtons);

// An 800 x 600 page: a dark vertical gradient and the title across the top.
Canvas menuPage(const std::string& title, Rgba top, Rgba bottom, int titleTop = 20);

}  // namespace tvx::sampledata
