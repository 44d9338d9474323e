// The cars, street racers and paint-shop images of the catalogue: 30 car
// files on the two sample bodies (29 on disk in cfg/Cars with mixed-case
// names, as the retail install puts them, and one in a mod folder), the racer
// list with 50 racers in tiers of ten plus two that belong to no class, and
// decals below Paintshop, some on disk and one in the archive.

#include <algorithm>
#include <array>
#include <cstdint>
#include <fmt/format.h>
#include <string>

#include "image_writer.h"
#include "menu_font.h"
#include "menu_paint.h"
#include "models.h"
#include "sample_game.h"

namespace tvx::sampledata {

namespace {

struct CarSpec {
    const char* file;   // as stored in cfg/Cars
    const char* id;     // row 0
    const char* name;   // row 1
    const char* model;  // row 2, in the letter case of the file
    int extraRows;      // rows after the picture
};

// The four special cars keep their retail file names and ids.
constexpr std::array<CarSpec, 29> kCars{{
    {"Car01.ini", "CAR01", "Marlin Coupe", "cara_01", 2},
    {"Car02.ini", "CAR02", "Brisk Wagon", "CARB_02", 2},
    {"CarA.ini", "CARA", "Velmora GT", "cara_01", 2},
    {"CarB.INI", "BRAIN", "Super Brain", "CARB_02", 3},
    {"carc.ini", "CARC", "Orrin Sprint", "CARB_02", 0},
    {"CARD.INI", "CARD", "Halvek Ninety", "cara_01", 2},
    {"CarE.Ini", "CARE", "Corran Six", "Carb_02", 2},
    {"CarF.ini", "CARF", "Tarrow Deluxe", "CARA_01", 1},
    {"carG.ini", "CARG", "Nimbus 440", "carb_02", 2},
    {"CarH.INI", "CARH", "Kessel Roadster", "cara_01", 2},
    {"CarI.ini", "ALIEN", "Invadester", "CARB_02", 3},
    {"CarJ.ini", "CARJ", "Lumen Eight", "cara_01", 2},
    {"CarK.ini", "CARK", "Pelder Flyer", "CARB_02", 2},
    {"carl.ini", "CARL", "Ravelle 2+2", "cara_01", 0},
    {"CarM.ini", "CARM", "Strand Hardtop", "CARB_02", 2},
    {"CarN.ini", "CARN", "Quill Fastback", "cara_01", 2},
    {"CARO.ini", "CARO", "Ostry Special", "CARB_02", 2},
    {"CarP.ini", "CARP", "Brannock Twin", "cara_01", 2},
    {"CarQ.ini", "CARQ", "Vesper Coupe", "CARB_02", 2},
    {"CarR.ini", "REPTO", "Reptomicar", "cara_01", 3},
    {"CarS.ini", "SHEBEAST", "She-mobile", "CARB_02", 3},
    {"CarT.ini", "CART", "Tolland Street", "cara_01", 2},
    {"CarU.ini", "CARU", "Umber Sedan", "CARB_02", 2},
    {"carv.ini", "CARV", "Vantor Stinger", "cara_01", 2},
    {"CarW.ini", "CARW", "Wexford Eleven", "CARB_02", 2},
    {"CarX.INI", "CARX", "Xeral Prototype", "cara_01", 2},
    {"CarY.ini", "CARY", "Yarrow Pickup", "CARB_02", 2},
    {"CarZ.ini", "CARZ", "Zenner Bullet", "cara_01", 2},
    {"Car_Pace.ini", "CARPACE", "Pace Car", "CARB_01", 2},
}};

constexpr CarSpec kModCar{"Car_HotRod.ini", "HOTROD", "Night Rod", "cara_01", 2};

std::string carFile(const CarSpec& car, int serial) {
    const std::string stem = std::string(car.file).substr(0, std::string(car.file).find('.'));
    std::string text = fmt::format("// {}\r\nID\t{}\r\nNAME\t{}\r\nMODEL\t{}\r\nPICTURE\t{}.jpg\r\n", car.name, car.id,
                                   car.name, car.model, stem);
    const std::string extras[] = {
        fmt::format("YEAR\t{}", 1962 + serial),
        fmt::format("CLASS\tCLASS_{}", "DCBA"[serial % 4]),
        fmt::format("ENGINE\tV{}", 6 + 2 * (serial % 2)),
    };
    for (int i = 0; i < car.extraRows; ++i) text += extras[i] + "\r\n";
    return text;
}

constexpr std::array<const char*, 26> kFirstNames{
    "Dex",  "Marla", "Jory", "Tamsin", "Boone", "Kira",  "Lonny", "Vesna", "Rook", "Perri", "Caddo", "Suki",  "Wade",
    "Ines", "Brock", "Nell", "Ozzie",  "Tawny", "Rafe",  "Gilda", "Hank",  "Juno", "Moss",  "Cleo",  "Duke", "Faye"};
constexpr std::array<const char*, 13> kLastNames{"Calloway", "Brant",  "Okafor", "Vance",  "Reyes",
                                                 "Halloran", "Pike",   "Sorel",  "Mackie", "Draper",
                                                 "Quint",    "Larkin", "Voss"};
constexpr std::array<const char*, 5> kTaunts{"You'll never catch me.", "Bring money, not excuses.",
                                             "I was born on this strip.", "Nice paint. Shame about the engine.",
                                             "Loser buys the fuel."};

std::string racerName(int serial);

// Rows by position: 0 picture, 1 name, 2 elapsed time, 3 and 4 the stake
// before and after ten wins, 5 the respect asked, 6 the catalogue car, 7 the
// wheels (tyre list index), 8 to 10 the colour, 11 the gloss, 12 the decal
// (index into the car model's decals, or NONE), 13 a taunt, 14 to 20 the
// seven tuning factors; a 22nd row on some. The two racers after the fifty
// race like the last tier.
std::string racerFile(int serial) {
    const int tier = std::min(serial / 10, 4), seat = serial % 10;
    const std::string name = racerName(serial);
    const double et = 21.5 - tier * 2.6 - seat * 0.2;
    const int value = 100 + tier * 250 + seat * 20;
    std::string text = fmt::format("// racer {}: {}\r\n", serial + 1, name);
    const auto row = [&](const char* key, const std::string& v) { text += fmt::format("{}\t{}\r\n", key, v); };
    row("PICTURE", fmt::format("racer{:02}.jpg", serial + 1));
    row("NAME", name);
    row("ET", fmt::format("{:.2f}", et));
    row("VALUE", std::to_string(value));
    row("VALUE10", std::to_string(value * 2));
    row("RESPECT", std::to_string(tier * 18 + seat));
    row("CAR", std::to_string((serial * 7) % 30));
    row("WHEELS", std::to_string((tier + seat) % 9));
    row("RED", fmt::format("{:.2f}", (serial * 3 % 11) * 0.1));
    row("GREEN", fmt::format("{:.2f}", (serial * 5 % 11) * 0.1));
    row("BLUE", fmt::format("{:.2f}", (serial * 7 % 11) * 0.1));
    row("GLOSS", std::to_string(serial % 4));
    row("DECAL", serial % 3 == 0 ? std::string("NONE") : std::to_string(serial % 3 - 1));
    row("TAUNT", kTaunts[static_cast<std::size_t>(serial) % kTaunts.size()]);
    const double level = 0.1 + 0.2 * tier + 0.01 * seat;
    for (const char* key : {"SPD", "HP", "GL", "GH", "WT", "ST", "CL"}) row(key, fmt::format("{:.2f}", level));
    if (serial % 4 == 1) row("SOUND", serial % 8 == 1 ? "Engine_V8.wav" : "Engine_V6.wav");
    return text;
}

std::string racerName(int serial) {
    return fmt::format("{} {}", kFirstNames[static_cast<std::size_t>(serial) % kFirstNames.size()],
                       kLastNames[static_cast<std::size_t>(serial * 7) % kLastNames.size()]);
}

// A racer's row on the racers page (360 x 50): a face, the name and the
// tier; lit, the row is brighter with a gold frame.
Bytes racerPicture(int serial, bool lit) {
    static constexpr Rgba kSkins[] = {{240, 200, 170}, {200, 150, 110}, {150, 100, 70}, {100, 70, 50}};
    static constexpr Rgba kHair[] = {{30, 20, 10}, {120, 70, 20}, {220, 190, 90}, {90, 90, 90}, {160, 40, 20}};
    Canvas c(360, 50, lit ? Rgba{60, 80, 150} : Rgba{26, 30, 52});
    c.strokeRect(0, 0, 360, 50, lit ? 3 : 1, lit ? kPaleGold : Rgba{90, 90, 110});
    const Rgba skin = kSkins[serial % 4], hair = kHair[serial % 5];
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 34; ++x) {
            const int dx = x - 17, dy = y - 22;
            if (dx * dx + dy * dy <= 15 * 15) c.set(8 + x, 5 + y, dy < -8 ? hair : skin);
        }
    }
    c.fillRect(18, 24, 4, 4, {20, 20, 20});
    c.fillRect(30, 24, 4, 4, {20, 20, 20});
    c.fillRect(20, 34, 12, 2, {120, 40, 40});
    paintText(c, 54, 6, racerName(serial), {22, {255, 255, 255}, {10, 10, 10}});
    paintText(c, 54, 28, fmt::format("tier {}", std::min(serial / 10, 4) + 1), {16, {255, 210, 60}, {10, 10, 10}});
    return encodeJpeg(c);
}

