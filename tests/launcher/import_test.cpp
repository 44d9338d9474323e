// The whole import on the sample CD (image, ZIP, disc folder), its sources,
// damaged sources, game folders that already hold something, links inside
// them, and imports killed half-way.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/game_dir.h"
#include "import_fixtures.h"
#include "iso_writer.h"
#include "launcher/game_import.h"
#include "process_end.h"
#include "temp_dir.h"
#include "zip_writer.h"

namespace tvx::launcher {
namespace {

namespace fs = std::filesystem;
using sampledata::Bytes;
using test::TempDir;

using Reports = std::vector<std::pair<std::string, float>>;

// Each test gets its own temporary folder with a freshly written CD, so it may move or damage the
// sources. `game` is only a path at first: no folder exists there until a test or an import makes
// one. `dir` must be declared before `cd` and `game`, which are initialized from it.
class GameImport : public ::testing::Test {
protected:
    GameImport() : cd(test::writeSampleCd(dir / "cd")) {}

    ImportResult import(const fs::path& source, const ImportProgress& progress = {}) {
        return importGame(source, game, progress);
    }

    // An existing game folder with files of its own, a folder and a link.
    std::map<std::string, std::string> existingFolder() {
        // The returned snapshot is what a failed import has to leave behind. GameOptions.ini
        // shares its path with a file the CD brings, so a partly applied import would show up as
        // changed contents.
        test::writeFile(game / "saves" / "profile.cfg", std::string("mine"));
        test::writeFile(game / "cfg" / "GameOptions.ini", std::string("// older options"));
        fs::create_symlink("saves/profile.cfg", game / "shortcut");
        return test::snapshot(game);
    }

    TempDir dir;
    test::CdPaths cd;
    fs::path game = dir / "game";
};

TEST_F(GameImport, BringsEveryGameFileFromAnImageAZipOrTheDisc) {
    struct Case {
        fs::path source;
        std::vector<std::string> phases;
    };
    const std::vector<Case> cases = {
        {cd.image, {"Reading the CD image", "Extracting game files", "Done"}},
        {cd.zip, {"Unpacking torvex-cd.iso", "Reading the CD image", "Extracting game files", "Done"}},
        {cd.disc, {"Extracting game files", "Done"}},
    };
    const auto expected = test::expectedGameFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.filename().string());
        // Every source starts without a game folder, so files of the previous case cannot hide
        // missing ones.
        fs::remove_all(game);
        Reports reports;
        // The text arrives as a view and is stored as a string, because the reports are read after
        // the import has returned.
        const ImportResult result = import(c.source, [&](std::string_view text, float f) { reports.emplace_back(text, f); });
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.message, "");
        EXPECT_EQ(result.files, expected.size());
        EXPECT_EQ(test::filesNoCase(game), expected);
        EXPECT_FALSE(fs::exists(game / kImportTempFolder));
        std::vector<std::string> phases;
        for (const auto& [text, fraction] : reports) {
            // Repeated reports of one phase collapse into a single entry, so the ZIP has to yield
            // exactly four however often each is reported. A phase that came back later would be
            // listed again and fail the comparison.
            if (phases.empty() || phases.back() != text) phases.push_back(text);
            EXPECT_GE(fraction, 0.0f);
            EXPECT_LE(fraction, 1.0f);
        }
        EXPECT_EQ(phases, c.phases);
        EXPECT_EQ(reports.back(), (Reports::value_type{"Done", 1.0f}));
        EXPECT_TRUE(core::hasGameArchive(game));
    }
    fs::remove_all(game);
    EXPECT_TRUE(import(cd.image).ok) << "an empty callback imports silently";
}

TEST_F(GameImport, TellsWhichSourcesItTakes) {
    const fs::path missing = dir / "nowhere.iso";
    EXPECT_EQ(import(missing).message, missing.string() + " does not exist");
    EXPECT_FALSE(fs::exists(game)) << "not even the game folder is made";

    // All three are copies of a good image, so only the name can be the reason for the refusal.
    // With "cd.iso.bak" it is the last extension that counts.
    for (const char* name : {"game.rar", "cd.img", "cd.iso.bak"}) {
        fs::copy_file(cd.image, dir / name);
        EXPECT_EQ(import(dir / name).message, std::string(name) + " is not an .iso/.zip CD image or a folder");
    }
    fs::copy_file(cd.image, dir / "CD.ISO");
    EXPECT_TRUE(import(dir / "CD.ISO").ok) << "the extension's letter case does not count";
    fs::remove_all(game);
    fs::copy_file(cd.zip, dir / "cd.Zip");
    EXPECT_TRUE(import(dir / "cd.Zip").ok);
    fs::remove_all(game);
    // A folder is searched as a disc even when its name ends in .zip: the expected message is
    // about the missing header, not about a bad archive.
    fs::create_directories(dir / "folder.zip");
    EXPECT_EQ(import(dir / "folder.zip").message,
              "data1.hdr not found in " + (dir / "folder.zip").string() + " (is this the Torvex: Velmorine CD?)");
}

