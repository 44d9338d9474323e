// Imports onto a small disk and across a mount point: each case mounts a
// small tmpfs of its own (see small_disk.h) that stands for a nearly full
// disk and vanishes with the case.

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <fmt/format.h>

#include "import_fixtures.h"
#include "launcher/game_import.h"
#include "small_disk.h"
#include "temp_dir.h"

namespace tvx::launcher {
namespace {

namespace fs = std::filesystem;
using test::SmallDisk;
using test::TempDir;

// tmpfs hands out its space in whole pages, so disk sizes in these tests are multiples of this.
constexpr std::uint64_t kPage = 4096;

// Blocks in use times the fragment size, the unit in which statvfs counts them. It covers the
// whole file system, so leftovers outside the game folder count too.
std::uint64_t usedBytes(const fs::path& at) {
    struct statvfs s {};
    ::statvfs(at.c_str(), &s);
    return static_cast<std::uint64_t>(s.f_blocks - s.f_bfree) * s.f_frsize;
}

// Rounds up to whole pages: 4096 stays 4096, 4097 becomes 8192, and 0 stays 0.
std::uint64_t pages(std::uint64_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

// The path must match the disc's spelling exactly; an unknown one counts as 0 bytes.
std::uint64_t discFileSize(const std::string& path) {
    for (const sampledata::DiscFile& f : test::sampleCd().disc) {
        if (f.path == path) return f.data.size();
    }
    return 0;
}

class PrivateMounts : public ::testing::Test {
protected:
    // Writes into `dir`, which therefore has to be declared before `cd`.
    PrivateMounts() : cd(test::writeSampleCd(dir / "cd")) {}

    TempDir dir;
    test::CdPaths cd;
};

TEST_F(PrivateMounts, ASmallDiskFailsTheImportAndKeepsNothingOfIt) {
    const std::uint64_t header = discFileSize("SETUP/DATA1.HDR");
    const std::uint64_t cabinets = header + discFileSize("SETUP/DATA1.CAB") + discFileSize("SETUP/DATA2.CAB");
    const std::uint64_t archive = test::expectedGameFiles().at("resource.qrx").size();
    const fs::path disk = dir / "disk";
    struct Case {
        fs::path source;
        std::uint64_t size;
        std::string message;
    };
    // Each size lets the earlier steps through and stops the import in the next: half an image
    // stops the unpacking of the ZIP, header plus half of the first cabinet stops the copy from
    // the image, and all cabinets plus half the archive stops the extraction. The disc folder's
    // cabinets are not copied first, so there a disk of the archive's size holds the archive and
    // fails on a later file.
    const std::vector<Case> cases = {
        {cd.zip, pages(test::sampleCd().image.size() / 2),
         "Not enough disk space to write " + (disk / "game" / kImportTempFolder / "cd.iso").string()},
        {cd.image, pages(header + discFileSize("SETUP/DATA1.CAB") / 2),
         "Not enough disk space to write " + (disk / "game" / kImportTempFolder / "data1.cab").string()},
        {cd.image, pages(cabinets + archive / 2),
         "Not enough disk space in " + (disk / "game").string() + " for resource.qrx"},
        {cd.disc, pages(archive), "Not enough disk space in " + (disk / "game").string() + " for PROFILEMASTER.CFG"},
        // The archive fits exactly; the one file after it is small enough
        // to fail only when it is closed.
        {dir / "small", pages(archive), "Not enough disk space in " + (disk / "game").string() + " for cfg/small.ini"},
    };
    test::writeCabinetSet(dir / "small", sampledata::writeCabinets(test::smallGroups(
                                             {test::cabinetFile("small.ini", "", std::string(100, 's'))})));
    for (const bool existing : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.source.filename().string() + " on " + std::to_string(c.size) + " bytes" +
                         (existing ? ", existing folder" : ""));
            // An existing folder brings a page of its own.
            const SmallDisk small(disk, c.size + (existing ? kPage : 0));
            test::requireSmallDisk(small);
            // requireSmallDisk can only return from itself, so a failure or skip inside it has to
            // be checked here before the import runs.
            if (HasFatalFailure() || IsSkipped()) return;
            const fs::path game = disk / "game";
            std::map<std::string, std::string> before;
            if (existing) {
                test::writeFile(game / "saves" / "profile.cfg", std::string("mine"));
                before = test::snapshot(game);
            }
            // Taken after the player's own file is written, so that only what the import leaves
            // behind can make a difference.
            const std::uint64_t used = usedBytes(disk);
            const ImportResult result = importGame(c.source, game, {});
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.message, c.message);
            if (existing) {
                EXPECT_EQ(test::snapshot(game), before);
            } else {
                EXPECT_FALSE(fs::exists(game));
            }
            // The difference is unsigned: a disk with less in use than before would wrap to a huge
            // number and fail as well.
            EXPECT_EQ(usedBytes(disk) - used, 0u);
        }
    }
}

TEST_F(PrivateMounts, AMoveThatFailsPutsBackWhatTheEarlierOnesReplaced) {
    const fs::path game = dir / "game";
    ASSERT_TRUE(importGame(cd.image, game, {}).ok);
    // Both files now differ from the CD's, so the snapshot can tell a restored original from a
    // newly imported file.
    test::writeFile(game / "Images" / "CANDYCOAT_01.TGA", std::string("older picture"));
    test::writeFile(game / "cfg" / "GameOptions.ini", std::string("// older options"));
    // ogg/ on a file system of its own: moving into it fails.
    const SmallDisk ogg(game / "ogg", 1 << 20);
    test::requireSmallDisk(ogg);
    if (HasFatalFailure() || IsSkipped()) return;
    // Must follow the mount, which hides the ogg files of the first import.
    const auto before = test::snapshot(game);
    const ImportResult result = importGame(cd.disc, game, {});
    EXPECT_FALSE(result.ok);
    // A search from position 0 that returns 0 is a prefix test. The text stops at the slash, since
    // which file in ogg/ fails first is left open.
    EXPECT_EQ(result.message.rfind("Cannot write " + (game / "ogg").string() + "/", 0), 0u) << result.message;
    EXPECT_NE(result.message.find("Invalid cross-device link"), std::string::npos) << result.message;
    EXPECT_EQ(test::snapshot(game), before);
}

}  // namespace
}  // namespace tvx::launcher
