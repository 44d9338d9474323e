// The profile manager on temporary saves folders: the profile creation run
// up to eight profiles, the covers folders, opening, loading, saving,
// listing, comparing and removing profiles, and every failure (a damaged,
// missing or unreadable slot or master record, a move that cannot be made,
// a full disk) losing and overwriting nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <limits>
#include <set>

#include "core/path_text.h"
#include "game/career.h"
#include "game/text_helpers.h"
#include "sample_catalogue.h"
#include "save/covers_folder.h"
#include "save/new_profile.h"
#include "save/player_profile.h"
#include "save/profile_import.h"
#include "save/profile_manager.h"
#include "save_fixtures.h"
#include "small_disk.h"
#include "temp_dir.h"

namespace tvx::save {
namespace {

namespace fs = std::filesystem;
using fixtures::fileBytes;
using fixtures::folderContents;
using game::stringFromCharField;

// The name is as long as the 40-byte name field at the start of a profile, so no byte is left for
// a terminating zero and reading it back has to stop at the field's end.
const std::string kLongName = "Evangeline Thornbury of the Vantor Works";  // 40 characters

// A saves folder with its manager and a career of the game's own.
struct Saves {
    // Members are built in the order they are declared: the career is made from rng and the
    // manager from dir.path(), so both sources have to stand above their users.
    test::TempDir dir;
    game::CareerRng rng{7, 0};
    game::Career career{test::sampleCatalogue(), rng};
    ProfileManager manager{dir.path()};