std::string racerList() {
    static constexpr const char* kTierClass[] = {"CLASS_D", "CLASS_C", "CLASS_B", "CLASS_A", "CLASS_A"};
    std::string text = "// class\tracer file (ten racers a map tier)\r\n";
    for (int r = 0; r < 50; ++r) text += fmt::format("{}\tRacer{:02}.ini\r\n", kTierClass[r / 10], r + 1);
    text += "class_a\tRacer51.ini\r\n";   // lower case: no class
    text += "CLASS_AX\tRacer52.ini\r\n";  // one letter too many: no class
    return text;
}

Bytes decal(Rgba ink, int pattern) {
    Canvas canvas(64, 64, {0, 0, 0, 0});
    for (int i = 0; i < 8; ++i) {
        if (pattern == 0) canvas.fillRect(i * 8, 28 - i * 3, 8, 8 + i * 6, ink);      // flames
        if (pattern == 1) canvas.fillRect(0, i * 8, 64, 4, ink);                     // stripes
        if (pattern == 2) canvas.fillRect(28 - i * 3, 28 - i * 3, 8 + i * 6, 2, ink);  // a star
        if (pattern == 3) canvas.fillRect((i % 2) * 32, (i / 2) * 16, 32, 16, ink);  // checks
    }
    return encodeTga(canvas);
}

}  // namespace

