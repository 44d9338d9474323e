// Menu maps of the sample menu pages: the hit map of the main menu (one
// rectangle per button, its pick key in byte 2 of the value) and the hit
// image it was drawn from (each button filled with the colour (0, key, 0) on
// black), so that the map and the image can be checked against each other.

#include "image_writer.h"
#include "menu_layout.h"
#include "byte_writer.h"
#include "sample_game.h"

namespace tvx::sampledata {

namespace {

Bytes mainHitImage() {
    Canvas canvas(800, 600, {0, 0, 0});
    for (std::size_t i = 0; i < std::size(kMainButtons); ++i) {
        const Box& b = kMainButtons[i];
        canvas.fillRect(b.x, b.y, b.w, b.h, {0, kMainPickKeys[i], 0});
    }
    return encodeTga(canvas, {24, true, false});
}

}  // namespace

Bytes menuMapOf(std::span<const Box> boxes, const std::function<std::uint32_t(std::size_t)>& valueOf) {
    Bytes out;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        for (const int v : {b.x, b.y, b.x + b.w - 1, b.y + b.h - 1}) put32(out, static_cast<std::uint32_t>(v));
        put32(out, valueOf(i));
    }
    return out;
}

void addPageMaps(SampleGame& game, const std::string& stem, const std::vector<Box>& refs,
                 const std::vector<HitBox>& hits, const std::string& page) {
    game.add(Place::Archive, stem + "_ref.REF", page + " ref map",
             menuMapOf(refs, [](std::size_t i) { return static_cast<std::uint32_t>(i); }));
    std::vector<Box> boxes;
    for (const HitBox& h : hits) boxes.push_back(h.box);
    game.add(Place::Archive, stem + "_hit.HIT", page + " hit map",
             menuMapOf(boxes, [&](std::size_t i) { return hits[i].value; }));
}

void addMenuMaps(SampleGame& game) {
    game.add(Place::Archive, "menu\\main\\main_hit.HIT", "main menu hit map (pick keys of the buttons)",
             menuMapOf(kMainButtons, [](std::size_t i) { return static_cast<std::uint32_t>(kMainPickKeys[i]) << 16; }));
    game.add(Place::Archive, "menu\\main\\main_hit.tga", "main menu hit image (the hit map's source picture)",
             mainHitImage());
}

}  // namespace tvx::sampledata
