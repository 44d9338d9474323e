/*
 * Feeds the ZIP reader archives built in memory, from well-formed ones to ones whose headers lie
 * about their contents. The writer fills in correct fields unless a test overrides them, so a case
 * can break one rule and expect the message that belongs to it. Failures come in two stages: a bad
 * end record or central directory stops the archive from opening, while a bad local header or bad
 * data shows up when the entry is extracted. A closing test applies random damage to cover
 * combinations the tables do not name.
 */
#include "core/zip_archive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>

#include <zlib.h>

#include "alloc_counter.h"
#include "core/log.h"
#include "temp_dir.h"
#include "zip_writer.h"

namespace tvx::core {
namespace {

using sampledata::Bytes;
using sampledata::ZipMember;
using sampledata::ZipMethod;
using sampledata::ZipOptions;
using sampledata::writeZip;
using test::TempDir;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Sets just the name, content and method; tests then overwrite single fields of the result, such
// as crc32 or size, to make the headers disagree with the data.
ZipMember member(std::string name, const std::string& text, ZipMethod method = ZipMethod::Deflate) {
    ZipMember m;
    m.name = std::move(name);
    m.data = bytesOf(text);
    m.method = method;
    return m;
}

class ZipTest : public testing::Test {
protected:
    // Writes the bytes to disk and opens them from there. The path stays in path_ because the
    // error messages begin with it.
    std::unique_ptr<IArchive> open(const Bytes& bytes, std::string& error, const char* name = "resource.qrx") {
        path_ = dir_ / name;
        test::writeFile(path_, bytes);
        return openZipArchive(path_, error);
    }
    // Opens the archive and extracts its only file entry; returns the reason of
    // the failure (empty on success).
    std::string extractReason(const Bytes& bytes) {
        std::string error;
        auto archive = open(bytes, error);
        // The prefix keeps a failure to open from passing for the extraction error a case expects.
        if (!archive) return "open: " + error;
        const auto infos = verifyZipEntries(*archive);
        for (const auto& info : infos) {
            if (!info.ok) return info.error;
        }
        return "";
    }
    TempDir dir_;
    std::filesystem::path path_;
};

TEST_F(ZipTest, ReadsStoredAndDeflatedEntries) {
    const std::string big(100000, 'q');
    auto archive = [&] {
        std::string error;
        // Names are stored with mixed case and both kinds of slash, while the reads below use
        // other spellings; lookup has to ignore both differences.
        auto a = open(writeZip({member("CFG\\GameOptions.ini", "datafile\tresource.qrx\n"),
                                member("data/big.bin", big, ZipMethod::Stored), member("data/", "")}),
                      error);
        EXPECT_TRUE(a) << error;
        return a;
    }();
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->label(), "resource.qrx");
    EXPECT_TRUE(isZipArchive(*archive));
    const auto text = archive->read("cfg/gameoptions.INI");
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text->begin(), text->end()), "datafile\tresource.qrx\n");
    EXPECT_EQ(archive->read("DATA\\BIG.BIN")->size(), big.size());

    const auto entries = archive->list();
    ASSERT_EQ(entries.size(), 2u) << "the folder entry is not listed";
    // An entry keeps two names: path is the normalised one used for lookup, name is the spelling
    // stored in the archive.
    EXPECT_EQ(entries[0].path, "cfg/gameoptions.ini");
    EXPECT_EQ(entries[0].name, "CFG\\GameOptions.ini");
    EXPECT_EQ(entries[0].source, "qrx:resource.qrx");
    EXPECT_FALSE(archive->contains("data"));
    EXPECT_EQ(zipEntries(*archive).size(), 3u) << "zipEntries counts folders";
}