void addCatalogueCars(SampleGame& game) {
    int serial = 0;
    for (const CarSpec& car : kCars) {
        game.addText(Place::Folder, std::string("cfg/Cars/") + car.file, "catalogue: car file (read only from disk)",
                     carFile(car, serial++));
    }
    game.addText(Place::Folder, std::string("mods/HotRods/cfg/Cars/") + kModCar.file,
                 "catalogue: car file of mod folder 1", carFile(kModCar, serial));
    // Ignored by the car list: a name that is only the extension, another
    // extension, and a car file in a subfolder.
    game.addText(Place::Folder, "cfg/Cars/.ini", "catalogue: ignored (no name)", "ID\tNONAME\r\n");
    game.addText(Place::Folder, "cfg/Cars/notes.txt", "catalogue: ignored (not .ini)", "Cars of the catalogue.\r\n");
    game.addText(Place::Folder, "cfg/Cars/Old/CarOld.ini", "catalogue: ignored (subfolder)",
                 carFile({"CarOld.ini", "OLD", "Old Banger", "cara_01", 0}, 0));

    game.addText(Place::Archive, "cfg\\racers\\Racers.ini", "catalogue: racer list", racerList());
    for (int r = 0; r < 52; ++r) {
        game.addText(Place::Archive, fmt::format("cfg\\racers\\Racer{:02}.ini", r + 1), "catalogue: racer file",
                     racerFile(r));
    }
    for (int r = 0; r < 50; ++r) {
        game.add(Place::Archive, fmt::format("images\\racer{:02}.jpg", r + 1), "racers: racer picture",
                 racerPicture(r, false), ZipMethod::Stored);
        game.add(Place::Archive, fmt::format("images\\racer{:02}_roll.jpg", r + 1), "racers: highlighted racer picture",
                 racerPicture(r, true), ZipMethod::Stored);
    }

    // The decals of the two bodies are paint atlases of their bodies.
    game.add(Place::Folder, "Paintshop/CARA_01/Flames_01.tga", "catalogue and car paint: decal of CARA_01",
             decalTexture("CARA_01", 0));
    game.add(Place::Folder, "Paintshop/CARA_01/Stripes_02.TGA", "catalogue and car paint: decal of CARA_01",
             decalTexture("CARA_01", 1));
    game.addText(Place::Folder, "Paintshop/CARA_01/readme.txt", "catalogue and car paint: ignored (not .tga)",
                 "Decals of car A.\r\n");
    game.add(Place::Archive, "Paintshop\\cara_01\\Tribal_03.tga", "catalogue and car paint: decal of CARA_01 (archive)",
             decalTexture("CARA_01", 2));
    game.add(Place::Folder, "Paintshop/carb_02/Stars_01.tga", "catalogue and car paint: decal of CARB_02",
             decalTexture("CARB_02", 2));
    game.add(Place::Folder, "Paintshop/carb_02/Flames_02.tga", "catalogue and car paint: decal of CARB_02",
             decalTexture("CARB_02", 0));
    game.add(Place::Folder, "Paintshop/carb_02/preview.jpg", "catalogue and car paint: ignored (not .tga)",
             encodeJpeg(Canvas(32, 32, {40, 60, 200})));
    game.add(Place::Folder, "Paintshop/carb_02/Old/Skull.tga", "catalogue: paint image of folder OLD (two deep)",
             decal({230, 230, 230}, 3));
    game.add(Place::Folder, "Paintshop/Checker.TGA", "catalogue: paint image of folder PAINTSHOP",
             decal({10, 10, 10}, 3));
}

}  // namespace tvx::sampledata
