#pragma once
// The look every sample menu page shares: button faces (plain, or lit as
// their rollover), popup panels with or without yes and no buttons, and the
// page background with its title, all labelled in the sample menu font.

#include <cstdint>
#include <string>
#include <vector>

#include "image_writer.h"
#include "menu_layout.h"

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

// A face in a colour of its own with a white label: the state pictures.
Canvas stateFace(int w, int h, const std::string& label, Rgba colour, int labelHeight = 26);

struct SampleGame;

// A hit region with the pick key in byte 2 of its value.
HitBox hit(const Box& box, std::uint8_t key);

// "<stem>_ref.REF" and "<stem>_hit.HIT": the maps the screen reads for its
// images "<stem>_ref.tga" and "<stem>_hit.tga" (the ref ids are the boxes'
// positions).
void addMaps(SampleGame& game, const std::string& stem, const std::vector<Box>& refs,
             const std::vector<HitBox>& hits, const std::string& page);

// A plain button face painted on a page, and its lit rollover as a file.
void paintFace(Canvas& back, const Box& b, const std::string& label, int labelHeight = 30);
void addRollover(SampleGame& game, const std::string& path, const Box& b, const std::string& label,
                 const std::string& page, int labelHeight = 30);
void addBackground(SampleGame& game, const std::string& path, const Canvas& back, const std::string& page);

}  // namespace tvx::sampledata
