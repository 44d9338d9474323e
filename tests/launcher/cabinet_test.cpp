// Cabinet sets of our own writer expanded through the cabinet library: the
// groups the game needs, the names that would leave the game folder, the
// header check that keeps the library inside its file, and failed saves. No
// packaged tool writes cabinets, so these show that our writer, our
// extraction and the library agree.

#include <gtest/gtest.h>

#include <libunshield.h>

#include "core/log.h"
#include "core/path_text.h"
#include "import_fixtures.h"
#include "launcher/cabinet_extract.h"
#include "launcher/cabinet_header.h"
#include "temp_dir.h"

namespace tvx::launcher {
namespace {

namespace fs = std::filesystem;
using sampledata::Bytes;
using sampledata::CabinetFile;
using sampledata::CabinetGroup;
using sampledata::CabinetSet;
using test::cabinetFile;
using test::TempDir;

// The one message for any header that fails the check; the specific reason comes only from
// checkCabinetHeader.
constexpr const char* kUnreadable = "Cannot read the InstallShield cabinets (is this the Torvex: Velmorine CD?)";

// Overwrites width bytes in place, lowest byte first: 72 with width 2 becomes 48 00 in hex. There
// is no bounds check, so at + width must lie within b.
void setLe(Bytes& b, std::uint64_t at, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Each test gets its own temporary folder. The member order matters, because game is built from
// dir.
class Cabinets : public ::testing::Test {
protected:
    // Clears the result first, so counts and messages never carry over from an earlier call. The
    // game folder is not emptied, so a test that extracts repeatedly and needs a fresh one must
    // remove it itself.
    bool extract(const CabinetSet& set, const ImportProgress& progress = {}) {
        fs::create_directories(game);
        result = {};
        return extractGameFiles(test::writeCabinetSet(dir / "cd", set), game, progress, result);
    }

    TempDir dir;
    fs::path game = dir / "game";
    ImportResult result;
};

// Backslashes become slashes, while spaces, brackets, control characters and bytes outside ASCII
// become underscores. Dots survive, so "..\\..\\Windows" still climbs after this step; refusing
// such a path is left to the extraction.
TEST_F(Cabinets, SanitizesGroupAndFolderNames) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Program Files", "Program_Files"}, {"Paint Shop", "Paint_Shop"},   {"[INSTALLDIR]\\Data", "_INSTALLDIR_/Data"},
        {"cfg\\cars", "cfg/cars"},         {"a<b>c", "a_b_c"},              {"tab\there\x7f\xe9", "tab_here__"},
        {"..\\..\\Windows", "../../Windows"}, {"plain-name_1.txt", "plain-name_1.txt"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sanitizeCabinetName(in), out) << in;
}

TEST_F(Cabinets, ExpandsEachGroupIntoTheFolderTheGameReads) {
    std::vector<CabinetGroup> groups = test::smallGroups(
        {cabinetFile("GameOptions.ini", "", "options"), cabinetFile("CarA.ini", "cars", "car a")});
    // Added while groups[0] is still "Program Files"; the insertion below shifts every index by
    // one.
    groups[0].files.push_back(cabinetFile("Setup.ini", "[INSTALLDIR]\\Data", "setup"));
    // This group differs from the real one in case and underscore, and comes first so that a loose
    // name match would pick it. Its wrong.txt must not appear in the snapshot.
    groups.insert(groups.begin(), {"program_files", {cabinetFile("wrong.txt", "", "letter case counts")}});
    CabinetFile flame = cabinetFile("Flame 01.tga", "Flames", std::string(70000, 'f'));
    flame.compressed = false;
    groups.push_back({"Paint Shop", {flame}});
    const std::uint64_t warnings = core::logMessageCount(core::LogLevel::Warn);
    ASSERT_TRUE(extract(sampledata::writeCabinets(groups))) << result.message;
    // The five are resource.qrx, Setup.ini, GameOptions.ini, CarA.ini and Flame 01.tga; wrong.txt
    // is not counted.
    EXPECT_EQ(result.files, 5u);
    EXPECT_FALSE(result.ok) << "the caller decides";
    std::map<std::string, std::string> expected{{"resource.qrx", "file " + test::expectedGameFiles().at("resource.qrx")},
                                                {"_INSTALLDIR_", "folder"},
                                                {"_INSTALLDIR_/Data", "folder"},
                                                {"_INSTALLDIR_/Data/Setup.ini", "file setup"},
                                                {"cfg", "folder"},
                                                {"cfg/GameOptions.ini", "file options"},
                                                {"cfg/cars", "folder"},
                                                {"cfg/cars/CarA.ini", "file car a"},
                                                {"paintshop", "folder"},
                                                {"paintshop/Flames", "folder"},
                                                {"paintshop/Flames/Flame 01.tga", "file " + std::string(70000, 'f')}};
    // Compares the whole tree, so a stray file or folder fails as surely as a missing one. "Paint
    // Shop" lands in paintshop, not in the sanitized Paint_Shop, and the space in the file name is
    // kept.
    EXPECT_EQ(test::snapshot(game), expected);
    // Takes the difference from the count before extraction, so warnings logged earlier do not
    // matter.
    EXPECT_EQ(core::logMessageCount(core::LogLevel::Warn) - warnings, 7u)
        << "Candycoats, covers, Manual, ogg, videos, modding and web are missing";
}

TEST_F(Cabinets, RefusesNamesThatLeaveTheGameFolderOrAreNoNames) {
    struct Case {
        bool programFiles;  // the group without a subfolder, else "configs"
        std::string directory, name;
    };
    // Some of these would resolve inside the game folder, such as "sub\\..\\x". They are refused
    // all the same, as are empty parts from a doubled, leading or trailing backslash: the rule
    // looks at each part of the path, not at where it ends up.
    const std::vector<Case> cases = {
        {false, "..\\..\\Windows", "evil.dll"}, {true, "", "../evil.dll"},  {true, "", "..\\evil.dll"},
        {false, "sub\\..\\x", "back.ini"},     {true, "", "."},            {true, "", ".."},
        {false, ".", "dot.ini"},               {false, "a\\\\b", "gap.ini"}, {false, "\\rooted", "r.ini"},
        {true, "", "/etc/evil"},               {false, "cars\\", "t.ini"},  {true, "", "x\\..\\..\\outside.ini"},
    };
    fs::create_directories(dir / "outside");
    test::writeFile(dir / "outside" / "sentinel", std::string("untouched"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory + " | " + c.name);
        // Starts each case without the last one's output, so the resource.qrx found at the end was
        // written by this case.
        fs::remove_all(game);
        std::vector<CabinetGroup> groups = test::smallGroups({cabinetFile("ok.ini", "", "fine")});
        (c.programFiles ? groups[0] : groups[1]).files.push_back(cabinetFile(c.name, c.directory, "evil"));
        EXPECT_FALSE(extract(sampledata::writeCabinets(groups)));
        // The message quotes the file name as the cabinet spells it, without its directory.
        EXPECT_EQ(result.message, "Refusing to write outside the game folder: " + c.name);
        EXPECT_EQ(test::snapshot(dir / "outside"), (std::map<std::string, std::string>{{"sentinel", "file untouched"}}));
        EXPECT_TRUE(fs::exists(game / "resource.qrx")) << "files written before stay";
    }
}

// Three sets lack the archive: one has no "Program Files" group, one has it only under a similar
// group name, and one has the group without the file. The folder is still empty after all three,
// so the search must come before the first write.
TEST_F(Cabinets, RefusesASetWithoutTheArchiveBeforeWritingAnything) {
    const auto only = [](std::vector<CabinetGroup> groups) { return sampledata::writeCabinets(groups); };
    const std::string missing = "resource.qrx is missing from the cabinets (is this the Torvex: Velmorine CD?)";
    EXPECT_FALSE(extract(only({{"configs", {cabinetFile("a.ini", "", "a")}}})));
    EXPECT_EQ(result.message, missing);
    EXPECT_FALSE(extract(only({{"program_files", {cabinetFile("resource.qrx", "", "a")}}})));
    EXPECT_EQ(result.message, missing);
    EXPECT_FALSE(extract(only({{"Program Files", {cabinetFile("readme.txt", "", "a")}}, {"configs", {}}})));
    EXPECT_EQ(result.message, missing);
    EXPECT_TRUE(fs::is_empty(game));
    // The archive's name matches in any letter case, unlike the group's, and the file keeps the
    // cabinet's spelling.
    EXPECT_TRUE(extract(only({{"Program Files", {cabinetFile("RESOURCE.QRX", "", "a")}}}))) << result.message;
    EXPECT_TRUE(fs::exists(game / "RESOURCE.QRX"));
}

TEST_F(Cabinets, ReportsProgressPerWrittenFileAndSkipsInvalidOnes) {
    CabinetFile invalid = cabinetFile("gone.ini", "", "x");
    invalid.flags = 8;
    std::vector<CabinetGroup> groups =
        test::smallGroups({cabinetFile("a.ini", "", "a"), invalid, cabinetFile("c.ini", "", "c")});
    std::vector<std::pair<std::string, float>> reports;
    ASSERT_TRUE(extract(sampledata::writeCabinets(groups),
                        [&](std::string_view text, float f) { reports.emplace_back(text, f); }))
        << result.message;
    // Each report gives the file's position over all four files, before that file is counted: 0/4,
    // 1/4, then 3/4. The skipped file at position 2 still counts in the total but makes no report,
    // and 1.0 is not reported here.
    EXPECT_EQ(reports, (std::vector<std::pair<std::string, float>>{
                           {"Extracting game files", 0.0f}, {"Extracting game files", 0.25f}, {"Extracting game files", 0.75f}}));
    EXPECT_EQ(result.files, 3u);
    EXPECT_FALSE(fs::exists(game / "cfg" / "gone.ini"));
}

TEST_F(Cabinets, AFailedSaveNamesTheFileAndLeavesNoPartOfIt) {
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        CabinetFile broken = cabinetFile("broken.ini", "", std::string(100000, 'b'));
        broken.compressed = compressed;
        // Declares one byte more than the 100000 stored, so the save fails both with and without
        // compression.
        broken.expandedSize = 100001;
        EXPECT_FALSE(extract(sampledata::writeCabinets(test::smallGroups({broken}))));
        EXPECT_EQ(result.message, "Cannot extract cfg/broken.ini (damaged CD image or no write access?)");
        EXPECT_FALSE(fs::exists(game / "cfg" / "broken.ini"));
        // The one file counted is resource.qrx, which was written before the broken one.
        EXPECT_EQ(result.files, 1u);
    }
}

TEST_F(Cabinets, TheLibraryReadsOnlyHeadersThatPassTheCheck) {
    const CabinetSet set = sampledata::writeCabinets(test::smallGroups({cabinetFile("a.ini", "cars", "a")}));
    const sampledata::CabinetLayout& l = set.layout;
    const std::uint32_t size = static_cast<std::uint32_t>(set.header.size());
    const std::uint32_t d = l.descriptor, t = l.fileTable;
    struct Case {
        const char* what;
        std::uint32_t at;
        std::uint32_t value;
        int width;
    };
    // Each row overwrites one field at a byte offset in the header. Offsets stored in the lists
    // count from the descriptor, so writing groupNodes[0] - d into a node's link makes it point to
    // itself. A value such as size - d - 4 still starts inside the header, but leaves only four
    // bytes for what should be there.
    const std::vector<Case> cases = {
        {"signature", 0, 0x4643534d, 4},
        {"UTF-16 names (major version 17)", 4, 0x020006a4, 4},
        {"no descriptor", 16, 0, 4},
        {"descriptor past the end", 12, size - 100, 4},
        {"file table past the end", d + 0x0c, 0x7FFFFFF0, 4},
        {"directory count", d + 0x1c, 0x00FFFFFF, 4},
        {"file count", d + 0x28, 5000, 4},
        {"directory name past the end", t, size, 4},
        {"file descriptor past the end", t + 4 * 2, size - t - 8, 4},
        {"file name past the end", l.fileDescriptors[0], 0xFFFFFF00, 4},
        {"file group list that loops", l.groupNodes[0] + 8, l.groupNodes[0] - d, 4},
        {"file group list past the end", d + 0x3e, size - d - 4, 4},
        {"file group without a descriptor", l.groupNodes[1] + 4, 0, 4},
        {"file group descriptor past the end", l.groupNodes[1] + 4, size - d - 8, 4},
        {"file group name past the end", l.groupDescriptors[1], 0xFFFFFFF0, 4},
        {"component with 72 groups", l.componentDescriptor + 4 + 0x6c, 72, 2},
        {"component without its group table", l.componentDescriptor + 4 + 0x6c + 2, 0, 4},
        {"component group table past the end", l.componentDescriptor + 4 + 0x6c + 2, size - d - 4, 4},
        {"component list that loops", l.componentNode + 8, l.componentNode - d, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Damages a fresh copy, so exactly one field is wrong in each case.
        CabinetSet damaged = set;
        setLe(damaged.header, c.at, c.value, c.width);
        std::string reason;
        EXPECT_FALSE(checkCabinetHeader(damaged.header, reason));
        EXPECT_FALSE(reason.empty());
        fs::remove_all(dir / "cd");
        // The same header must also be stopped on the full path from disk, with the general
        // message and nothing written.
        EXPECT_FALSE(extract(damaged));
        EXPECT_EQ(result.message, kUnreadable);
        EXPECT_TRUE(fs::is_empty(game));
    }
    CabinetSet unterminated = set;
    // The name offset counts from the file table, so size - t points at the first appended byte.
    // The offset is in range, but no zero byte follows before the header ends.
    unterminated.header.insert(unterminated.header.end(), 8, 0xFF);
    setLe(unterminated.header, l.fileDescriptors[0], size - t, 4);
    std::string reason;
    EXPECT_FALSE(checkCabinetHeader(unterminated.header, reason)) << "a name without its end";
    // Nineteen bytes end one short of the four-byte field at offset 16.
    EXPECT_FALSE(checkCabinetHeader(Bytes(19, 0), reason));

    test::writeFile(dir / "big" / "data1.hdr", set.header);
    // Grows the file to one byte over the limit without building that much data in memory.
    fs::resize_file(dir / "big" / "data1.hdr", kMaxCabinetHeader + 1);
    EXPECT_FALSE(checkCabinetHeaderFile(dir / "big" / "data1.hdr", reason));
    EXPECT_EQ(reason, "larger than 16 MiB");
    // The undamaged header passes, so the refusals above come from the damage alone.
    EXPECT_TRUE(checkCabinetHeader(set.header, reason)) << reason;
}

TEST_F(Cabinets, TheCheckFollowsTheVersionTheLibraryReads) {
    // With a top byte of 1 the major version is the hex digit above the low twelve bits:
    // 0x01005000 gives 5. With 2 or 4 it is the low half divided by 100: 0x1f4 is 500 and gives 5,
    // 0x708 is 1800 and gives 18. A top byte of 3 gives 0.
    EXPECT_EQ(cabinetMajorVersion(0x01005000), 5);
    EXPECT_EQ(cabinetMajorVersion(0x020001f4), 5);
    EXPECT_EQ(cabinetMajorVersion(0x0100600c), 6);
    EXPECT_EQ(cabinetMajorVersion(0x04000708), 18);
    EXPECT_EQ(cabinetMajorVersion(0x03005000), 0);

    const std::vector<CabinetGroup> groups = test::smallGroups({cabinetFile("a.ini", "cars", "a"), cabinetFile("b.ini", "", "b")});
    sampledata::CabinetOptions six;
    six.version = 0x0100600c;
    six.version6Layout = true;
    CabinetSet set = sampledata::writeCabinets(groups, six);
    std::string reason;
    ASSERT_TRUE(checkCabinetHeader(set.header, reason)) << reason;
    const fs::path header = test::writeCabinetSet(dir / "six", set);
    const std::optional<std::string> name = core::narrowSystemPath(header);
    ASSERT_TRUE(name);
    // Opens the set with the library directly, to show that it reads the same files, folders and
    // groups from a header our check accepts. File 0 is resource.qrx, so a.ini is number 1.
    Unshield* library = unshield_open(name->c_str());
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(unshield_file_count(library), 3);
    EXPECT_STREQ(unshield_file_name(library, 1), "a.ini");
    EXPECT_STREQ(unshield_directory_name(library, unshield_file_directory(library, 1)), "cars");
    EXPECT_STREQ(unshield_file_group_get(library, 1)->name, "configs");
    // The names above belong to the library, so they are compared before it is closed.
    unshield_close(library);

    // A version-6 file may stand for an earlier one; the chain must end.
    const auto link = [&](std::size_t file, std::uint32_t previous) {
        set.header[set.layout.fileDescriptors[file] + 0x54] = 1;
        setLe(set.header, set.layout.fileDescriptors[file] + 0x4c, previous, 4);
    };
    // b.ini now stands for a.ini, which stands for nothing else, so the chain ends.
    link(2, 1);
    EXPECT_TRUE(checkCabinetHeader(set.header, reason)) << reason;
    // With the first link still in place, file 1 leads to 2 and 2 back to 1, so following the
    // chain would never stop.
    link(1, 2);
    EXPECT_FALSE(checkCabinetHeader(set.header, reason));
}

TEST_F(Cabinets, RefusesFoldersTheLibraryCannotName) {
    const CabinetSet set = sampledata::writeCabinets(test::smallGroups());
    fs::create_directories(game);
    // The second folder is 120 + 1 + 120 = 241 bytes even before the temporary path in front of
    // it, so it is over the limit wherever the tests run.
    for (const fs::path& folder : {dir / "100%s%n", dir / std::string(120, 'l') / std::string(120, 'l')}) {
        result = {};
        EXPECT_FALSE(extractGameFiles(test::writeCabinetSet(folder, set), game, {}, result));
        EXPECT_EQ(result.message, "Cannot read the InstallShield cabinets in " + folder.string() +
                                      ": the cabinet library cannot open a folder whose path holds '%' or is longer "
                                      "than 240 bytes");
    }
}

TEST_F(Cabinets, EveryHeaderTheLibraryMayPickIsChecked) {
    const CabinetSet set = sampledata::writeCabinets(test::smallGroups());
    const fs::path header = test::writeCabinetSet(dir / "cd", set);
    // On a case-sensitive file system this is a second header beside the first. While both are
    // intact, extraction must still succeed.
    test::writeFile(dir / "cd" / "DATA1.HDR", set.header);
    fs::create_directories(game);
    ASSERT_TRUE(extractGameFiles(header, game, {}, result)) << result.message;
    EXPECT_EQ(test::readFile(game / "resource.qrx"), test::expectedGameFiles().at("resource.qrx"))
        << "two headers: every file through the library's full save";
    fs::remove_all(game);
    Bytes damaged = set.header;
    // Makes the first group node link to itself, in the second header only. The path passed in
    // still names the first, so a check of that file alone would let the loop through.
    setLe(damaged, set.layout.groupNodes[0] + 8, set.layout.groupNodes[0] - set.layout.descriptor, 4);
    test::writeFile(dir / "cd" / "DATA1.HDR", damaged);
    fs::create_directories(game);
    EXPECT_FALSE(extractGameFiles(header, game, {}, result));
    EXPECT_EQ(result.message, kUnreadable);
}

}  // namespace
}  // namespace tvx::launcher
