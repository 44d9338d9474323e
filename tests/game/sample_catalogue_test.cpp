// GameData::load on the sample game, mounted as torvex mounts it: the whole
// catalogue against a golden description, the same catalogue from a folder
// without its archive, and every message from copies with one file deleted
// or damaged.

#include "game/game_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>
#include <functional>
#include <type_traits>

#include "core/ascii.h"
#include "core/game_dir.h"
#include "core/game_mount.h"
#include "core/vfs.h"
#include "sample_game.h"
#include "temp_dir.h"
#include "zip_writer.h"

namespace tvx::game {
namespace {

namespace fs = std::filesystem;
using sampledata::GameFile;
using sampledata::Place;
using sampledata::SampleGame;

const fs::path kData = TVX_GAME_TEST_DATA;

// Built once, on the first call, and shared by the tests here. It is const, so a test that wants a
// changed game works on a copy.
const SampleGame& sampleGame() {
    static const SampleGame game = sampledata::buildSampleGame();
    return game;
}

std::string joined(const IniRow& row) {
    std::string out;
    for (const std::string& cell : row) out += (out.empty() ? "" : "|") + cell;
    return out;
}

// Floating-point values are written with {:g}, which keeps six significant digits and drops
// trailing zeros, so the golden text stays short. The decay is needed because v is a const
// reference, and a reference type does not count as floating point.
template <typename Range>
std::string list(const Range& values) {
    std::string out;
    for (const auto& v : values) {
        if (!out.empty()) out += ' ';
        if constexpr (std::is_floating_point_v<std::decay_t<decltype(v)>>) out += fmt::format("{:g}", v);
        else out += fmt::format("{}", v);
    }
    return out;
}

// Every row brings its own leading blank, so callers put the result directly behind a word, and an
// empty list adds nothing. A row without cells still shows, as " []".
std::string rowsOf(const std::vector<IniRow>& rows) {
    std::string out;
    for (const IniRow& row : rows) out += " [" + joined(row) + "]";
    return out;
}

// Every member of the catalogue, one record a line.
std::string describe(const GameData& d) {
    std::string out = fmt::format("options row0 {} archive {} controller {} row7 {} rows {}\n", d.optionRow0,
                                  d.archiveName, d.controller, d.optionRow7, d.gameOptions.rows.size());
    out += fmt::format("cars {}\n", d.cars.size());
    for (std::size_t i = 0; i < d.cars.size(); ++i) {
        const CatalogCar& c = d.cars[i];
        out += fmt::format("  car {} {} id {} model {} text1 '{}' text3 '{}' extra{}\n", i, c.fileName, c.id, c.model,
                           c.text1, c.text3, rowsOf(c.extraRows));
    }
    out += fmt::format("slots {}\n", d.slots.size());
    for (std::size_t i = 0; i < d.slots.size(); ++i) {
        const CatalogSlot& s = d.slots[i];
        // The index is printed with each record, so a changed order shows up in the golden file as
        // well. The kind appears as its number, and the hex value is padded to eight digits.
        out += fmt::format("  slot {} {} kind {} '{}' required {} list {} number4 {} number5 {} hex {:08x} parts {}\n", i,
                           s.name, static_cast<int>(s.kind), s.text1, s.required, s.partListFile, s.number4, s.number5,
                           s.hexValue, list(s.partIndices));
        for (const std::string& line : s.descriptions) out += fmt::format("    '{}'\n", line);
    }
    out += fmt::format("parts {}\n", d.parts.size());
    for (std::size_t i = 0; i < d.parts.size(); ++i) {
        const CatalogPart& p = d.parts[i];
        out += fmt::format(
            "  part {} {} '{}' {} slot {} {} '{}' '{}' '{}' life {} price {} value {} n6 {:g} respect {:g} hours {:g} "
            "image {} desc '{}' '{}' '{}' tyre {} '{}' '{}' params {} extra{}\n",
            i, p.name, p.listText, p.detailFile, p.slotIndex, p.slotName, p.displayName, p.text1, p.text2, p.maxLife,
            p.price, p.value, p.number6, p.respect, p.workHours, p.imageFile, p.descriptionLines[0],
            p.descriptionLines[1], p.descriptionLines[2], p.tyreName, p.text14, p.text15, list(p.raceParams),
            rowsOf(p.extraRows));
    }
    out += fmt::format("racers {}\n", d.racers.size());
    for (std::size_t i = 0; i < d.racers.size(); ++i) {
        const CatalogRacer& r = d.racers[i];
        out += fmt::format(
            "  racer {} class {} {} '{}' '{}' {:g} values {} {} respect {} n6 {} n7 {} {} n11 {} text12 '{}' {} {} "
            "'{}' {} extra{}\n",
            i, r.racerClass, r.fileName, r.text0, r.text1, r.number2, r.valueBefore10Wins, r.valueAfter10Wins,
            r.requiredRespect, r.number6, r.number7, list(r.numbers8to10), r.number11, r.text12, r.hasText12,
            r.text12Number, r.text13, list(r.numbers14to20), rowsOf(r.extraRows));
    }
    out += fmt::format("tyres {}\n", fmt::join(d.tyres, " "));
    // Folders come out in the container's own iteration order, which makes that order part of the
    // golden text.
    for (const auto& [folder, images] : d.paintImages) out += fmt::format("paint {}: {}\n", folder, fmt::join(images, " "));
    // Pointers avoid copying the tables. The path is printed along with the rows, so a table that
    // was not read differs from one that was read and is empty.
    for (const DataFileTable* t : {&d.carStats, &d.specularity, &d.ambients, &d.tracks, &d.general, &d.cameras,
                                   &d.paintTable, &d.carList, &d.racersTable}) {
        out += fmt::format("table {}{}\n", t->path, rowsOf(t->rows.rows));
    }
    for (const CarsIniEntry& e : d.carsIniEntries) {
        out += fmt::format("cars.ini {} {} {:g} {}\n", e.name, e.number1, e.number2, e.number3);
    }
    for (const auto& [path, count] : d.lineCounts) out += fmt::format("lines {} {}\n", path, count);
    // Only the size of the name index is described; the load test looks some names up itself.
    out += fmt::format("names {}\n", d.partIndexByName.size());
    return out;
}

// The sample game written below `dir`, after `change` edited what is written.
fs::path writeGame(const fs::path& dir, const std::function<void(SampleGame&)>& change = {}) {
    // The change is made to a copy, so one test's damage cannot reach the next.
    SampleGame game = sampleGame();
    if (change) change(game);
    std::string error;
    // A function that returns a value cannot use ASSERT macros, so a failed set-up is thrown and
    // GoogleTest reports it as a failure of the running test.
    if (!sampledata::writeSampleGame(game, dir, error)) throw std::runtime_error(error);
    return dir;
}

// The folder names come from the unchanged sample, even when the game on disk was edited. Their
// order is kept, as it is the order handed to the mount.
std::vector<fs::path> modDirs(const fs::path& game) {
    std::vector<fs::path> mods;
    for (const std::string& m : sampleGame().modFolders) mods.push_back(game / m);
    return mods;
}

// The data is kept after a failed load too, because some checks look at how far the load got
// before it stopped.
struct Loaded {
    GameData data;
    bool ok = false;
    std::string error;
};

// Mounted and read the way the start-up does it.
Loaded loadGame(const fs::path& game) {
    core::Vfs vfs;
    std::string reason;
    // A mount that fails is a broken set-up and is thrown, while a load that fails is a result the
    // tests want to see and is returned.
    if (!core::mountGameData(vfs, game, modDirs(game), reason)) throw std::runtime_error(reason);
    Loaded out;
    // The options are read through the same file system, and as an argument they are read before
    // the load begins. The mount above must therefore have succeeded by then.
    out.ok = GameData::load(out.data, vfs, out.error, core::readGameOptions(game, &vfs));
    return out;
}

void expectGolden(const std::string& name, const std::string& actual) {
    const fs::path file = kData / "golden" / name;
    // Setting the variable is enough, whatever its value: even 0 or an empty text rewrites the
    // file. Nothing is compared in such a run, so the new golden files have to be read before they
    // are kept.
    if (std::getenv("TVX_UPDATE_GOLDEN")) {
        test::writeFile(file, actual);
        return;
    }
    EXPECT_EQ(actual, test::readFile(file)) << "golden/" << name << " (TVX_UPDATE_GOLDEN=1 rewrites it)";
}

TEST(SampleCatalogueTest, LoadsTheWholeCatalogue) {
    test::TempDir dir;
    const Loaded l = loadGame(writeGame(dir.path()));
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(l.error, "");
    expectGolden("sample_catalogue.txt", describe(l.data));

    // The retail scale the career relies on.
    EXPECT_EQ(l.data.cars.size(), 30u);
    EXPECT_EQ(l.data.slots.size(), 60u);
    // The part count is a lower limit, while cars, slots and racers must match exactly.
    EXPECT_GE(l.data.parts.size(), 480u);
    EXPECT_EQ(l.data.racers.size(), 52u);
    for (const char* name : {"B_Paint_00", "B_Paint_01", "B_Paint_02", "B_Decal_00", "C_Shocks_02", "Stock_B"}) {
        SCOPED_TRACE(name);
        EXPECT_GE(l.data.findPartByName(name), 0);
    }
    EXPECT_GE(l.data.findSlot("ENGINE_17"), 0);
    EXPECT_GE(l.data.findTyre("Stock_B"), 0);
    // The paint parts have 16 rows: they load, without tuning values.
    const CatalogPart& paint = l.data.parts[static_cast<std::size_t>(l.data.findPartByName("B_Paint_01"))];
    // The key is in lower case with forward slashes, although the archive member is called
    // cfg\Body\B_Paint_01.ini.
    EXPECT_EQ(l.data.lineCounts.at("cfg/body/b_paint_01.ini"), 16u);
    EXPECT_EQ(paint.raceParams, (std::array<double, 7>{}));
    EXPECT_TRUE(paint.extraRows.empty());

    // A second load into the same object gives the same catalogue, not a doubled one.
    core::Vfs vfs;
    std::string reason;
    ASSERT_TRUE(core::mountGameData(vfs, dir.path(), modDirs(dir.path()), reason)) << reason;
    // The target starts as a full copy, so a list that the load appended to without clearing it
    // first would appear twice in the description.
    GameData again = l.data;
    std::string error;
    ASSERT_TRUE(GameData::load(again, vfs, error, core::readGameOptions(dir.path(), &vfs))) << error;
    EXPECT_EQ(describe(again), describe(l.data));
}

// Every archive member written into the game folder (over files of the same
// name in any letter case), and an archive with no entries in its place.
void unpackArchive(SampleGame& game) {
    // The new files are gathered in a list of their own, because adding to game.files inside this
    // loop would invalidate its iterators.
    std::vector<GameFile> unpacked;
    for (const GameFile& f : game.files) {
        if (f.place != Place::Archive) continue;
        std::string path = f.path;
        std::replace(path.begin(), path.end(), '\\', '/');
        unpacked.push_back({path, Place::Folder, f.readBy, f.data});
    }
    // Two groups go: the archive members, and folder files whose normalised path equals that of an
    // unpacked member. The archive's contents stay in such a clash, as the packed game is expected
    // to give the same catalogue. Files below mods/ have other paths and are left alone.
    std::erase_if(game.files, [&](const GameFile& f) {
        return f.place == Place::Archive || std::any_of(unpacked.begin(), unpacked.end(), [&](const GameFile& u) {
                   return core::normalizeArchivePath(u.path) == core::normalizeArchivePath(f.path);
               });
    });
    // This has to follow the erase. Had they been added earlier, the unpacked files would have
    // matched their own paths and been removed; the erase also still needs the paths that are
    // moved away here.
    for (GameFile& f : unpacked) game.files.push_back(std::move(f));
}

TEST(SampleCatalogueTest, FolderWithoutArchiveGivesTheSameCatalogue) {
    test::TempDir packed, loose;
    const Loaded fromArchive = loadGame(writeGame(packed.path()));
    const Loaded fromFolder = loadGame(writeGame(loose.path(), unpackArchive));
    // Both loads must have succeeded before the descriptions are compared, since two loads that
    // stopped at the same place could be equal as well.
    ASSERT_TRUE(fromArchive.ok) << fromArchive.error;
    ASSERT_TRUE(fromFolder.ok) << fromFolder.error;
    EXPECT_EQ(describe(fromFolder.data), describe(fromArchive.data));
}

// Paths are matched exactly, including letter case and the kind of slash: archive members are
// listed with backslashes, folder files with forward slashes.
void removeFiles(SampleGame& game, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        const auto n = std::erase_if(game.files, [&](const GameFile& f) { return f.path == path; });
        // A path that matches nothing is a mistake in the test, and is reported as such instead of
        // as a puzzling load result.
        if (n == 0) throw std::logic_error("the sample game has no " + path);
    }
}

// The reference points into game.files, so adding or removing files may invalidate it.
GameFile& fileAt(SampleGame& game, const std::string& path) {
    for (GameFile& f : game.files) {
        if (f.path == path) return f;
    }
    throw std::logic_error("the sample game has no " + path);
}

// The first `rows` lines of a file (its comment line included).
void cutToLines(GameFile& f, int lines) {
    // The file must have at least that many line ends. With "a\nb\nc\n" and 2, end moves to 2 and
    // then to 4, which leaves "a\nb\n". B_Paint_01.ini cut to 16 lines keeps its comment line and
    // 15 rows, one row short of the 16 it is loaded with.
    std::string text(f.data.begin(), f.data.end());
    std::size_t end = 0;
    for (int i = 0; i < lines; ++i) end = text.find('\n', end) + 1;
    f.data.assign(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end));
}