// The depth counts folders below the starting one. From "m" the header's folder is a, b, SETUP,
// which is three and just within the limit. From "deep" it is x, m, a, b, SETUP, which is five, so
// nothing is found and the import stops before making a game folder. SETUP is moved, not copied,
// so cd.disc is of no use afterwards.
TEST_F(GameImport, FindsTheHeaderUpToThreeFoldersDown) {
    fs::create_directories(dir / "m" / "a" / "b");
    fs::rename(cd.disc / "SETUP", dir / "m" / "a" / "b" / "SETUP");
    EXPECT_EQ(findDataHdr(dir / "m", 3), dir / "m" / "a" / "b" / "SETUP" / "DATA1.HDR");
    EXPECT_TRUE(import(dir / "m").ok);
    fs::create_directories(dir / "deep" / "x");
    fs::rename(dir / "m", dir / "deep" / "x" / "m");
    EXPECT_EQ(findDataHdr(dir / "deep", 3), std::nullopt);
    fs::remove_all(game);
    EXPECT_EQ(import(dir / "deep").message,
              "data1.hdr not found in " + (dir / "deep").string() + " (is this the Torvex: Velmorine CD?)");
    EXPECT_FALSE(fs::exists(game));
}

// Each source is imported twice: into no folder, which must not remain, and into an existing one,
// which must be unchanged. Both attempts have to give the same message.
TEST_F(GameImport, ADamagedSourceLeavesNoNewFolderAndAnExistingOneAsItWas) {
    const auto bytes = [](const fs::path& f) {
        const std::string s = test::readFile(f);
        return Bytes(s.begin(), s.end());
    };
    Bytes cutImage = bytes(cd.image);
    cutImage.resize(cutImage.size() / 2);
    Bytes badZip = bytes(cd.zip);
    // Flips a single bit in the middle and keeps the size, so the damage shows only while the
    // ZIP's member is being unpacked.
    badZip[badZip.size() / 2] ^= 0x40;
    // A set whose last file cannot be expanded: everything before it was.
    std::vector<sampledata::CabinetGroup> groups = test::smallGroups({test::cabinetFile("a.ini", "", "a")});
    sampledata::CabinetFile late = test::cabinetFile("late.ini", "", "late");
    // The entry claims 99 bytes while "late" has 4. Its group is added last, so the archive and
    // a.ini come before it, and the failure strikes when there is already something to undo.
    late.expandedSize = 99;
    groups.push_back({"ogg", {late}});
    test::writeCabinetSet(dir / "late", sampledata::writeCabinets(groups));
    test::writeCabinetSet(dir / "noarchive", sampledata::writeCabinets({{"configs", {test::cabinetFile("a.ini", "", "a")}}}));
    test::writeFile(dir / "cut.iso", cutImage);
    test::writeFile(dir / "bad.zip", badZip);
    test::writeFile(dir / "other.iso", sampledata::writeIso({{"README.TXT", {1, 2, 3}, {}, {}, {}}}).bytes);
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {dir / "cut.iso", "cut.iso is truncated ("},
        {dir / "bad.zip", "torvex-cd.iso: "},
        {dir / "other.iso", "data1.hdr not found in other.iso (is this the Torvex: Velmorine CD?)"},
        {dir / "late", "Cannot extract ogg/late.ini (damaged CD image or no write access?)"},
        {dir / "noarchive", "resource.qrx is missing from the cabinets (is this the Torvex: Velmorine CD?)"},
    };
    for (const auto& [source, message] : cases) {
        SCOPED_TRACE(source.filename().string());
        const ImportResult fresh = import(source);
        EXPECT_FALSE(fresh.ok);
        // Only the beginning is compared, so the list can leave out details that follow, such as
        // what stands in the brackets after "truncated".
        EXPECT_EQ(fresh.message.substr(0, message.size()), message);
        EXPECT_FALSE(fs::exists(game)) << "the folder this import made is gone";

        const auto before = existingFolder();
        EXPECT_EQ(import(source).message, fresh.message);
        EXPECT_EQ(test::snapshot(game), before) << "byte for byte as it was";
        fs::remove_all(game);
    }
}

TEST_F(GameImport, ReplacesWhatAnExistingFolderHoldsUnderAnyLetterCase) {
    // The first two files differ from the CD's names only in letter case and must be replaced. The
    // profile has no counterpart there and must stay, and the left-over in the working folder must
    // go.
    test::writeFile(game / "CFG" / "gameoptions.INI", std::string("// older options"));
    test::writeFile(game / "RESOURCE.QRX", std::string("old archive"));
    test::writeFile(game / "saves" / "profile.cfg", std::string("mine"));
    test::writeFile(game / kImportTempFolder / "left-over", std::string("from a killed run"));
    const ImportResult result = import(cd.image);
    ASSERT_TRUE(result.ok) << result.message;
    auto expected = test::expectedGameFiles();
    expected["saves/profile.cfg"] = "mine";
    // Comparing whole maps also shows that nothing else remains: only the profile is added to the
    // CD's files, so old contents or the left-over would fail here.
    EXPECT_EQ(test::filesNoCase(game), expected);
    EXPECT_TRUE(fs::exists(game / "CFG" / "gameoptions.INI")) << "the existing names are kept";
    // Tells a reused "CFG" from a second folder beside it, which needs a file system that respects
    // letter case.
    EXPECT_FALSE(fs::exists(game / "cfg"));
    EXPECT_FALSE(fs::exists(game / kImportTempFolder));

    ASSERT_TRUE(import(cd.disc).ok) << "a second import over the first";
    EXPECT_EQ(test::filesNoCase(game), expected);
}

