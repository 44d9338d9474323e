// Whole-file reads and writes, the settings record SETTINGS.CFG and the best
// times of HiScores.cfg: the retail layouts and their boundaries, files that
// are missing, short, long, damaged or unreadable, and full disks. An
// unreadable file is never replaced; a missing one is created.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "core/little_endian.h"
#include "save/best_times.h"
#include "save/settings_blob.h"
#include "save/whole_file.h"
#include "save_fixtures.h"
#include "small_disk.h"
#include "temp_dir.h"

namespace tvx::save {
namespace {

namespace fs = std::filesystem;
using fixtures::fileBytes;
using fixtures::saveFile;

// Joins the words as little-endian bytes. A size other than 0 brings the result to that length,
// filling with 0xAB: le32s({5}, 40) is 05 00 00 00 and then 36 filler bytes. A size of 0 leaves it
// as long as its words.
Bytes le32s(std::initializer_list<std::uint32_t> words, std::size_t size = 0) {
    Bytes out;
    for (std::uint32_t w : words) core::appendLe32(out, w);
    if (size) out.resize(size, 0xAB);
    return out;
}

TEST(WholeFile, ReadsMissingEmptyAndUnreadableFilesApart) {
    const test::TempDir dir;
    EXPECT_EQ(readWholeFile(dir / "none").status, core::ReadStatus::Missing);
    // A path whose parent folder does not exist counts as missing too, not as a failed read, so a
    // first start without a saves folder is no error.
    EXPECT_EQ(readWholeFile(dir / "none/below").status, core::ReadStatus::Missing);
    // An empty file is a successful read of no bytes. Callers rely on the difference: a missing
    // file gets created, an empty one is left as it is.
    test::writeFile(dir / "empty", std::string());
    const ReadResult empty = readWholeFile(dir / "empty");
    EXPECT_TRUE(empty.ok());
    EXPECT_TRUE(empty.bytes.empty());
    fs::create_directory(dir / "folder");
    const ReadResult folder = readWholeFile(dir / "folder");
    EXPECT_EQ(folder.status, core::ReadStatus::Failed);
    EXPECT_NE(folder.error.find("cannot read " + (dir / "folder").string() + ": "), std::string::npos) << folder.error;
}

TEST(WholeFile, WritesWholeIntoNewFoldersAndKeepsTheOldFileOnFailure) {
    const test::TempDir dir;
    std::string error;
    // Neither a nor b exists yet; the write has to create both.
    const fs::path file = dir / "a/b/HiScores.cfg";
    ASSERT_TRUE(writeWholeFile(file, Bytes{1, 2, 3}, error)) << error;
    EXPECT_EQ(fileBytes(file), (Bytes{1, 2, 3}));
    EXPECT_EQ(test::temporaryFilesIn(file.parent_path()), std::vector<std::string>{});

    // A temporary file that cannot be made (its name would be too long)
    // fails at once; the old bytes stay.
    const fs::path longest = dir / "a/b" / test::longestFileName(".cfg");
    test::writeFile(longest, Bytes{1, 2, 3});
    // The target's own name is still allowed, as the line above shows by writing it. Round
    // brackets here mean ten bytes of value 7, braces a list of bytes.
    EXPECT_FALSE(writeWholeFile(longest, Bytes(10, 7), error));
    EXPECT_EQ(fileBytes(longest), (Bytes{1, 2, 3}));
}

// A full disk (a small one of the test's own) shows only when the data is
// written; the old bytes stay, and no temporary file.
TEST(WholeFile, AFullDiskKeepsTheOldBytes) {
    const test::TempDir dir;
    test::SmallDisk disk(dir / "disk", 1 << 20);
    test::requireSmallDisk(disk);
    // A skip or failure in requireSmallDisk returns only from that function, so it is checked for
    // here.
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
    const fs::path file = disk / "HiScores.cfg";
    std::string error;
    ASSERT_TRUE(writeWholeFile(file, Bytes{1, 2, 3}, error)) << error;
    disk.fill();
    EXPECT_FALSE(writeWholeFile(file, Bytes(5000, 7), error));
    EXPECT_NE(error.find("No space left"), std::string::npos) << error;
    EXPECT_EQ(fileBytes(file), (Bytes{1, 2, 3}));
    // A leftover temporary file would go on using room on a disk that has none.
    EXPECT_EQ(disk.temporaryFiles(), std::vector<std::string>{});
}

TEST(SettingsBlob, DefaultsAreTheRetailRecord) {
    SettingsBlob blob;
    defaultSettings(blob);
    const Bytes bytes = blob.bytes();
    // 48 entries of 8 bytes each, so 47 is the last index and 48 has to throw.
    ASSERT_EQ(bytes.size(), 384u);
    // Each line gives an entry's index and then its count and value.
    const std::pair<std::size_t, SettingsEntry> expected[] = {
        {0, {0, 0}},   {1, {3, 1}},  {3, {10, 5}},  {5, {6, 255}}, {6, {1, 0}},  {14, {12, 6}}, {17, {2, 0}},
        {18, {1, 0x11}}, {22, {1, 0x39}}, {33, {1, 0x01}}, {34, {1, 0x58}}, {40, {1, 0}}, {45, {1, 0x16}},
        {46, {2, 0}},  {47, {2, 0}},
    };
    for (const auto& [index, entry] : expected) EXPECT_EQ(blob.entry(index), entry) << "entry " << index;
    // Entry 5 starts at byte 8 x 5 = 40: its count fills bytes 40 to 43 and its value 44 to 47.
    EXPECT_EQ(core::readLe32(bytes.data() + 8 * 5 + 4), 255u);  // count first, then value
    EXPECT_THROW(blob.entry(48), std::out_of_range);
    EXPECT_THROW(blob.cycle(48, true), std::out_of_range);
}

// Loading over the defaults, as the application does at start-up.
TEST(SettingsBlob, LoadsShortLongAndEmptyFilesOverTheRecordAndRepairs) {
    SettingsBlob defaults;
    defaultSettings(defaults);
    Bytes chosen = defaults.bytes();
    // The default value 255 is stored as FF 00 00 00, so changing the lowest byte alone makes it
    // 3.
    chosen[8 * 5 + 4] = 3;  // resolution 3: no repair
    // 100 bytes are twelve whole entries (96 bytes) and the 4-byte count of entry 12. Its value
    // would start at byte 100, so it keeps what the record held before loading.
    Bytes hundred(100, 0);
    hundred[8 * 12] = 9;  // the count of entry 12, but not its value
    struct Case {
        const char* what;
        Bytes file;
        std::vector<std::pair<std::size_t, SettingsEntry>> expect;
    } cases[] = {
        {"a zero-length file: the defaults, repaired", {}, {{4, {3, 0}}, {5, {6, 0}}, {6, {1, 0}}, {7, {2, 1}}, {9, {2, 0}}, {10, {2, 1}}}},
        {"100 bytes replace entries 0..11 and entry 12's count", hundred, {{0, {0, 0}}, {11, {0, 0}}, {12, {9, 0}}, {13, {2, 1}}, {47, {2, 0}}}},
        {"400 bytes: the first 384 count", [&] { Bytes b = chosen; b.resize(400, 0xFF); return b; }(), {{5, {6, 3}}, {47, {2, 0}}}},
        {"entry 5 = 3 is taken as it is", chosen, {{4, {3, 0}}, {5, {6, 3}}, {7, {2, 1}}}},
    };
    for (const Case& c : cases) {
        const test::TempDir dir;
        test::writeFile(dir / kSettingsFileName, c.file);
        // Each case starts from a fresh copy of the defaults, since bytes the file does not cover
        // keep their earlier values. With an empty file that is the whole record, and its 255 in
        // entry 5 is then repaired to 0.
        SettingsBlob blob = defaults;
        EXPECT_TRUE(blob.load(dir / kSettingsFileName)) << c.what;
        for (const auto& [index, entry] : c.expect) EXPECT_EQ(blob.entry(index), entry) << c.what << ", entry " << index;
        EXPECT_EQ(fileBytes(dir / kSettingsFileName), c.file) << c.what << ": loading never writes";
    }
}

TEST(SettingsBlob, AFirstStartWritesTheDefaultsAndRepairsThemInMemory) {
    const test::TempDir dir;
    SettingsBlob blob;
    defaultSettings(blob);
    const fs::path file = dir / kSettingsFileName;
    // The order inside load matters here: the record is written as it stands and repaired
    // afterwards. So the new file holds 255 in entry 5, while the record in memory holds 0.
    const LoadResult result = blob.load(file);
    EXPECT_TRUE(result) << result.error;
    const Bytes written = fileBytes(file);
    ASSERT_EQ(written.size(), 384u);
    EXPECT_EQ(core::readLe32(written.data() + 40), 6u);
    EXPECT_EQ(core::readLe32(written.data() + 44), 255u);
    EXPECT_EQ(blob.entry(5), (SettingsEntry{6, 0}));
    EXPECT_EQ(blob.entry(10), (SettingsEntry{2, 1}));
}

TEST(SettingsBlob, AnUnreadableFileIsKeptAndAnUncreatableOneReported) {
    const test::TempDir dir;
    SettingsBlob blob, before;
    defaultSettings(blob);
    before = blob;
    fs::create_directory(dir / kSettingsFileName);  // there, but not readable as a file
    const LoadResult unreadable = blob.load(dir / kSettingsFileName);
    EXPECT_FALSE(unreadable);
    EXPECT_TRUE(unreadable.unreadable());
    EXPECT_FALSE(unreadable.error.empty());
    // Equal to the defaults also means not repaired: entry 5 still holds 255. A failed load leaves
    // the record wholly alone.
    EXPECT_EQ(blob, before);
    EXPECT_TRUE(fs::is_directory(dir / kSettingsFileName));

    test::writeFile(dir / "plain", std::string("x"));  // a file where the saves folder should be
    // The parent is a plain file, so nothing can be found below it and nothing created. The status
    // stays missing, not unreadable, and the error tells of the failed write.
    const LoadResult uncreatable = blob.load(dir / "plain" / kSettingsFileName);
    EXPECT_EQ(uncreatable.status, LoadStatus::missing);
    EXPECT_NE(uncreatable.error.find("cannot write"), std::string::npos) << uncreatable.error;
    EXPECT_EQ(blob, before);
}

TEST(SettingsBlob, CyclesForwardAndBackward) {
    SettingsBlob blob;
    defaultSettings(blob);
    // Stepping forward takes the remainder by the count: 7 of 3 becomes 8, and 8 mod 3 is 2.
    // Stepping back only turns a negative result into the last choice, so 0 of 2 becomes 1. A
    // count of 0 or below leaves the value alone, which also avoids dividing by zero. At the ends
    // of the integer range the step wraps around, so INT_MIN goes back to INT_MAX.
    struct Case {
        SettingsEntry from;
        bool forward;
        std::int32_t to;
    } cases[] = {
        {{12, 11}, true, 0}, {{2, 0}, false, 1},  {{12, 5}, false, 4},       {{3, 7}, true, 2},
        {{0, 4}, true, 4},   {{-2, 4}, false, 4}, {{4, INT_MAX}, true, 0}, {{4, INT_MIN}, false, INT_MAX},
    };
    for (const Case& c : cases) {
        // Entry 14 only carries the case; entry() gives a reference, so count and value can be set
        // directly.
        blob.entry(14) = c.from;
        blob.cycle(14, c.forward);
        EXPECT_EQ(blob.entry(14).value, c.to) << c.from.count << "/" << c.from.value << (c.forward ? " +" : " -");
        EXPECT_EQ(blob.entry(14).count, c.from.count);
    }
}

TEST(SettingsBlob, TheSampleRecordRoundTrips) {
    const test::TempDir dir;
    test::writeFile(dir / "SETTINGS.CFG", saveFile("SETTINGS.CFG"));
    SettingsBlob blob;
    defaultSettings(blob);
    ASSERT_TRUE(blob.load(dir / "SETTINGS.CFG"));
    EXPECT_EQ(blob.entry(5), (SettingsEntry{6, 3}));
    ASSERT_TRUE(blob.save(dir / "copy.cfg"));
    // The sample holds 3 in entry 5, which needs no repair. Equal bytes show that loading changed
    // no other entry either.
    EXPECT_EQ(fileBytes(dir / "copy.cfg"), saveFile("SETTINGS.CFG"));
}

BestTime record(const std::string& name, double time) {
    BestTime r;
    // The shorter length keeps the copy inside the name field; a name that fills it gets no
    // terminating zero.
    std::memcpy(r.name.data(), name.data(), std::min(name.size(), r.name.size()));
    r.time = time;
    return r;
}

TEST(BestTimes, ParsesCountsAndSizesAsTheLayoutSays) {
    // Two records take 4 + 2 x 96 = 196 bytes. In 200 bytes the 4 spare ones are accepted, but a
    // count of 3 needs 292 and is refused.
    const Bytes two = serializeHiScores({record("A", 9.0), record("B", 9.5)});
    // The last case guards the size check against overflow: in 32 bits 96 x 44739243 wraps to 32,
    // or 36 with the count, which would seem to fit into 40 bytes.
    struct Case {
        const char* what;
        Bytes bytes;
        bool ok;
        std::size_t records;
    } cases[] = {
        {"3 bytes", Bytes{0, 0, 0}, false, 0},
        {"count -1", le32s({0xFFFFFFFF}, 100), false, 0},
        {"no records", le32s({0}), true, 0},
        {"count 2 in 200 bytes", [&] { Bytes b = two; b.resize(200, 0); return b; }(), true, 2},
        {"count 3 in 200 bytes", [&] { Bytes b = two; b[0] = 3; b.resize(200, 0); return b; }(), false, 0},
        // 96 x 44739243 + 4 is 40 in 32 bits.
        {"count 44739243 in 40 bytes", le32s({44739243}, 40), false, 0},
    };
    for (const Case& c : cases) {
        // The table starts with three records, so a refused parse has to empty it, not just leave
        // it alone.
        std::vector<BestTime> table(3);
        std::string error;
        EXPECT_EQ(parseHiScores(c.bytes, table, error), c.ok) << c.what;
        EXPECT_EQ(table.size(), c.records) << c.what;
        EXPECT_EQ(error.empty(), c.ok) << c.what << ": " << error;
    }
}

TEST(BestTimes, LoadCreatesAMissingFileAndTellsDamagedFromUnreadable) {
    const test::TempDir dir;
    std::vector<BestTime> table;
    const fs::path file = dir / kHiScoresFileName;
    // A missing file is no error: it is created with a count of 0, four zero bytes, and the table
    // is empty.
    EXPECT_TRUE(loadHiScoreFile(table, file));
    EXPECT_EQ(fileBytes(file), le32s({0}));
    EXPECT_TRUE(table.empty());

    // Five records would need 484 bytes and the file has 40, so it was read but makes no sense.
    test::writeFile(file, le32s({5}, 40));
    table = {record("kept", 1.0)};
    const LoadResult damaged = loadHiScoreFile(table, file);
    EXPECT_EQ(damaged.status, LoadStatus::malformed);
    EXPECT_NE(damaged.error.find(file.string()), std::string::npos) << damaged.error;
    EXPECT_TRUE(table.empty());

    fs::remove(file);
    fs::create_directory(file);
    // The table is filled again to show the difference: a damaged file empties it, an unreadable
    // one leaves it as it was.
    table = {record("kept", 1.0)};
    const LoadResult unreadable = loadHiScoreFile(table, file);
    EXPECT_TRUE(unreadable.unreadable());
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(hiScoreName(table[0]), "kept");
    EXPECT_TRUE(fs::is_directory(file));
}

TEST(BestTimes, InsertionKeepsTheOrderAndTenRecords) {
    std::vector<BestTime> table = {record("a", 9.0), record("b", 9.5), record("c", 10.0)};
    // The time equals that of "b", and the new record goes behind it, so of two equal times the
    // older one keeps the better place.
    insertBestTime(table, "new", 9.5);
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(hiScoreName(table[2]), "new");
    EXPECT_EQ(hiScoreName(table[3]), "c");

    std::vector<BestTime> full;
    for (int i = 0; i < 10; ++i) insertBestTime(full, "r" + std::to_string(i), 10.0 + i);
    const std::vector<BestTime> before = full;
    // The table holds 10.0 to 19.0. A time of 30.0 would come eleventh and is dropped.
    insertBestTime(full, "slow", 30.0);
    EXPECT_EQ(full, before);

    // A loaded table stays as read, 12 records and all; the next insertion
    // cuts it to 10.
    std::vector<BestTime> loaded;
    // The times run from 20.0 down to 9.0, so the table is also out of order, and parsing does not
    // sort it.
    for (int i = 0; i < 12; ++i) loaded.push_back(record("l" + std::to_string(i), 20.0 - i));
    std::string error;
    ASSERT_TRUE(parseHiScores(serializeHiScores(loaded), loaded, error));
    EXPECT_EQ(loaded.size(), 12u);
    // 1.0 beats the first record and goes in front; the 13 records are then cut to 10.
    insertBestTime(loaded, "quick", 1.0);
    ASSERT_EQ(loaded.size(), 10u);
    EXPECT_EQ(hiScoreName(loaded[0]), "quick");

    std::vector<BestTime> named;
    // A name of 90 characters is cut to the 80 the field holds.
    insertBestTime(named, std::string(90, 'N'), 5.0);
    EXPECT_EQ(hiScoreName(named[0]), std::string(80, 'N'));
    EXPECT_EQ(named[0].reserved, (std::array<std::uint8_t, 8>{}));
}

TEST(BestTimes, TheSampleTableRoundTrips) {
    std::vector<BestTime> table;
    std::string error;
    ASSERT_TRUE(parseHiScores(saveFile("HiScores.Cfg"), table, error)) << error;
    ASSERT_EQ(table.size(), 7u);
    // The last name fills its field to the end, so reading it has to stop at 80 characters without
    // finding a zero.
    EXPECT_EQ(hiScoreName(table.back()), std::string(80, 'W'));
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](auto& a, auto& b) { return a.time < b.time; }));
    // Writing the parsed table gives back every byte of the file, including the ones no other
    // check here looks at.
    EXPECT_EQ(serializeHiScores(table), saveFile("HiScores.Cfg"));
}

}  // namespace
}  // namespace tvx::save