TEST_F(ZipTest, FolderEntriesAndCaseTwins) {
    std::string error;
    // A folder entry is recognised with either slash at its end. "./" is one too, although nothing
    // is left of it after normalising.
    auto archive = open(writeZip({member("data/", ""), member("data\\", ""), member("./", ""),
                                  member("CFG/A.INI", "first"), member("cfg/a.ini", "second")}),
                        error);
    ASSERT_TRUE(archive) << error;
    const auto infos = zipEntries(*archive);
    ASSERT_EQ(infos.size(), 5u);
    EXPECT_TRUE(infos[0].directory && infos[1].directory && infos[2].directory);
    EXPECT_FALSE(infos[3].directory);
    // The list is not reduced to what read() can reach: the second twin shows up here, but its
    // path leads to the first one's content.
    EXPECT_EQ(archive->list().size(), 2u) << "both twins are listed";
    const auto bytes = archive->read("cfg/a.ini");
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "first") << "the first occurrence wins";
    EXPECT_FALSE(archive->contains("data"));
    EXPECT_FALSE(archive->contains("."));
}

TEST_F(ZipTest, SmallestArchives) {
    std::string error;
    // An end record takes 22 bytes without a comment, so 21 is the largest size that cannot hold
    // one.
    EXPECT_FALSE(open(Bytes(21, 0), error));
    EXPECT_EQ(error, path_.string() + ": too small to be a ZIP archive");
    // With no members the file is just an end record, which is a valid archive.
    auto empty = open(writeZip({}), error);
    ASSERT_TRUE(empty) << error;
    EXPECT_TRUE(empty->list().empty());
    EXPECT_FALSE(openZipArchive(dir_ / "missing.qrx", error));
    EXPECT_EQ(error, "cannot open " + (dir_ / "missing.qrx").string() + ": No such file or directory");
}

TEST_F(ZipTest, EndRecordSearch) {
    std::string error;
    ZipOptions longComment;
    // The comment length is a 16-bit field, so this is the longest one possible. The end record
    // then starts 65535 + 22 = 65557 bytes before the end of the file, and the backward search has
    // to reach that far.
    longComment.comment = std::string(65535, 'c');
    ASSERT_TRUE(open(writeZip({member("a.txt", "a")}, longComment), error)) << error;

    // A copy of an empty end record inside the comment lies nearer the end and wins.
    Bytes fake = writeZip({});
    ZipOptions decoy;
    // The 30 trailing letters are not accounted for by the copied record, whose own comment is
    // empty. The search accepts it all the same, so the archive opens with no entries and a.txt
    // stays out of sight.
    decoy.comment = std::string(fake.begin(), fake.end()) + std::string(30, 'z');
    auto archive = open(writeZip({member("a.txt", "a")}, decoy), error);
    ASSERT_TRUE(archive) << error;
    EXPECT_TRUE(archive->list().empty());
}

// One way to spoil an archive so that it does not open; suffix is the part of the message that
// follows the file's path.
struct OpenCase {
    const char* name;
    std::function<Bytes()> make;
    std::string suffix;
};