// The car file moved into the archive, where its stored CRC-32 is wrong.
void damagedArchiveCar(const fs::path& dir) {
    SampleGame game = sampleGame();
    GameFile& car = fileAt(game, "cfg/Cars/CarA.ini");
    // The car is moved, not copied, so no intact file remains in the folder under the same name.
    car.place = Place::Archive;
    car.path = "cfg\\Cars\\CarA.ini";
    // The whole game is written first, with its normal archive. The damaged archive then replaces
    // that one, so the order cannot be turned round.
    writeGame(dir, [&](SampleGame& g) { g = game; });
    std::vector<sampledata::ZipMember> members = game.archiveMembers();
    for (sampledata::ZipMember& m : members) {
        // The member is found by the path set above, which archiveMembers() has already picked up.
        // The data itself stays intact; only the stored checksum disagrees with it.
        if (m.name == car.path) m.crc32 = 0x12345678;
    }
    test::writeFile(dir / game.archiveName, sampledata::writeZip(members));
}

TEST(SampleCatalogueTest, MessagesOfDamagedGames) {
    using Change = std::function<void(SampleGame&)>;
    // The paths are captured by value because the returned function runs long after this call has
    // ended. A file that mods supply too is listed with every copy, as a remaining one could take
    // the place of the deleted one.
    const auto remove = [](std::vector<std::string> paths) {
        return Change([paths](SampleGame& g) { removeFiles(g, paths); });
    };
    using Check = std::function<void(const GameData&)>;
    // Kept under a name because two further cases combine it with a second missing file.
    const auto noRacerList = remove({"cfg\\racers\\Racers.ini"});
    const struct {
        const char* what;
        Change change;
        const char* error;
        // Left empty in most cases; it is for those that also look at what was loaded before the
        // failure.
        Check check = {};
    } cases[] = {
        {"engine slots", remove({"cfg\\Slots_Engine.ini"}), "missing data file cfg/Slots_Engine.ini"},
        {"body slots", remove({"cfg\\Slots_Body.ini"}), "missing data file cfg/Slots_Body.ini"},
        {"chassis slots", remove({"cfg\\Slots_Chassis.ini"}), "missing data file cfg/Slots_Chassis.ini"},
        {"slot descriptions", remove({"cfg\\Slot_Desc.ini"}), "missing data file cfg/Slot_Desc.ini"},
        {"part list in a folder", remove({"cfg\\Engine\\Blocks.ini"}), "missing data file Engine\\Blocks.ini"},
        {"part list in cfg", remove({"cfg\\Shocks.ini"}), "missing data file Shocks.ini"},
        {"part detail in a folder", remove({"cfg\\Body\\B_Hood_03.ini"}), "missing data file Body\\B_Hood_03.ini"},
        {"part detail in cfg", remove({"cfg\\C_Shocks_02.ini"}), "missing data file C_Shocks_02.ini"},
        {"part detail of 15 rows", [](SampleGame& g) { cutToLines(fileAt(g, "cfg\\Body\\B_Paint_01.ini"), 16); },
         "Not enough lines in Body\\B_Paint_01.ini"},
        {"no car files",
         [](SampleGame& g) {
             // Left: a file named ".ini", one of another extension and a car in a subfolder.
             std::erase_if(g.files, [](const GameFile& f) {
                 const std::string_view p = f.path;
                 // Cars come from the game's folder and from one mod, and both must be emptied
                 // before the catalogue has no cars.
                 const bool carFolder = p.starts_with("cfg/Cars/") || p.starts_with("mods/HotRods/cfg/Cars/");
                 // More than four characters means that something stands before ".ini". The size
                 // is tested before the last substr, which would otherwise get a wrapped-around
                 // start and throw for shorter names.
                 const std::string_view name = p.substr(p.rfind('/') + 1);
                 return carFolder && p.find("/Old/") == std::string_view::npos && name.size() > 4 &&
                        core::equalsNoCase(name.substr(name.size() - 4), ".ini");
             });
         },
         "There are no cars! (cfg/cars/*.ini)"},
        {"racer file", remove({"cfg\\racers\\Racer07.ini"}), "missing data file cfg/racers/Racer07.ini"},
        {"car statistics", remove({"cfg\\carstats.ini", "mods/NightPack/cfg/CarStats.ini"}),
         "missing data file cfg/carstats.ini"},
        {"specularity",
         remove({"cfg\\Specularity.ini", "mods/HotRods/cfg/Specularity.ini", "mods/NightPack/cfg/Specularity.ini"}),
         "missing data file cfg/Specularity.ini"},
        {"ambients", remove({"cfg\\ambients.ini"}), "missing data file cfg/ambients.ini"},
        {"tyre list, at once", remove({"cfg\\Tires.ini"}), "missing data file cfg/Tires.ini",
         [](const GameData& d) {
             // The racers are complete by the time the tyre list is read, but paint images and car
             // statistics come later and are still untouched.
             EXPECT_EQ(d.racers.size(), 52u);
             EXPECT_TRUE(d.paintImages.empty());
             EXPECT_EQ(d.carStats.path, "");
         }},
        {"racer list, after tyres, paint images and tables", noRacerList, "missing data file cfg/racers/Racers.ini",
         [](const GameData& d) {
             // Unlike a missing tyre list, a missing racer list does not stop the load at once.
             // Tyres, paint images and the required tables are still read before the error is
             // returned.
             EXPECT_TRUE(d.racers.empty());
             EXPECT_FALSE(d.tyres.empty());
             EXPECT_FALSE(d.paintImages.empty());
             EXPECT_FALSE(d.ambients.rows.rows.empty());
             EXPECT_EQ(d.tracks.path, "");  // the optional tables come after the check
         }},
        {"racer list and ambients",
         [&](SampleGame& g) {
             // With both files gone the message names the ambients, because their absence ends the
             // load before the racer list is reported.
             noRacerList(g);
             removeFiles(g, {"cfg\\ambients.ini"});
         },
         "missing data file cfg/ambients.ini"},
        {"racer list and tyres",
         [&](SampleGame& g) {
             noRacerList(g);
             removeFiles(g, {"cfg\\Tires.ini"});
         },
         "missing data file cfg/Tires.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const Loaded l = loadGame(writeGame(dir.path(), c.change));
        EXPECT_FALSE(l.ok);
        // The exact text counts. Part lists and part details are named without cfg/ and with a
        // backslash, as in Engine\Blocks.ini, the other files with their path from cfg/ on.
        EXPECT_EQ(l.error, c.error);
        if (c.check) c.check(l.data);
    }

    test::TempDir crc;
    damagedArchiveCar(crc.path());
    const Loaded damaged = loadGame(crc.path());
    EXPECT_FALSE(damaged.ok);
    // A member that fails its checksum is reported like a file that does not exist, here with the
    // path in lower case.
    EXPECT_EQ(damaged.error, "missing data file cfg/cars/cara.ini");
}

}  // namespace
}  // namespace tvx::game