TEST_F(GameImport, NeverWritesThroughALinkInTheGameFolder) {
    const fs::path outside = dir / "outside";
    test::writeFile(outside / "sentinel", std::string("untouched"));
    struct Case {
        const char* link;  // below the game folder, pointing at `outside`
        // The start of the expected message; empty means that the import must succeed.
        std::string error;
    };
    const std::vector<Case> cases = {
        {"cfg", "Refusing to write outside the game folder: cfg/"},
        {"ogg", "Refusing to write outside the game folder: ogg/"},
        {"paintshop/Flames", "Refusing to write outside the game folder: paintshop/Flames/"},
        {"Images/CANDYCOAT_01.TGA", ""},  // a link in a file's place is replaced, not written through
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // The link's parent has to exist first: "paintshop/Flames" needs "paintshop", while for
        // "cfg" this makes just the game folder.
        fs::create_directories((game / c.link).parent_path());
        // The case that succeeds links to the file itself, the others to the whole folder, so each
        // link matches the kind of entry the import wants at that place.
        fs::create_symlink(c.error.empty() ? outside / "sentinel" : outside, game / c.link);
        const auto before = test::snapshot(game);
        const ImportResult result = import(cd.image);
        // Checked in every case, successful or not: the folder behind the link must keep its one
        // file with the same text.
        EXPECT_EQ(test::snapshot(outside), (std::map<std::string, std::string>{{"sentinel", "file untouched"}}));
        if (c.error.empty()) {
            EXPECT_TRUE(result.ok) << result.message;
            EXPECT_FALSE(fs::is_symlink(game / c.link));
        } else {
            EXPECT_EQ(result.message.substr(0, c.error.size()), c.error);
            // A refusal must come before any file has been moved into place, even when the
            // offending folder is not the first one handled.
            EXPECT_EQ(test::snapshot(game), before);
        }
        fs::remove_all(game);
    }
}

// The old archive is the witness here: had the import started moving files before it met the
// blocked "ogg", resource.qrx could already be replaced.
TEST_F(GameImport, AFileWhereAFolderGoesStopsTheImportBeforeAnyMove) {
    test::writeFile(game / "ogg", std::string("a file named like the music folder"));
    test::writeFile(game / "resource.qrx", std::string("old archive"));
    const auto before = test::snapshot(game);
    EXPECT_EQ(import(cd.image).message, "Cannot write " + (game / "ogg").string() + ": Not a directory");
    EXPECT_EQ(test::snapshot(game), before);
}

// Runs all four kill points with and without an existing folder, eight imports in total. No
// clean-up code can run after a kill, so this checks that unfinished work stays inside the working
// folder until the end.
TEST_F(GameImport, AKilledImportLeavesNoFolderThatPassesTheCheck) {
    struct Case {
        fs::path source;
        std::string phase;
        float at;  // killed at the first report of the phase at or past this fraction
    };
    const std::vector<Case> cases = {
        {cd.zip, "Unpacking torvex-cd.iso", 0.0f},
        {cd.image, "Reading the CD image", 0.0f},
        {cd.image, "Extracting game files", 0.5f},
        {cd.disc, "Extracting game files", 0.9f},
    };
    for (const bool existing : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.phase + (existing ? " into an existing folder" : " into a new folder"));
            fs::remove_all(game);
            const auto before = existing ? existingFolder() : std::map<std::string, std::string>{};
            // The import runs in a child process, but on the same disk folder, so the parent can
            // inspect what the killed child left behind.
            EXPECT_EXIT(
                {
                    importGame(c.source, game, [&](std::string_view text, float f) {
                        // The first report at or past the fraction ends the child. With 0.5, for
                        // instance, a report of 0.48 passes and one of 0.52 kills.
                        if (text == c.phase && f >= c.at) test::killThisProcess();
                    });
                    std::exit(0);
                },
                test::killedAtOnce, "")
                << "the import reached the phase";
            auto after = test::snapshot(game);
            // rfind with position 0 tests for a prefix, so the working folder and everything below
            // it are left out. What remains must equal the state before, which is empty for a new
            // folder.
            std::erase_if(after, [](const auto& entry) { return entry.first.rfind(kImportTempFolder, 0) == 0; });
            EXPECT_EQ(after, before) << "only the working folder was added";
            // Matters for new folders only: one left by a killed import must not be taken for an
            // installed game.
            EXPECT_FALSE(!existing && core::hasGameArchive(game));
        }
    }
}

}  // namespace
}  // namespace tvx::launcher