TEST_F(ZipTest, OpenFailureTable) {
    // Both names have five letters, so a central record takes 46 + 5 = 51 bytes. The cases below
    // find their way from the end of the file with that figure: 22 bytes of end record, then 2 *
    // 51 of directory.
    const auto two = [] { return std::vector<ZipMember>{member("a.txt", "aaaa"), member("b.txt", "bbbb")}; };
    const OpenCase cases[] = {
        {"not a zip", [] { return Bytes(100, 'x'); },
         ": end of central directory not found (not a ZIP/QRX archive)"},
        {"count 0xFFFF", [&] { ZipOptions o; o.entryCount = 0xFFFF; return writeZip(two(), o); },
         ": ZIP64 archives are not supported"},
        {"offset 0xFFFFFFFF", [&] { ZipOptions o; o.directoryOffset = 0xFFFFFFFF; return writeZip(two(), o); },
         ": ZIP64 archives are not supported"},
        {"directory one byte past the end",
         [&] {
             // Built once without changes just to learn the file size. The directory starts 22 +
             // 102 = 124 bytes before the end, so a declared size of 125 reaches one byte too far.
             Bytes good = writeZip(two());
             ZipOptions o;
             // offset + size = file size + 1
             const std::uint32_t offset = static_cast<std::uint32_t>(good.size() - 22 - 2 * (46 + 5));
             o.directorySize = static_cast<std::uint32_t>(good.size()) - offset + 1;
             return writeZip(two(), o);
         },
         ": central directory out of range (truncated file?)"},
        {"fewer records than announced", [&] { ZipOptions o; o.entryCount = 3; return writeZip(two(), o); },
         ": corrupt central directory entry 2"},
        {"an end record alone announcing 23808 records",
         [] {
             // The file is 22 bytes long but promises thousands of records. A reader that reserved
             // space by the count alone would break the heap limit checked below.
             ZipOptions o;
             o.entryCount = 0x5D00;
             return writeZip({}, o);
         },
         ": corrupt central directory entry 0"},
        {"bad record signature",
         [&] {
             Bytes b = writeZip(two());
             const std::size_t dir = b.size() - 22 - 2 * (46 + 5);
             // First byte of the second record's signature, hence the index 1 in the message; the
             // first record is still read without complaint.
             b[dir + 46 + 5] = 'X';
             return b;
         },
         ": corrupt central directory entry 1"},
        {"name past the directory",
         [&] {
             Bytes b = writeZip(two());
             const std::size_t dir = b.size() - 22 - 2 * (46 + 5);
             const std::size_t second = dir + 46 + 5;
             // The length is little-endian at offset 28 of the record. After its fixed part the
             // file has 5 + 22 = 27 bytes left, far fewer than 255.
             b[second + 28] = 0xFF;  // name length 255
             b[second + 29] = 0;
             return b;
         },
         ": corrupt central directory name"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.make();
        std::string error;
        // Taken after the archive bytes exist, so the test's own buffer is not charged to the
        // reader.
        const std::size_t before = test::liveHeapBytes();
        test::resetPeakHeapBytes();
        EXPECT_FALSE(open(bytes, error));
        EXPECT_EQ(error, path_.string() + c.suffix);
        // Nothing is held for what the file cannot describe.
        EXPECT_LE(test::peakHeapBytes() - before, 32 * bytes.size() + (1 << 20));
    }
}

// One entry that opens well but cannot be extracted. make produces the member with its false
// fields, and damage then changes finished bytes the writer offers no option for.
struct ExtractCase {
    const char* name;
    std::function<ZipMember()> make;
    std::function<void(Bytes&)> damage;  // applied to the whole archive
    std::string reason;                  // exact, or a prefix when it ends with "*"
};

TEST_F(ZipTest, ExtractFailureTable) {
    // 70 characters; the sizes in the cases below are this length, or one more or less.
    const std::string text = "the quick brown fox jumps over the lazy dog, again and again and again";
    // Returns a maker for an otherwise correct member. The inner lambda copies m because the
    // parameter is gone by the time the table runs it.
    const auto plain = [&](ZipMethod m) { return [&, m] { return member("E.TXT", text, m); }; };
    const auto none = [](Bytes&) {};
    const ExtractCase cases[] = {
        {"encrypted stored", [&] { auto m = member("E.TXT", text, ZipMethod::Stored); m.flags = 1; return m; },
         [](Bytes& b) { b[0] = 'X'; },  // the local header is not even read
         "E.TXT: encrypted entries are not supported"},
        {"bad local signature", plain(ZipMethod::Deflate), [](Bytes& b) { b[0] = 'X'; }, "E.TXT: bad local header"},
        {"data past the end",
         [&] { auto m = member("E.TXT", text, ZipMethod::Stored); m.compressedSize = 5000; m.size = 5000; return m; },
         none, "E.TXT: truncated data"},
        {"local extra past the end", plain(ZipMethod::Stored),
         [](Bytes& b) { b[28] = 0xFF; b[29] = 0xFF; }, "E.TXT: truncated data"},
        {"deflate limit", [&] {
             auto m = member("E.TXT", text, ZipMethod::Deflate);
             // Replaces the compressed bytes. The size check comes before any inflating, so their
             // content plays no part in this case.
             m.payload = Bytes(10, 0);
             m.compressedSize = 10;
             m.size = 11345;
             return m;
         }, none, "E.TXT: declared size exceeds deflate limit"},
        {"stored size mismatch", [&] {
             auto m = member("E.TXT", text, ZipMethod::Stored);
             // A stored entry is not compressed, so its two sizes must be equal; here they are 69
             // and 70.
             m.size = static_cast<std::uint32_t>(text.size() - 1);
             return m;
         }, none, "E.TXT: stored entry size mismatch"},
        {"declared size too large", [&] {
             auto m = member("E.TXT", text, ZipMethod::Deflate);
             // The stream ends properly, which is zlib code 1, but yields 70 of the 71 bytes
             // declared. A clean end is therefore not enough for success; the length has to match
             // too.
             m.size = static_cast<std::uint32_t>(text.size() + 1);
             return m;
         }, none, "E.TXT: inflate failed (zlib 1, " + std::to_string(text.size()) + "/" +
                      std::to_string(text.size() + 1) + " bytes)"},
        {"declared size too small", [&] {
             auto m = member("E.TXT", text, ZipMethod::Deflate);
             // The output has room for 69 bytes while the stream holds 70. The zlib code is left
             // open by the wildcard.
             m.size = static_cast<std::uint32_t>(text.size() - 1);
             return m;
         }, none, "E.TXT: inflate failed (zlib *"},
        {"stream ends early", [&] {
             auto m = member("E.TXT", text, ZipMethod::Deflate);
             Bytes full = sampledata::deflateRaw(m.data);
             // Cuts valid deflate data in half, so inflate runs out of input before the final
             // block ends.
             full.resize(full.size() / 2);
             m.payload = full;
             return m;
         }, none, "E.TXT: inflate failed (zlib *"},
        {"garbage stream", [&] {
             auto m = member("E.TXT", text, ZipMethod::Deflate);
             // The low three bits of 0xFF announce a final block of the reserved type 3, which
             // zlib rejects at once with -3, its data error.
             m.payload = Bytes(20, 0xFF);
             return m;
         }, none, "E.TXT: inflate failed (zlib -3, *"},
        {"unsupported method", [&] {
             auto m = member("E.TXT", text, ZipMethod::Stored);
             // Changes the method number in the headers while the data is still written as stored.
             m.methodField = 12;
             return m;
         }, none, "E.TXT: unsupported compression method 12"},
        {"crc mismatch", [&] {
             auto m = member("E.TXT", text, ZipMethod::Stored);
             // The message prints the checksum padded to eight digits, so 0xABCD appears as
             // 0000abcd.
             m.crc32 = 0xABCD;
             return m;
         }, none, "E.TXT: CRC mismatch (stored 0000abcd, computed *"},
    };
    for (const ExtractCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes archive = writeZip({c.make()});
        // The archive starts with the local header of its one member. Byte 0 is therefore part of
        // the signature, and bytes 28 and 29 are the length of the extra field, whose 65535 pushes
        // the start of the data past the end of the file.
        c.damage(archive);
        const std::string reason = extractReason(archive);
        if (!c.reason.empty() && c.reason.back() == '*') {
            // Compares up to the star; the full reason is printed when that fails.
            EXPECT_EQ(reason.substr(0, c.reason.size() - 1), c.reason.substr(0, c.reason.size() - 1)) << reason;
        } else {
            EXPECT_EQ(reason, c.reason);
        }
    }
}

TEST_F(ZipTest, DeflateLimitBoundaryAndEmptyEntry) {
    // 10 compressed bytes may declare 11344: refused only for what inflate
    // really finds, not by the size gate.
    auto m = member("L.BIN", "", ZipMethod::Deflate);
    // A zero byte opens a stored block, and the zeros after it fail that block's length check, so
    // inflate is sure to reject this input.
    m.payload = Bytes(10, 0);
    m.compressedSize = 10;
    m.size = 11344;
    EXPECT_NE(extractReason(writeZip({m})).find("inflate failed"), std::string::npos);

    // a deflated entry of size 0 whose stream ends at once
    std::string error;
    auto archive = open(writeZip({member("EMPTY.TXT", "", ZipMethod::Deflate)}), error);
    ASSERT_TRUE(archive) << error;
    const auto bytes = archive->read("empty.txt");
    // Success with no bytes must stay distinct from a failed read, which gives no value at all.
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->empty());
}

