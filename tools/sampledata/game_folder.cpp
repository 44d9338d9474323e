// The game folder as the retail release installs it: the options file on
// disk, the folders the game reads only from disk, the archive entries the
// menus cannot start without, and two mod folders. The car files on disk come
// with the catalogue (catalogue_cars.cpp).

#include <algorithm>
#include <cstdint>
#include <string>

#include "byte_writer.h"
#include "image_writer.h"
#include "menu_font.h"
#include "menu_layout.h"
#include "sample_game.h"

namespace tvx::sampledata {

namespace {

// Rows by position: 0 a version number, 1 the archive name, 6 the controller,
// 7 a number; parsed at spaces and tabs, lower-cased.
std::string gameOptions(const std::string& heading) {
    // The heading line is not counted: "Version" is row 0, "DataFile" row 1 and "Controller" row
    // 6. Rows are found by position, so a new one may only go at the end. "Language" is split by a
    // space and the others by tabs, which puts both separators to use.
    return heading +
           "\r\n"
           "Version\t1\r\n"
           "DataFile\tResource.qrx\r\n"
           "Language English\r\n"
           "Detail\t2\r\n"
           "SoundFx\t1\r\n"
           "Music\t1\r\n"
           "Controller\t0\r\n"
           "Units\t0\r\n";
}

// Painted from back to front, so later shapes cover earlier ones. The buttons use the same
// kMainButtons boxes as the ref map, which keeps picture and map in step.
Bytes mainBackground() {
    const Rgba gold{220, 180, 40}, mark{200, 200, 80};
    Canvas canvas(800, 600);
    verticalGradient(canvas, 0, 380, {10, 20, 60}, {200, 90, 40});  // dusk sky
    canvas.fillRect(0, 380, 800, 220, {40, 40, 44});                 // the strip
    canvas.fillRect(0, 486, 800, 8, {230, 230, 230});                // line between the two lanes
    // Dashes 30 long every 60 pixels, one row in each lane. The last starts at 780 and would end
    // at 810, past the edge of the canvas.
    for (int x = 0; x < 800; x += 60) {
        canvas.fillRect(x, 432, 30, 4, mark);
        canvas.fillRect(x, 542, 30, 4, mark);
    }
    canvas.fillRect(560, 380, 10, 220, {240, 240, 240});  // start line
    canvas.fillRect(150, 20, 500, 90, {20, 20, 24});      // title plate
    canvas.strokeRect(150, 20, 500, 90, 4, gold);
    paintTextCentred(canvas, 150, 20, 500, 90, "TORVEX", {64, {255, 210, 60}, {20, 10, 0}});
    // Paired with kMainButtons by index. A box added there needs its label here, or the loop reads
    // past the end of this array.
    const char* labels[] = {"PLAY", "QUICK RACE", "OPTIONS", "BEST TIMES", "MULTIPLAYER", "EXIT", "TIP"};
    for (std::size_t i = 0; i < std::size(kMainButtons); ++i) {
        const Box& b = kMainButtons[i];
        canvas.fillRect(b.x, b.y, b.w, b.h, {30, 30, 70});
        canvas.strokeRect(b.x, b.y, b.w, b.h, 3, gold);
        paintTextCentred(canvas, b.x, b.y, b.w, b.h, labels[i], {30, {235, 235, 235}, {16, 16, 24}});
    }
    return encodeJpeg(canvas);
}

Bytes candyCoat() {
    Canvas canvas(64, 64);
    verticalGradient(canvas, 0, 64, {250, 250, 255}, {60, 70, 110});
    canvas.fillRect(0, 30, 64, 4, {255, 255, 255});  // the horizon's highlight
    return encodeTga(canvas, {24, false, false});
}

Bytes flameDecal() {
    Canvas canvas(64, 64, {0, 0, 0, 0});
    for (int i = 0; i < 4; ++i) {
        // Each bar starts 12 further right and 8 lower than the one before and they share their
        // right edge at 64, while green rises by 30 a bar and turns orange towards yellow.
        canvas.fillRect(8 + i * 12, 16 + i * 8, 56 - i * 12, 32 - i * 12, {250, static_cast<std::uint8_t>(120 + 30 * i), 20});
    }
    return encodeTga(canvas);
}

}  // namespace

void addGameFolder(SampleGame& game) {
    // Archive entries are named with backslashes and files in the folder with slashes. The two
    // copies of the options differ in their heading alone, which tells which one was read.
    game.addText(Place::Archive, "cfg\\GameOptions.ini", "game options through the Vfs (the archive copy wins over the folder's)",
                 gameOptions("// game options (archive copy)"));
    game.addText(Place::Folder, "cfg/GameOptions.ini", "game options read from disk first: archive name, controller",
                 gameOptions("// game options"));
    game.add(Place::Folder, "Images/CANDYCOAT_01.TGA", "candy-coat paint environment map", candyCoat());
    game.add(Place::Folder, "Paintshop/Flames/Flame01.tga", "paint-shop decal", flameDecal());
    // These two folders are added without any file, since it is their presence that gets checked.
    game.addFolder("menu/Magazine/", "magazine covers (folder checked by the game folder check)");
    game.addFolder("ogg/", "music (folder checked by the game folder check)");

    // Stored, because deflating a JPEG gains next to nothing.
    game.add(Place::Archive, "menu\\main\\main_background.jpg", "main menu background (required entry)",
             mainBackground(), ZipMethod::Stored);
    // Each box gets its own index as its value, 0 for PLAY up to 6 for TIP, so the order of
    // kMainButtons is also the numbering in the map.
    game.add(Place::Archive, "menu\\main\\main_ref.REF", "main menu ref map (required entry)",
             menuMapOf(kMainButtons, [](std::size_t i) { return static_cast<std::uint32_t>(i); }));

    // The order counts: both folders hold cfg/Specularity.ini, and the one listed first hides the
    // other.
    game.modFolders = {"mods/HotRods", "mods/NightPack"};
    game.addText(Place::Folder, "mods/HotRods/cfg/Specularity.ini", "mod folder 1: replaces the archive's table",
                 specularityTable({{"TRACK_TEST_00.LVL", 255, 255, 255, 120},
                                   {"TRACK_DRAG_01.LVL", 255, 250, 240, 180},
                                   {"TRACK_01.LVL", 255, 240, 220, 160},
                                   {"TRACK_02.LVL", 230, 220, 210, 140},
                                   {"TRACK_03.LVL", 255, 245, 225, 150},
                                   {"TRACK_04.LVL", 250, 252, 255, 200}}));
    // The same six tracks as in mod folder 1 with much lower numbers, 60 in place of 255 for the
    // first, so a wrong order of the folders would show at once.
    game.addText(Place::Folder, "mods/NightPack/cfg/Specularity.ini", "mod folder 2: hidden by mod folder 1",
                 specularityTable({{"TRACK_TEST_00.LVL", 60, 60, 80, 40},
                                   {"TRACK_DRAG_01.LVL", 70, 70, 90, 40},
                                   {"TRACK_01.LVL", 70, 66, 80, 40},
                                   {"TRACK_02.LVL", 50, 50, 70, 40},
                                   {"TRACK_03.LVL", 66, 60, 70, 40},
                                   {"TRACK_04.LVL", 70, 74, 90, 40}}));
}

}  // namespace tvx::sampledata
