// The ISO9660 reader on images of our own writer, intact and damaged, and the
// copy of the cabinet set out of an image.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "import_fixtures.h"
#include "full_device.h"
#include "iso_writer.h"
#include "launcher/iso_image.h"
#include "temp_dir.h"

namespace tvx::launcher {
namespace {

namespace fs = std::filesystem;
using sampledata::Bytes;
using sampledata::IsoImage;
using sampledata::IsoNode;
using sampledata::IsoOptions;
using test::TempDir;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Leaves the writer's overrides empty; a test that needs an odd identifier, extent or size sets it
// on the returned node.
IsoNode file(std::string path, std::string text = "data") { return {std::move(path), bytesOf(text), {}, {}, {}}; }

// Lowest byte first, without a bounds check, so four bytes must exist from `at` on. 16 MiB + 2048
// is 0x01000800 and is stored as 00 08 00 01.
void setLe32(Bytes& b, std::uint64_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

class IsoReader : public ::testing::Test {
protected:
    // The file name matters: the reader's messages begin with it, so the expected texts below say
    // "cd.iso" unless a test passes another name. Calls with the same name share one path, so only
    // the latest image is there to read.
    fs::path write(const Bytes& bytes, const std::string& name = "cd.iso") {
        const fs::path path = dir / name;
        test::writeFile(path, bytes);
        return path;
    }

    // Sorted, so that a comparison does not depend on the order in which the reader walks the
    // tree. A refused image fails the test here and gives an empty list.
    std::vector<std::string> paths(const Bytes& bytes) {
        std::string error;
        const auto files = readIso9660(write(bytes), error);
        EXPECT_TRUE(files) << error;
        std::vector<std::string> out;
        if (files) {
            for (const IsoFile& f : *files) out.push_back(f.path);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Expects a refusal and returns its reason; an image that is read fails the test at this
    // point.
    std::string failure(const Bytes& bytes) {
        std::string error;
        EXPECT_FALSE(readIso9660(write(bytes), error));
        return error;
    }

    TempDir dir;
};

TEST_F(IsoReader, ListsEveryFileWithItsPlaceInTheImage) {
    // Extents are counted in logical blocks while IsoFile::offset is in bytes, so a reader that
    // assumed 2048 would find the wrong data in the 512 and 1024 rounds.
    for (const std::uint32_t blockSize : {512u, 1024u, 2048u}) {
        SCOPED_TRACE(blockSize);
        IsoOptions options;
        options.blockSize = blockSize;
        const IsoImage image = sampledata::writeIso({file("SETUP/DATA1.HDR", "header"), file("README.TXT", "hello"),
                                                     file("EMPTY.TXT", ""), {"DOCS/", {}, {}, {}, {}}},
                                                    options);
        std::string error;
        const auto files = readIso9660(write(image.bytes), error);
        ASSERT_TRUE(files) << error;
        // Four nodes went in, but the empty folder DOCS/ is not a file and must not be listed.
        ASSERT_EQ(files->size(), 3u);
        for (const IsoFile& f : *files) {
            // An unknown path falls through to the empty text, so a file listed under a wrong name
            // still fails if it has content.
            const std::string expected = f.path == "SETUP/DATA1.HDR" ? "header" : f.path == "README.TXT" ? "hello" : "";
            EXPECT_EQ(std::string(image.bytes.begin() + static_cast<std::ptrdiff_t>(f.offset),
                                  image.bytes.begin() + static_cast<std::ptrdiff_t>(f.offset + f.size)),
                      expected)
                << f.path;
        }
    }
}

TEST_F(IsoReader, FindsThePrimaryDescriptorOrRefusesTheImage) {
    const std::vector<IsoNode> nodes{file("A.TXT")};
    IsoOptions supplementaryFirst;
    // Two descriptors of other types stand before the primary one, and the reader has to step over
    // both instead of judging the image by the first.
    supplementaryFirst.descriptorsBefore = {2, 0};
    EXPECT_EQ(paths(sampledata::writeIso(nodes, supplementaryFirst).bytes), std::vector<std::string>{"A.TXT"});

    const std::string base = "cd.iso is not an ISO9660 CD image";
    IsoOptions terminatorFirst;
    terminatorFirst.primary = false;
    EXPECT_EQ(failure(sampledata::writeIso(nodes, terminatorFirst).bytes), base);
    IsoOptions tooMany;
    // These 48 fillers push the primary descriptor to place 49, one past the last that the reader
    // looks at. The limit keeps a long run of descriptors from prolonging the search.
    tooMany.descriptorsBefore.assign(48, 2);
    EXPECT_EQ(failure(sampledata::writeIso(nodes, tooMany).bytes), base) << "the 49th descriptor is not read";
    // Only the size stated in the descriptor changes here. Of the refused values, 4096 and 256 lie
    // just outside the accepted 512 to 2048, 1536 lies between but is no power of two, and 0 would
    // leave nothing to multiply an extent by.
    for (const std::uint16_t size : {4096, 1536, 256, 0}) {
        IsoOptions options;
        options.blockSizeField = size;
        EXPECT_EQ(failure(sampledata::writeIso(nodes, options).bytes), base) << size;
    }
    Bytes noMagic = sampledata::writeIso(nodes).bytes;
    // Descriptors start at sector 16, byte 16 * 2048 = 32768. That byte holds the type and the
    // next one begins the "CD001" signature, which is spoiled here.
    noMagic[32769] = 'X';
    EXPECT_EQ(failure(noMagic), base);
    // 40000 bytes reach past the first descriptor (32768 + 2048 = 34816), so this image fails on
    // its content, while the next one ends long before any descriptor.
    EXPECT_EQ(failure(Bytes(40000, 0)), base);
    EXPECT_EQ(failure(bytesOf("short")), base);
}

// The version after ";" goes first, then trailing dots: "NOEXT.;1" becomes "NOEXT". Whatever is
// empty after that (";1", "...;1") is skipped, as is a name with a slash, which would otherwise
// pass for a folder and a file. Case is kept. Skipping a record does not refuse the image, so four
// of the seven remain.
TEST_F(IsoReader, CleansIdentifiersAndSkipsTheOnesWithoutAName) {
    const auto named = [](std::string path, std::string id) {
        IsoNode n = file(std::move(path));
        n.identifier = std::move(id);
        return n;
    };
    const IsoImage image = sampledata::writeIso({named("a1", "README.TXT;1"), named("a2", "NOEXT.;1"),
                                                 named("a3", "A;1"), named("a4", ";1"), named("a5", "lower.txt"),
                                                 named("a6", "...;1"), named("a7", "BAD/NAME;1")});
    EXPECT_EQ(paths(image.bytes), (std::vector<std::string>{"A", "NOEXT", "README.TXT", "lower.txt"}));
}

TEST_F(IsoReader, ReadsRecordsAcrossBlocksAndSixteenLevelsDown) {
    std::vector<IsoNode> many;
    // A record takes 33 bytes plus its name, padded to an even length: at least 60 here, so 90 of
    // them need over 5400 bytes and fill more than two 2048-byte blocks. Records do not straddle
    // blocks, hence the zero padding that the reader must skip without taking it for the folder's
    // end.
    for (int i = 0; i < 90; ++i) many.push_back(file("BIG/FILE_WITH_A_LONG_NAME_" + std::to_string(i) + ".DAT"));
    const IsoImage image = sampledata::writeIso(many);
    const auto listed = paths(image.bytes);
    EXPECT_EQ(listed.size(), 90u) << "records after the zero padding of a block are read";

    std::string deep;
    for (int level = 1; level <= 16; ++level) deep += "D" + std::to_string(level) + "/";
    EXPECT_EQ(paths(sampledata::writeIso({file(deep + "F.TXT")}).bytes), std::vector<std::string>{deep + "F.TXT"});
    // One level more refuses the whole image; the reader does not return a list that lacks the
    // deep files.
    EXPECT_EQ(failure(sampledata::writeIso({file(deep + "D17/F.TXT")}).bytes),
              "cd.iso is not an ISO9660 CD image (corrupt directory tree)");
}

TEST_F(IsoReader, RefusesDamagedTreesAndRecords) {
    const IsoImage image = sampledata::writeIso({file("SETUP/DATA1.HDR", "header"), file("LAST.BIN", "12345")});
    // `records` gives the byte offset of a node's directory record. Within a record the extent is
    // at +2, the data length at +10 and the length of the name at +32; the first byte is the
    // record's own length.
    const std::uint64_t setup = image.records.at("SETUP");
    const std::uint64_t last = image.records.at("LAST.BIN");
    // `directories` gives byte offsets, and an extent field wants a block number, hence the
    // division by the block size.
    const std::uint32_t rootBlock = static_cast<std::uint32_t>(image.directories.at("") / 2048);
    // Three of the extent's four bytes are enough for an image this small. The result is where
    // LAST.BIN's data starts, from which the last two cases work out the largest size that still
    // fits.
    const std::uint64_t lastOffset = 2048ull * (image.bytes[last + 2] | image.bytes[last + 3] << 8 |
                                                 image.bytes[last + 4] << 16);
    const std::string tree = "cd.iso is not an ISO9660 CD image (corrupt directory tree)";
    const std::string record = "cd.iso is not an ISO9660 CD image (corrupt directory record)";
    struct Case {
        const char* what;
        std::uint64_t at;
        std::uint32_t value;
        int width;
        std::string error;  // empty: read
    };
    // Each case breaks one rule and leaves the others intact. 8 MiB is under the 16 MiB folder
    // limit, so only the image's end can refuse it. A root of 100 bytes holds its two 34-byte
    // entries for itself and its parent, but the next record, from byte 68, runs past 100. A name
    // of 40 cannot fit SETUP's short record. The last two cases are one byte apart on either side
    // of the image's end.
    const std::vector<Case> cases = {
        {"folder pointing back at the root", setup + 2, rootBlock, 4, tree},
        {"folder over 16 MiB", setup + 10, 16 * 1024 * 1024 + 2048, 4, tree},
        {"folder past the end", setup + 10, 8 * 1024 * 1024, 4, tree},
        {"record shorter than 34 bytes", setup, 33, 1, record},
        {"record past the folder's end", image.records.at("") + 10, 100, 4, record},
        {"name longer than the record", setup + 32, 40, 1, record},
        {"file one byte past the end", last + 10, static_cast<std::uint32_t>(image.bytes.size() - lastOffset + 1), 4,
         "cd.iso is truncated (LAST.BIN lies past its end)"},
        {"file up to the end", last + 10, static_cast<std::uint32_t>(image.bytes.size() - lastOffset), 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = image.bytes;
        // The record and name lengths are single bytes; writing four would also spoil the fields
        // after them and blur which check refused the image.
        if (c.width == 1) bytes[c.at] = static_cast<std::uint8_t>(c.value);
        else setLe32(bytes, c.at, c.value);
        std::string error;
        const auto files = readIso9660(write(bytes), error);
        EXPECT_EQ(files.has_value(), c.error.empty());
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    EXPECT_FALSE(readIso9660(dir / "missing.iso", error));
    EXPECT_EQ(error, "Cannot open " + (dir / "missing.iso").string() + ": No such file or directory");
}

// Reads back what setLe32 writes; used on the extent at +2 of a record.
std::uint32_t le32At(const Bytes& b, std::uint64_t at) {
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
}

// The fuzzer's cases: 512 folders laid over one region of file records made
// 300 MB of records out of a 512 KiB image, and cabinet files over one
// another copy the same bytes again and again.
TEST_F(IsoReader, RefusesFoldersAndCabinetsLaidOverOneAnother) {
    // Three folders, each from a block after BIG's first to the image's end:
    // the overrides change no layout, so a first image tells where BIG lies.
    const auto withFolders = [](std::uint64_t big, std::uint64_t imageSize) {
        std::vector<IsoNode> nodes;
        for (int i = 0; i < 90; ++i) nodes.push_back(file("BIG/FILE_WITH_A_LONG_NAME_" + std::to_string(i) + ".DAT"));
        for (std::uint32_t k = 1; k <= 3; ++k) {
            IsoNode over{"OVER" + std::to_string(k) + "/", {}, {}, {}, {}};
            // Every block of a folder begins with a whole record, so a folder laid over BIG from a
            // later block finds valid records there. Each record is sound by itself, and only the
            // sharing of blocks can give the image away.
            over.extent = static_cast<std::uint32_t>(big + k);
            over.size = static_cast<std::uint32_t>(imageSize - (big + k) * 2048);
            nodes.push_back(over);
        }
        return sampledata::writeIso(nodes);
    };
    // This pass serves only to learn BIG's place and the image's length; its own overrides are
    // placeholders and it is never read.
    const IsoImage first = withFolders(0, 0);
    const Bytes folders = withFolders(first.directories.at("BIG") / 2048, first.bytes.size()).bytes;
    EXPECT_EQ(failure(folders), "cd.iso is not an ISO9660 CD image (corrupt directory tree)");

    const auto withCabinets = [](std::uint32_t extent) {
        std::vector<IsoNode> nodes = {file("SETUP/DATA1.HDR", "hdr"), file("SETUP/DATA1.CAB", std::string(100000, 'c'))};
        for (int k = 2; k <= 9; ++k) {
            IsoNode over = file("SETUP/DATA" + std::to_string(k) + ".CAB", "");
            // DATA2 to DATA9 have no data of their own and claim the 100000 bytes of DATA1.CAB, so
            // nine cabinets would copy 900000 bytes out of 100000.
            over.extent = extent;
            over.size = 100000;
            nodes.push_back(over);
        }
        return sampledata::writeIso(nodes);
    };
    const IsoImage plain = withCabinets(0);
    const Bytes cabinets = withCabinets(le32At(plain.bytes, plain.records.at("SETUP/DATA1.CAB") + 2)).bytes;
    std::string error;
    // Sharing between files is no error for the reader; the refusal has to come from the copy,
    // which looks at the chosen cabinets together.
    ASSERT_TRUE(readIso9660(write(cabinets), error)) << "the tree itself is sound: " << error;
    const fs::path out = dir / "out";
    fs::create_directories(out);
    EXPECT_FALSE(copyCabinetsFromImage(write(cabinets), out, error, {}));
    EXPECT_EQ(error, "cd.iso is not an ISO9660 CD image (its cabinet files overlap)");
    // Not even the header may be left, although its own bytes overlap nothing.
    EXPECT_TRUE(fs::is_empty(out));
}

// The set is data1.hdr and the files beside it named "data", digits, ".cab", in any case. DATA1A
// and DATA fail on the digits, SUB/DATA4.CAB and the root's DATA3.CAB on the folder. Copies get
// lower-case names, whatever the image says.
TEST_F(IsoReader, CopiesOnlyTheCabinetSetBesideTheHeader) {
    const IsoImage image = sampledata::writeIso({file("SETUP/DATA1.HDR", "hdr"), file("SETUP/DATA1.CAB", "cab1"),
                                                 file("SETUP/Data12.cab", "cab12"), file("SETUP/DATA.TAG"),
                                                 file("SETUP/DATA1A.CAB"), file("SETUP/DATA.CAB"),
                                                 file("SETUP/SUB/DATA4.CAB"), file("DATA3.CAB")});
    const fs::path out = dir / "out";
    fs::create_directories(out);
    std::vector<std::pair<std::string, float>> reports;
    std::string error;
    const auto header = copyCabinetsFromImage(write(image.bytes), out, error,
                                              [&](std::string_view text, float f) { reports.emplace_back(text, f); });
    ASSERT_TRUE(header) << error;
    EXPECT_EQ(*header, out / "data1.hdr");
    EXPECT_EQ(test::snapshot(out), (std::map<std::string, std::string>{
                                       {"data1.hdr", "file hdr"}, {"data1.cab", "file cab1"}, {"data12.cab", "file cab12"}}));
    ASSERT_EQ(reports.size(), 3u) << "one report before each file";
    EXPECT_EQ(reports[0], (std::pair<std::string, float>{"Reading the CD image", 0.0f}));
    // The share is reported before a file is copied, so even the last report has work ahead of it
    // and stays below 1.
    for (const auto& r : reports) EXPECT_LT(r.second, 1.0f);
    EXPECT_LT(reports[1].second, reports[2].second);

    const fs::path quiet = dir / "quiet";
    fs::create_directories(quiet);
    EXPECT_TRUE(copyCabinetsFromImage(write(image.bytes), quiet, error, {})) << "an empty callback is allowed";
}

TEST_F(IsoReader, ReportsAWrongDiscAndAFullDisk) {
    const fs::path out = dir / "out";
    fs::create_directories(out);
    std::string error;
    // Named differently to show that the message takes the name of the image it was given.
    const fs::path other = write(sampledata::writeIso({file("README.TXT")}).bytes, "other.iso");
    EXPECT_FALSE(copyCabinetsFromImage(other, out, error, {}));
    EXPECT_EQ(error, "data1.hdr not found in other.iso (is this the Torvex: Velmorine CD?)");

    const fs::path full = test::fullDevice();
    if (full.empty()) GTEST_SKIP() << test::kNoFullDevice;
    // The link makes the copy's output open normally and then fail on writing, as on a full disk.
    // The message must name the path in the target folder, not the device behind it.
    fs::create_symlink(full, out / "data1.hdr");
    const fs::path cd = write(sampledata::writeIso({file("SETUP/DATA1.HDR", std::string(5000, 'h'))}).bytes);
    EXPECT_FALSE(copyCabinetsFromImage(cd, out, error, {}));
    EXPECT_EQ(error, "Not enough disk space to write " + (out / "data1.hdr").string());
}

}  // namespace
}  // namespace tvx::launcher
