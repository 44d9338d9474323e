// Menu maps of the sample menu pages: the hit map of the main menu (one
// rectangle per button, its pick key in byte 2 of the value) and the hit
// image it was drawn from (each button filled with the colour (0, key, 0) on
// black), so that the map and the image can be checked against each other.

#include "image_writer.h"
#include "menu_layout.h"
#include "qvt_writer.h"
#include "sample_game.h"

namespace tvx::sampledata {

namespace {

Bytes mainHitMap() {
    Bytes out;
    for (std::size_t i = 0; i < std::size(kMainButtons); ++i) {
        const Box& b = kMainButtons[i];
        for (const int v : {b.x, b.y, b.x + b.w - 1, b.y + b.h - 1}) qvt::put32(out, static_cast<std::uint32_t>(v));
        qvt::put32(out, static_cast<std::uint32_t>(kMainPickKeys[i]) << 16);
    }
    return out;
}

Bytes mainHitImage() {
    Canvas canvas(800, 600, {0, 0, 0});
    for (std::size_t i = 0; i < std::size(kMainButtons); ++i) {
        const Box& b = kMainButtons[i];
        canvas.fillRect(b.x, b.y, b.w, b.h, {0, kMainPickKeys[i], 0});
    }
    return encodeTga(canvas, {24, true, false});
}

}  // namespace

void addMenuMaps(SampleGame& game) {
    game.add(Place::Archive, "menu\\main\\main_hit.HIT", "main menu hit map (pick keys of the buttons)", mainHitMap());
    game.add(Place::Archive, "menu\\main\\main_hit.tga", "main menu hit image (the hit map's source picture)",
             mainHitImage());
}

}  // namespace tvx::sampledata