TEST_F(ZipTest, ReadLogsTheReasonAfterTheLabel) {
    auto m = member("Data\\E.TXT", "content", ZipMethod::Stored);
    m.crc32 = 0xABCD;
    std::string error;
    auto archive = open(writeZip({m}), error, "game.qrx");
    ASSERT_TRUE(archive);
    // The empty folder and the last flag send the log to stderr, where the capture below picks it
    // up.
    openLogFile({LogLevel::Info, {}, 1, true});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(archive->read("data/e.txt"));
    const std::string err = testing::internal::GetCapturedStderr();
    // Computed with zlib here, over the seven bytes of "content", so that the expected line does
    // not rest on the reader's own result.
    const std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>("content"), 7));
    EXPECT_NE(err.find(fmt::format("[error] game.qrx: Data\\E.TXT: CRC mismatch (stored 0000abcd, computed {:08x})\n",
                                   crc)),
              std::string::npos)
        << err;
}

// Thousands of random byte changes of valid archives: the reader must never
// crash or hang, and every failure must carry a reason.
TEST_F(ZipTest, SeededMutationsNeverCrash) {
    // Six members of 50, 90, 130, 170, 210 and 250 bytes, alternately deflated and stored, so that
    // the damage reaches both ways of extracting.
    std::vector<ZipMember> members;
    for (int i = 0; i < 6; ++i) {
        members.push_back(member("Dir" + std::to_string(i) + "\\File.TXT", std::string(50 + i * 40, 'a' + i),
                                 i % 2 ? ZipMethod::Stored : ZipMethod::Deflate));
    }
    const Bytes original = writeZip(members);
    // A fixed seed makes a failing round repeatable.
    std::mt19937 rng(20041);
    const auto started = std::chrono::steady_clock::now();
    // Failed reads log their reason, which would flood the output over 3000 rounds; logging is
    // turned on again after the loop.
    openLogFile({LogLevel::Off, {}, 1, false});
    int opened = 0, failed = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes b = original;
        const int changes = 1 + static_cast<int>(rng() % 8);
        for (int c = 0; c < changes; ++c) {
            const std::size_t at = rng() % b.size();
            // A random byte, a single flipped bit, or an extreme value. The extremes are good at
            // turning length and offset fields into huge or zero ones.
            switch (rng() % 3) {
                case 0: b[at] = static_cast<std::uint8_t>(rng()); break;
                case 1: b[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
                default: b[at] = (rng() % 2) ? 0xFF : 0x00; break;
            }
        }
        // About one round in ten also cuts the file short, possibly down to nothing.
        if (rng() % 10 == 0) b.resize(rng() % b.size());
        std::string error;
        auto archive = open(b, error);
        if (!archive) {
            ASSERT_FALSE(error.empty());
            ++failed;
            continue;
        }
        ++opened;
        for (const auto& info : verifyZipEntries(*archive)) {
            if (!info.ok) {
                ASSERT_FALSE(info.error.empty());
            }
        }
        // Reads by path as well, since verifying walks the entries without going through the
        // lookup. The results do not matter, just that the calls return.
        for (const auto& entry : archive->list()) (void)archive->read(entry.path);
    }
    openLogFile({LogLevel::Info, {}, 1, true});
    // Both outcomes must occur: if all archives failed to open, extraction would never run, and if
    // none did, the directory checks would go untested.
    EXPECT_GT(opened, 0);
    EXPECT_GT(failed, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(2));
}

}  // namespace
}  // namespace tvx::core
