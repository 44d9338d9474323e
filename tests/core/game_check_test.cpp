/*
 * Runs checkGameFolder on sample game folders in temporary directories and compares its ok flag
 * and its error, warning and info lines word for word. The reference values come from referenceOf,
 * which measures a folder's own archive, so the moment it is called decides the outcome: before a
 * change, the change shows up as warnings; after it, the changed archive counts as retail.
 * BrokenFolders drives a table of damaged folders through one loop, while the tests at the end
 * cover the text form of a result and the file checksum against zlib.
 */
#include "core/game_check.h"

#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>
#include <zlib.h>

#include "core/zip_archive.h"
#include "sample_folder.h"
#include "temp_dir.h"

namespace tvx::core {
namespace {

namespace fs = std::filesystem;
using sampledata::SampleGame;
using test::TempDir;
using test::writeFile;
using Lines = std::vector<std::string>;

// The yardstick for fileCrc32: one zlib call, started from 0, over bytes held in memory. The
// length is cast to uInt, so the input has to stay below 4 GiB.
std::uint32_t zlibCrc(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A folder's own archive values, standing in for the retail release's.
RetailRelease referenceOf(const fs::path& game) {
    const std::string archive = test::readFile(game / "resource.qrx");
    std::string error;
    const auto zip = openZipArchive(game / "resource.qrx", error);
    // The entry count falls back to 0 because BrokenFolders also calls this for folders whose
    // archive is gone or is no ZIP file.
    return {zip ? zipEntries(*zip).size() : 0, archive.size(), zlibCrc(archive)};
}

// The expected info line for the archive now on disk. file_size throws when the file is absent, so
// a case without an archive must not ask for this line.
std::string sizeLine(const fs::path& game) {
    return fmt::format("resource.qrx: {} bytes", fs::file_size(game / "resource.qrx"));
}

// Replaces the archive alone: the loose files in the folder stay as they are. The content starts
// from a freshly built sample and not from the archive on disk, so a second call would discard
// what the first one changed.
void rewriteArchive(const fs::path& game, const std::function<void(SampleGame&)>& change) {
    SampleGame sample = sampledata::buildSampleGame();
    change(sample);
    writeFile(game / "resource.qrx", sampledata::writeZip(sample.archiveMembers()));
}

TEST(GameCheckTest, SampleFolderPassesAsRetail) {
    TempDir dir;
    const fs::path game = test::writeSampleFolder(dir / "game");
    const RetailRelease retail = referenceOf(game);
    // The lines are compared in order: size, entry count, car files, executable.
    const Lines info{sizeLine(game), fmt::format("resource.qrx: {} entries", *retail.entryCount), "cfg/cars: 29 car files", "Torvex.exe not present (optional)"};

    const GameFolderCheck quick = checkGameFolder(game, false, retail);
    EXPECT_TRUE(quick.ok);
    EXPECT_EQ(quick.errors, Lines{});
    EXPECT_EQ(quick.warnings, Lines{});
    EXPECT_EQ(quick.info, info);

    const GameFolderCheck full = checkGameFolder(game, true, retail);
    EXPECT_TRUE(full.ok);
    EXPECT_EQ(full.warnings, Lines{});
    Lines withCrc = info;
    // The checksum line belongs in third place, after size and entry count. The format pads to
    // eight lower-case digits, so 0x1a2b would read 00001a2b.
    withCrc.insert(withCrc.begin() + 2, fmt::format("resource.qrx CRC32 {:08x}", *retail.crc32));
    EXPECT_EQ(full.info, withCrc);

    // The checksum line is still expected here: it reports the folder's own value and needs no
    // reference.
    const GameFolderCheck unknown = checkGameFolder(game, true);
    EXPECT_TRUE(unknown.ok);
    EXPECT_EQ(unknown.warnings, Lines{}) << "unknown reference values are not compared";
    EXPECT_EQ(unknown.info, withCrc);

    // The four lines of the quick check become three, as the note about the absent executable goes
    // away.
    writeFile(game / "TORVEX.EXE", std::string("MZ"));
    EXPECT_EQ(checkGameFolder(game, false, retail).info.size(), 3u) << "an executable in any case counts";
}

TEST(GameCheckTest, ModifiedArchiveWarns) {
    TempDir dir;
    const fs::path game = test::writeSampleFolder(dir / "game");
    // Has to be taken before the rewrite. Measured afterwards, the reference would describe the
    // modified archive and no warning would appear.
    const RetailRelease retail = referenceOf(game);
    rewriteArchive(game, [](SampleGame& g) { g.addText(sampledata::Place::Archive, "cfg\\Extra.ini", "", "x\r\n"); });
    const GameFolderCheck check = checkGameFolder(game, true, retail);
    // Differences from retail are warnings, so the folder still passes.
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.warnings,
              (Lines{fmt::format("resource.qrx has {} entries, retail has {} (modified or different version)",
                                 *retail.entryCount + 1, *retail.entryCount),
                     fmt::format("resource.qrx size {} differs from retail {} (patched/modded data?)",
                                 fs::file_size(game / "resource.qrx"), *retail.archiveSize),
                     "resource.qrx CRC32 does not match the retail release"}));
}

TEST(GameCheckTest, BrokenFolders) {
    const char* const noCars =
        "cfg/cars/*.ini missing in the game folder: the car list is only read from disk (installed from the CD's "
        "configs component)";
    // One damaged folder and what the check must say about it. breakIt starts from a complete
    // sample folder. errors is a function because several messages contain the path of the
    // temporary folder, which is not known until the case runs.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> breakIt;
        std::function<Lines(const fs::path&)> errors;  // the folder
        Lines warnings;
        // Set where the check gives up early: warnings must then be empty, and info holds the size
        // line at most.
        bool stops = false;     // no lines beyond the errors ...
        bool sizeLine = false;  // ... and the size line
    };
    // Works for files and whole folders. remove_all reports nothing when the path does not exist,
    // so the name has to match the sample folder's letter case, or the folder stays intact on a
    // case-sensitive file system.
    const auto remove = [](const char* relative) {
        return [relative](const fs::path& g) { fs::remove_all(g / relative); };
    };
    const auto none = [](const fs::path&) { return Lines{}; };
    const std::vector<Case> cases = {
        {"a file, not a folder",
         [](const fs::path& g) { fs::remove_all(g); writeFile(g, std::string("x")); },
         [](const fs::path& g) { return Lines{g.string() + " is not a directory"}; }, {}, true},
        {"no archive", remove("resource.qrx"),
         [](const fs::path& g) {
             return Lines{"resource.qrx not found in " + g.string() +
                          " \u2014 point --game-dir at the installed game folder (the one containing Torvex.exe)"};
         },
         {}, true},
        {"archive is not a ZIP", [](const fs::path& g) { writeFile(g / "resource.qrx", std::string(100, 'x')); },
         [](const fs::path& g) {
             // The expected reason is asked of openZipArchive itself, so the test fixes the text
             // in front of it and not the ZIP reader's wording. This needs the broken file to be
             // in place already.
             std::string reason;
             (void)openZipArchive(g / "resource.qrx", reason);
             return Lines{"resource.qrx is unreadable or not a ZIP archive: " + reason};
         },
         {}, true, true},
        {"required entries missing",
         [](const fs::path& g) {
             rewriteArchive(g, [](SampleGame& s) {
                 // find(...) == 0 is a prefix test. Sample paths use backslashes and mixed case,
                 // while the messages expected below use forward slashes and lower case.
                 std::erase_if(s.files, [](const auto& f) { return f.path.find("menu\\main") == 0 || f.path == "cfg\\Slots_Engine.ini"; });
             });
         },
         [](const fs::path&) {
             return Lines{"resource.qrx is missing required entry cfg/slots_engine.ini",
                          "resource.qrx is missing required entry menu/main/main_background.jpg",
                          "resource.qrx is missing required entry menu/main/main_ref.ref"};
         },
         {}},
        {"no options on disk", remove("cfg/GameOptions.ini"), none,
         {"cfg/gameoptions.ini missing on disk (the original reads it before opening the archive); using the archive copy"}},
        {"no car folder", remove("cfg/Cars"), [&](const fs::path&) { return Lines{noCars}; }, {}},
        {"no car files",
         [](const fs::path& g) {
             // The folder exists and is not empty, but neither a file named just ".ini" nor a .txt
             // file counts as a car, so the error equals that of a missing folder.
             fs::remove_all(g / "cfg/Cars");
             writeFile(g / "cfg/Cars/.ini", std::string());
             writeFile(g / "cfg/Cars/CarA.txt", std::string());
         },
         [&](const fs::path&) { return Lines{noCars}; }, {}},
        {"no Images", remove("Images"), none,
         {"Images/ folder missing: candy-coat paint environment maps will be unavailable"}},
        {"no paintshop", remove("Paintshop"), none, {"paintshop/ folder missing: no decals will be available"}},
        {"no magazine", remove("menu/Magazine"), none, {"menu/magazine/ missing: magazine covers cannot be generated"}},
        {"no music", remove("ogg"), none, {"ogg/ music folder missing: menu/race music will be silent"}},
        {"files in place of folders",
         [](const fs::path& g) {
             // A plain file under the folder's name, even in other letter case, is enough to keep
             // the "missing" warning away. The folders go first, since on a file system that
             // ignores case the new file would collide with them.
             fs::remove_all(g / "Images");
             writeFile(g / "images", std::string("x"));
             fs::remove_all(g / "ogg");
             writeFile(g / "OGG", std::string("x"));
         },
         none, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path game = test::writeSampleFolder(dir / "game");
        c.breakIt(game);
        // Measured after the damage, so a rewritten archive does not add warnings about entry
        // count or size to the ones listed in the case.
        const RetailRelease retail = referenceOf(game);
        const GameFolderCheck check = checkGameFolder(game, false, retail);
        // Evaluated after breakIt, because the case of the unreadable ZIP opens the broken file to
        // learn the reason.
        const Lines errors = c.errors(game);
        EXPECT_EQ(check.ok, errors.empty());
        EXPECT_EQ(check.errors, errors);
        if (c.stops) {
            EXPECT_EQ(check.warnings, Lines{});
            EXPECT_EQ(check.info, c.sizeLine ? Lines{sizeLine(game)} : Lines{});
            continue;
        }
        EXPECT_EQ(check.warnings, c.warnings);
    }
}

TEST(GameCheckTest, FormatOrdersErrorsWarningsInfo) {
    GameFolderCheck check;
    EXPECT_EQ(formatGameFolderCheck(check), "");
    // Filled in the reverse of the output order, so the order checked below comes from the
    // formatter.
    check.info = {"i"};
    check.warnings = {"w"};
    check.errors = {"e"};
    EXPECT_EQ(formatGameFolderCheck(check), "ERROR: e\nWARNING: w\n  i\n");
}

TEST(GameCheckTest, FileCrcMatchesZlibOverTheWholeFile) {
    TempDir dir;
    std::string data;
    // Stops at the first length of at least 2 x 1048576 + 12345 = 2109497 bytes, which is no
    // multiple of 1 MiB; exact.bin below covers the length of exactly 1 MiB. i ends near 225000,
    // so i * 7919 reaches about 1.8 billion and still fits an int; a much longer text would
    // overflow it.
    for (int i = 0; data.size() < 0x100000 * 2 + 12345; ++i) data += std::to_string(i * 7919);
    writeFile(dir / "big.bin", data);
    EXPECT_EQ(fileCrc32(dir / "big.bin"), zlibCrc(data));
    writeFile(dir / "exact.bin", data.substr(0, 0x100000));
    EXPECT_EQ(fileCrc32(dir / "exact.bin"), zlibCrc(data.substr(0, 0x100000)));
    // A missing file gives 0, which is also the CRC32 of empty input, so the value alone cannot
    // tell the two apart.
    EXPECT_EQ(fileCrc32(dir / "missing.bin"), 0u);
}

}  // namespace
}  // namespace tvx::core