    // Profiles are made through the folder, not through the manager member, so a test has to call
    // manager.open() before the manager knows of them. Each name gets its own seed, counting up
    // from 100. The function returns void because ASSERT_TRUE leaves it with a plain return; names
    // after a failed one are not tried.
    void create(std::initializer_list<const char*> names) {
        std::uint32_t seed = 100;
        for (const char* name : names) {
            const NewProfileResult r = createNewProfile(test::sampleCatalogue(), seed++, dir.path(), name);
            ASSERT_TRUE(r.ok) << name << ": " << r.message << ": " << r.reason;
        }
    }
    std::string nameInSlot(int slot) const {
        // The name is read from the file itself, so it shows what a move left on disk even for a
        // slot the manager no longer lists. A file too short to hold the name field gives "?".
        const Bytes b = fileBytes(manager.profilePath(slot));
        return b.size() < 40 ? "?" : stringFromCharField(std::span(reinterpret_cast<const char*>(b.data()), 40));
    }
    std::vector<std::string> listedNames() const {
        std::vector<std::string> names;
        // The career's state is passed because the slot it belongs to is listed from memory, while
        // the other rows come from their files.
        for (const ProfileSummary& row : manager.listProfiles(career.state)) names.push_back(row.name);
        return names;
    }
    // The career in the form of a profile file, used both to compare it with a saved slot and to
    // show that a failed load left it alone.
    Bytes careerBytes() const { return serializePlayerProfile(career.state); }
};

TEST(ProfileManager, TheCreationRunMakesEightProfilesAndRefusesTheNinth) {
    Saves s;
    // The first profile is made by hand so that its message can be checked; the seven names below
    // then fill slots 1 to 7.
    const NewProfileResult first = createNewProfile(test::sampleCatalogue(), 1, s.dir.path(), "Ada");
    ASSERT_TRUE(first.ok) << first.message << first.reason;
    EXPECT_EQ(first.message, fmt::format("profile 1 \"Ada\": $5000, 1 of 5 map locations, 0 cars -> {}\n",
                                         (s.dir / "PlayerProfile00.cfg").string()));
    s.create({kLongName.c_str(), kLongName.c_str(), "../../x", "SheBeast", "Unlocked", "a:b", "J.R."});
    const NewProfileResult ninth = createNewProfile(test::sampleCatalogue(), 9, s.dir.path(), "Late");
    EXPECT_FALSE(ninth.ok);
    EXPECT_EQ(ninth.message, "--new-profile: all 8 profile slots are used");
    EXPECT_FALSE(fs::exists(s.dir / "PlayerProfile08.cfg"));
    // The refused ninth run left the record as the eighth wrote it: eight profiles, with slot 7
    // current.
    EXPECT_EQ(fileBytes(s.dir / kMasterFileName), masterRecordBytes(8, 7));

    ASSERT_TRUE(s.manager.open(&s.career));
    // The name as typed, but for what would leave the folder or make it two.
    const char* const coversDirs[8] = {
        "covers\\ADA",      "covers\\EVANGELINE THORNBURY OF THE VANTO", "covers\\EVANGELINE THORNBURY OF THE VAN_1",
        "covers\\.._.._X",  "covers\\SHEBEAST",                         "covers\\UNLOCKED",
        "covers\\A_B",      "covers\\J.R.",
    };
    // A set, so that two slots resolving to the same folder would make it smaller than eight. The
    // covers field holds 40 characters, 7 of them "covers\", which leaves 33 for the name. The
    // second long name gives up its last two characters for "_1" and still fits in 33.
    std::set<fs::path> folders;
    for (int slot = 0; slot < 8; ++slot) {
        ASSERT_TRUE(s.manager.loadProfile(slot, s.career)) << slot << ": " << s.manager.lastError();
        const std::string coversDir = stringFromCharField(s.career.state.coversDir);
        EXPECT_EQ(coversDir, coversDirs[slot]);
        std::string error;
        const std::optional<fs::path> folder = coversFolderPath(s.dir.path(), coversDir, error);
        ASSERT_TRUE(folder) << coversDir << ": " << error;
        // Having covers as the direct parent shows that "../../x" became one folder name,
        // ".._.._X", and not a path that climbs out.
        EXPECT_EQ(folder->parent_path(), s.dir / "covers") << coversDir;
        EXPECT_TRUE(fs::is_directory(*folder)) << coversDir;
        folders.insert(*folder);
    }
    EXPECT_EQ(folders.size(), 8u) << "the 40-character name twice gives two folders";
    // The loop left slot 7 in the career, so "SheBeast" is loaded again. The plain name "Ada"
    // started with 0 cars; this one has 1.
    ASSERT_TRUE(s.manager.loadProfile(4, s.career));
    EXPECT_EQ(s.career.state.cars.size(), 1u) << "the name triggers apply";
}

TEST(ProfileManager, ACoversFolderTakenTwiceGetsTheNextNumber) {
    Saves s;
    fs::create_directories(s.dir / "covers/ADA");
    fs::create_directories(s.dir / "covers/ADA_1");
    // The name is put in capitals and ADA, ADA_1 and ADA_2 are tried in turn, the first free one
    // being created. The manager was never opened, so it counts from zero and the new profile
    // takes slot 0.
    ASSERT_TRUE(s.manager.createProfile("Ada", s.career));
    EXPECT_EQ(stringFromCharField(s.career.state.coversDir), "covers\\ADA_2");
    EXPECT_TRUE(fs::is_directory(s.dir / "covers/ADA_2"));
    EXPECT_EQ(s.manager.count(), 1);
    EXPECT_EQ(s.manager.current(), 0);
    EXPECT_FALSE(fs::exists(s.dir / "PlayerProfile00.cfg")) << "creating writes no profile file";
}

TEST(ProfileManager, CoversFoldersStayBelowTheSavesFolder) {
    const fs::path saves = "/home/p/saves";
    // A null second value marks a text that must be refused. Both kinds of slash part the names.
    // Refused are an empty text, "covers" with no name after it, an empty, "." or ".." part, a
    // leading slash, and a colon anywhere.
    const std::pair<const char*, const char*> cases[] = {
        {"covers\\ADA", "/home/p/saves/covers/ADA"},
        {"covers/Ada Two", "/home/p/saves/covers/Ada Two"},
        {"covers\\ZO\xCB", "/home/p/saves/covers/ZO\xCB"},
        {"", nullptr},
        {"covers\\", nullptr},
        {"covers\\\\ADA", nullptr},
        {"covers\\..\\..\\x", nullptr},
        {"..\\PlayerProfile00.cfg", nullptr},
        {"covers\\.\\ADA", nullptr},
        {"\\covers", nullptr},
        {"/etc/covers", nullptr},
        {"C:\\covers", nullptr},
        {"covers\\a:b", nullptr},
    };
    for (const auto& [coversDir, expected] : cases) {
        std::string error;
        const std::optional<fs::path> path = coversFolderPath(saves, coversDir, error);
        if (expected) {
            // (the folder's name from the profile's text, as every path is made)
            EXPECT_EQ(path, std::optional<fs::path>(core::pathFromUtf8(expected).make_preferred())) << coversDir << ": " << error;
        } else {
            // A refusal has to come with a reason, since the caller gets no path to report.
            EXPECT_FALSE(path) << coversDir << " -> " << path.value_or("");
            EXPECT_FALSE(error.empty()) << coversDir;
        }
    }
}

TEST(ProfileManager, OpenOnlyReads) {
    Saves s;
    // With no master record, open fails and leaves an empty list. That is a different state from
    // an unreadable record, which also blocks later writes.
    EXPECT_FALSE(s.manager.open(&s.career));
    EXPECT_EQ(s.manager.count(), 0);
    EXPECT_TRUE(s.manager.listProfiles(s.career.state).empty());
    EXPECT_TRUE(fs::is_empty(s.dir.path())) << "nothing is written when the master record is missing";
    EXPECT_FALSE(s.manager.saveCurrent(s.career)) << "the career belongs to no slot";
    EXPECT_TRUE(fs::is_empty(s.dir.path()));

    // Current slot 7 does not exist among three profiles, so open brings it down to the last one,
    // 2. No profile files are needed for this, as open takes both numbers from the master record.
    test::writeFile(s.dir / kMasterFileName, masterRecordBytes(3, 7));
    ASSERT_TRUE(s.manager.open(nullptr));
    EXPECT_EQ(s.manager.count(), 3);
    EXPECT_EQ(s.manager.current(), 2);
    // Five bytes are too few for a record, yet open succeeds. Taken as a little-endian count, the
    // first four would give 1, so the 3 below can only be the earlier value.
    test::writeFile(s.dir / kMasterFileName, Bytes{1, 0, 0, 0, 0});
    ASSERT_TRUE(s.manager.open(nullptr));
    EXPECT_EQ(s.manager.count(), 3) << "a short record keeps what the manager had";
    EXPECT_EQ(s.manager.current(), 2);
}

TEST(ProfileManager, AnUnreadableMasterRecordIsNeverWrittenOver) {
    Saves s;
    s.create({"Ada", "Bo"});
    fs::remove(s.dir / kMasterFileName);
    // A folder under the record's name exists but cannot be read as a file. Unlike taking away
    // permissions, this also works when the tests run as a privileged user.
    fs::create_directory(s.dir / kMasterFileName);
    const auto before = folderContents(s.dir.path());
    EXPECT_FALSE(s.manager.open(&s.career));
    EXPECT_NE(s.manager.lastError().find("cannot read"), std::string::npos) << s.manager.lastError();
    // The failed open is remembered: each call that would change the saves is refused from here
    // on, because writing a fresh record would replace one that may still list profiles.
    EXPECT_FALSE(s.manager.createProfile("Cy", s.career));
    EXPECT_FALSE(s.manager.saveCurrent(s.career));
    EXPECT_FALSE(s.manager.writeMaster());
    EXPECT_FALSE(s.manager.removeProfile(0, s.career));
    EXPECT_NE(s.manager.lastError().find("could not be read"), std::string::npos) << s.manager.lastError();
    EXPECT_EQ(folderContents(s.dir.path()), before);
    // The creation run starts from the folder alone, without this manager's memory of the failure,
    // and has to find the unreadable record for itself.
    const NewProfileResult run = createNewProfile(test::sampleCatalogue(), 3, s.dir.path(), "Cy");
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.reason.find("could not be read"), std::string::npos) << run.message << ": " << run.reason;
    EXPECT_EQ(folderContents(s.dir.path()), before);
}

// The sample save set imported as the launcher imports it.
void importSampleSet(Saves& s) {
    // The source folder lasts only as long as this function, so what the tests use afterwards has
    // to be the imported copies.
    const test::TempDir retail;
    fixtures::writeSaveSet(retail.path());
    std::string error;
    ASSERT_EQ(importProfileFiles(retail.path(), s.dir.path(), false, error).size(), 6u) << error;
}

TEST(ProfileManager, LoadsListsComparesAndSavesTheSampleProfiles) {
    Saves s;
    importSampleSet(s);
    ASSERT_TRUE(s.manager.open(&s.career));
    EXPECT_EQ(s.manager.count(), 3);
    ASSERT_EQ(s.manager.current(), 1);
    ASSERT_TRUE(s.manager.loadProfile(1, s.career)) << s.manager.lastError();
    EXPECT_EQ(stringFromCharField(s.career.state.name), kLongName);
    // The career is compared with the file of whichever slot is asked for, not only its own, so
    // slot 1 matches and slot 0 does not.
    EXPECT_FALSE(s.manager.differsFromDisk(1, s.career.state));
    EXPECT_TRUE(s.manager.differsFromDisk(0, s.career.state));

    s.career.state.name[0] = 'X';
    EXPECT_FALSE(s.manager.differsFromDisk(1, s.career.state)) << "the name is not compared";
    s.career.state.money += 1;
    EXPECT_TRUE(s.manager.differsFromDisk(1, s.career.state));
    // Slot 1 shows the X that so far exists only in memory; the other two names come from their
    // files. The next lines show the same with money: 12345 in the file plus 1 is listed as 12346.
    EXPECT_EQ(s.listedNames(), (std::vector<std::string>{"ROOKIE", "X" + kLongName.substr(1), "Zo\xEB Br\xF8nd"}));
    EXPECT_EQ(s.manager.listProfiles(s.career.state)[1].money, 12346) << "the career's own slot shows it live";
    EXPECT_EQ(s.manager.listProfiles(s.career.state)[0].money, 5000);

    ASSERT_TRUE(s.manager.saveCurrent(s.career)) << s.manager.lastError();
    EXPECT_EQ(fileBytes(s.dir / "PlayerProfile01.cfg"), s.careerBytes());
    EXPECT_FALSE(s.manager.differsFromDisk(1, s.career.state));
    ASSERT_TRUE(s.manager.writeMaster());
    // Loading and saving slot 1 leaves count and current slot as imported, so the record is
    // written back byte for byte.
    EXPECT_EQ(fileBytes(s.dir / kMasterFileName), fixtures::saveFile("PROFILEMASTER.CFG"));
    // The save succeeds and the file holds this same career, but values are compared as numbers,
    // and NaN is unequal even to itself.
    s.career.state.bestEt = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(s.manager.saveCurrent(s.career));
    EXPECT_TRUE(s.manager.differsFromDisk(1, s.career.state)) << "a best ET that is not a number always differs";

    // A file too short to load keeps its row, with an empty name and zeros, so that row numbers go
    // on matching slot numbers. Such a slot also counts as different from any career.
    test::writeFile(s.dir / "PlayerProfile02.cfg", Bytes(539, 1));
    const std::vector<ProfileSummary> rows = s.manager.listProfiles(s.career.state);
    EXPECT_EQ(rows[2].name, "");
    EXPECT_EQ(rows[2].money, 0);
    EXPECT_EQ(rows[2].hours, 0u);
    EXPECT_TRUE(s.manager.differsFromDisk(2, s.career.state));
}

TEST(ProfileManager, AFailedLoadChangesAndWritesNothing) {
    Saves s;
    importSampleSet(s);
    ASSERT_TRUE(s.manager.open(&s.career));
    ASSERT_TRUE(s.manager.loadProfile(1, s.career));
    // Kept to restore slot 0 before each case; the damage functions below hold it by reference.
    const Bytes profile0 = fileBytes(s.dir / "PlayerProfile00.cfg");
    const struct {
        const char* what;
        std::function<void(const fs::path&)> damage;
    } cases[] = {
        {"539 bytes", [&](const fs::path& f) { test::writeFile(f, Bytes(profile0.begin(), profile0.begin() + 539)); }},
        {"cut short", [&](const fs::path& f) { test::writeFile(f, Bytes(profile0.begin(), profile0.end() - 1)); }},
        {"missing", [](const fs::path& f) { fs::remove(f); }},
        {"unreadable", [](const fs::path& f) { fs::remove(f); fs::create_directory(f); }},
    };
    for (const auto& c : cases) {
        const fs::path file = s.dir / "PlayerProfile00.cfg";
        // remove_all also takes away a folder, which the "unreadable" case leaves in the file's
        // place, so the cases can stand in any order.
        fs::remove_all(file);
        test::writeFile(file, profile0);
        c.damage(file);
        const Bytes career = s.careerBytes();
        const auto before = folderContents(s.dir.path());
        EXPECT_FALSE(s.manager.loadProfile(0, s.career)) << c.what;
        EXPECT_FALSE(s.manager.lastError().empty()) << c.what;
        EXPECT_EQ(s.careerBytes(), career) << c.what;
        // The career still belongs to slot 1 after the failed load of slot 0, so the next save
        // goes to the file it came from.
        EXPECT_EQ(s.manager.current(), 1) << c.what;
        EXPECT_TRUE(s.manager.careerHasSlot()) << c.what;
        EXPECT_EQ(folderContents(s.dir.path()), before) << c.what;
    }
    // Three profiles use slots 0 to 2, so 3 is the first number past the end.
    EXPECT_FALSE(s.manager.loadProfile(3, s.career)) << "slot 3 is not listed";
    EXPECT_FALSE(s.manager.loadProfile(-1, s.career));
    EXPECT_FALSE(s.manager.loadProfile(100, s.career));

    // A start-up whose load fails: the blank career is never saved over the file.
    ProfileManager startup(s.dir.path());
    // The last case left a folder in place of slot 0's file. The record written next makes slot 0
    // current, so the load at start-up is bound to fail.
    game::Career blank(test::sampleCatalogue(), s.rng);
    test::writeFile(s.dir / kMasterFileName, masterRecordBytes(3, 0));
    ASSERT_TRUE(startup.open(&blank));
    const auto before = folderContents(s.dir.path());
    EXPECT_FALSE(startup.loadProfile(startup.current(), blank));
    EXPECT_FALSE(startup.saveCurrent(blank));
    // Writing the master record is still allowed, because it was read without trouble. It holds
    // the same 3 and 0, so the folder compares equal afterwards.
    EXPECT_TRUE(startup.writeMaster());
    EXPECT_EQ(folderContents(s.dir.path()), before);
}

TEST(ProfileManager, RemovingMovesTheFilesAndTheCareerFollows) {
    Saves s;
    s.create({"Ada", "Bo", "Cy", "Di"});
    ASSERT_TRUE(s.manager.open(&s.career));
    ASSERT_TRUE(s.manager.loadProfile(2, s.career));

    // Bo goes from slot 1, so Cy moves from 2 to 1 and Di from 3 to 2. The career, loaded from
    // Cy's slot 2, now belongs to slot 1, and the record says three profiles with 1 current.
    ASSERT_TRUE(s.manager.removeProfile(1, s.career)) << s.manager.lastError();
    EXPECT_EQ(s.manager.count(), 3);
    EXPECT_EQ(s.manager.current(), 1);
    EXPECT_TRUE(s.manager.careerHasSlot());
    EXPECT_EQ(fileBytes(s.dir / kMasterFileName), masterRecordBytes(3, 1));
    EXPECT_EQ(s.listedNames(), (std::vector<std::string>{"Ada", "Cy", "Di"}));
    EXPECT_EQ(s.nameInSlot(3), "Di") << "the old last file stays, unlisted";
    EXPECT_EQ(s.nameInSlot(1), "Cy");

    // Its own slot: the career then belongs to none; the nearest row is current.
    ASSERT_TRUE(s.manager.removeProfile(1, s.career));
    EXPECT_EQ(s.listedNames(), (std::vector<std::string>{"Ada", "Di"}));
    EXPECT_FALSE(s.manager.careerHasSlot());
    EXPECT_EQ(s.manager.current(), 1);
    const Bytes di = fileBytes(s.dir / "PlayerProfile01.cfg");
    // Slot 1 is current but now holds Di, while the career in memory is still Cy's; saving by the
    // current slot would write Cy over Di.
    EXPECT_FALSE(s.manager.saveCurrent(s.career));
    EXPECT_EQ(fileBytes(s.dir / "PlayerProfile01.cfg"), di);

    // The last slot: nothing moves.
    ASSERT_TRUE(s.manager.removeProfile(1, s.career));
    EXPECT_EQ(s.listedNames(), (std::vector<std::string>{"Ada"}));
    EXPECT_EQ(s.manager.current(), 0);
    EXPECT_FALSE(s.manager.removeProfile(1, s.career));
}

TEST(ProfileManager, AMoveThatFailsLosesNoProfile) {
    Saves s;
    s.create({"Ada", "Bo", "Cy", "Di"});
    ASSERT_TRUE(s.manager.open(&s.career));
    ASSERT_TRUE(s.manager.loadProfile(3, s.career));
    // The move of slot 3 to 2 fails: another program took slot 3's file,
    // whose career is the one in play.
    fs::remove(s.dir / "PlayerProfile03.cfg");
    const Bytes master = fileBytes(s.dir / kMasterFileName);
    // Bo is copied from 1 to 0 and Cy from 2 to 1, then the step from 3 to 2 finds no source. Each
    // step leaves its source in place, so slot 2 still holds Cy. The record changes only after
    // every move has worked, so it still counts four.
    EXPECT_FALSE(s.manager.removeProfile(0, s.career));
    EXPECT_FALSE(s.manager.lastError().empty());
    EXPECT_EQ(s.manager.count(), 4);
    EXPECT_EQ(fileBytes(s.dir / kMasterFileName), master);
    EXPECT_EQ(s.nameInSlot(0), "Bo");
    EXPECT_EQ(s.nameInSlot(1), "Cy");
    EXPECT_EQ(s.nameInSlot(2), "Cy");
    EXPECT_EQ(s.manager.current(), 3);
    EXPECT_TRUE(s.manager.careerHasSlot());
    // The career kept slot 3 through the failure, so saving it brings Di's missing file back.
    EXPECT_TRUE(s.manager.saveCurrent(s.career));
    EXPECT_EQ(s.listedNames(), (std::vector<std::string>{"Bo", "Cy", "Cy", "Di"})) << "shown twice, none lost";
}

// The saves folder on a small disk of the test's own, filled up.
TEST(ProfileManager, AFullDiskKeepsTheOldFiles) {
    Saves s;
    // The disk goes over the saves folder before anything is created there, so every file of the
    // test lies on it.
    test::SmallDisk disk(s.dir.path(), 1 << 20);
    test::requireSmallDisk(disk);
    // A failed or skipped check inside requireSmallDisk ends only that function, so the test has
    // to look at the outcome and stop itself.
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
    s.create({"Ada"});
    ASSERT_TRUE(s.manager.open(&s.career));
    ASSERT_TRUE(s.manager.loadProfile(0, s.career));
    // Filled only after creating and loading, which need room of their own.
    disk.fill();
    const auto before = folderContents(s.dir.path());
    // The changed money makes the new bytes differ from the old ones, so a save that got through
    // would show in the comparison below. That comparison covers every file in the folder, so a
    // leftover temporary file would show too.
    s.career.state.money = 1;
    EXPECT_FALSE(s.manager.saveCurrent(s.career));
    EXPECT_NE(s.manager.lastError().find("No space left"), std::string::npos) << s.manager.lastError();
    EXPECT_FALSE(s.manager.writeMaster());
    EXPECT_EQ(folderContents(s.dir.path()), before);
}

}  // namespace
}  // namespace tvx::save
