// The unpacker of a ZIP that holds the CD image, on archives of our own ZIP
// writer, intact and damaged.

#include <gtest/gtest.h>

#include <random>

#include <zlib.h>

#include "launcher/zip_image.h"
#include "full_device.h"
#include "temp_dir.h"
#include "zip_writer.h"

namespace tvx::launcher {
namespace {

namespace fs = std::filesystem;
using sampledata::Bytes;
using sampledata::ZipMember;
using sampledata::ZipMethod;
using test::TempDir;

// Archives are built in memory, some with header fields that contradict their data, and each is
// run through unpackZipImage. A member goes from member() into writeZip, the resulting bytes are
// saved as cd.zip, and the image lands in the fixture's out, with the reason for a refusal in
// error. Both are overwritten by the next unpack, so a test reads them before unpacking again.
// Damage is made either by overriding fields before the archive is written or by changing the
// finished bytes.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Sets only the name, data and method. A test that needs a lying header assigns size, crc32,
// compressedSize, methodField or payload on the returned member before writing it.
ZipMember member(std::string name, Bytes data, ZipMethod method = ZipMethod::Deflate) {
    ZipMember m;
    m.name = std::move(name);
    m.data = std::move(data);
    m.method = method;
    return m;
}

// Random bytes hardly compress, so the deflated form stays about as long as the input and offsets
// or sizes inside it remain meaningful. The fixed seed gives the same bytes on each run.
Bytes noise(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

// A raw deflate stream that is flushed but never finished.
Bytes unfinishedDeflate(const Bytes& data) {
    // Zeroing the struct leaves the allocator hooks null, which makes zlib use its own.
    z_stream s{};
    // The negative window size selects raw deflate without the zlib header and trailer, which is
    // the form a ZIP member holds.
    deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The 64 extra bytes leave room for the marker that a sync flush appends.
    Bytes out(deflateBound(&s, static_cast<uLong>(data.size())) + 64);
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    // A sync flush writes out all the input up to a byte boundary but sets no final-block bit. A
    // reader thus gets the whole image and still never sees the stream end.
    deflate(&s, Z_SYNC_FLUSH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

class ZipUnpacker : public ::testing::Test {
protected:
    // Returns the name of the unpacked member, or nothing with the reason in error. Clearing error
    // first keeps a message from an earlier case from satisfying the next comparison.
    std::optional<std::string> unpack(const Bytes& zip, const ImportProgress& progress = {}) {
        test::writeFile(dir / "cd.zip", zip);
        error.clear();
        return unpackZipImage(dir / "cd.zip", ".iso", out, error, progress);
    }

    TempDir dir;
    // Must stay declared after dir, because its initial value is built from dir and members are
    // initialised in order.
    fs::path out = dir / "cd.iso";
    std::string error;
};

// The wanted member is neither first nor at the top level, and its extension is in capitals. This
// shows that the search ignores case, looks inside folders and stops at the first match.
TEST_F(ZipUnpacker, WritesTheFirstImageMemberStoredOrDeflated) {
    const Bytes image = noise(300000, 1);
    for (const ZipMethod method : {ZipMethod::Stored, ZipMethod::Deflate}) {
        SCOPED_TRACE(static_cast<int>(method));
        const auto name = unpack(sampledata::writeZip({member("readme.txt", bytesOf("read me")),
                                                       member("Images/CD.ISO", image, method),
                                                       member("second.iso", bytesOf("not this one"))}));
        ASSERT_TRUE(name) << error;
        EXPECT_EQ(*name, "Images/CD.ISO");
        EXPECT_EQ(test::readFile(out), std::string(image.begin(), image.end()));
    }
    std::vector<float> reports;
    ASSERT_TRUE(unpack(sampledata::writeZip({member("empty.iso", {}, ZipMethod::Stored)}),
                       [&](std::string_view, float f) { reports.push_back(f); }))
        << error;
    // An empty member still counts as a success and leaves an output file of zero bytes.
    EXPECT_EQ(fs::file_size(out), 0u);
    EXPECT_TRUE(reports.empty()) << "no progress for an empty member";
}

TEST_F(ZipUnpacker, ReportsProgressPerMebibyteOfInputUpToOne) {
    const Bytes image = noise(3 * 1024 * 1024 + 5000, 2);
    for (const ZipMethod method : {ZipMethod::Stored, ZipMethod::Deflate}) {
        ZipMember m = member("cd.iso", image, method);
        // Deflating beforehand makes the compressed length known, since progress is measured on
        // the input read and not on the bytes written.
        if (method == ZipMethod::Deflate) m.payload = sampledata::deflateRaw(image);
        const std::size_t input = m.payload ? m.payload->size() : image.size();
        std::vector<std::pair<std::string, float>> reports;
        ASSERT_TRUE(unpack(sampledata::writeZip({m}),
                           [&](std::string_view text, float f) { reports.emplace_back(text, f); }))
            << error;
        // Rounds up to whole MiB: stored, 3,150,728 bytes make 4 reports, the last for the 5000
        // bytes left over.
        EXPECT_EQ(reports.size(), (input + (1 << 20) - 1) >> 20) << "one report per MiB of input";
        ASSERT_FALSE(reports.empty());
        for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i].second, reports[i - 1].second);
        EXPECT_EQ(reports.back(), (std::pair<std::string, float>{"Unpacking cd.iso", 1.0f}));
    }
}

TEST_F(ZipUnpacker, RefusesWhatIsNotAReadableImageArchive) {
    const Bytes image = noise(5000, 3);
    const Bytes good = sampledata::writeZip({member("cd.iso", image)});
    const std::string base = "cd.zip is not a readable ZIP archive";
    // Starts from a sound one-member archive and lets the callback spoil one thing, so each case
    // fails for a single reason.
    const auto with = [&](auto change) {
        ZipMember m = member("cd.iso", image);
        sampledata::ZipOptions options;
        change(m, options);
        return sampledata::writeZip({m}, options);
    };
    struct Case {
        const char* what;
        Bytes zip;
        std::string error;
    };
    Bytes cut = good;
    // The end record is the last 22 bytes of an archive without a comment, so losing 10 leaves it
    // incomplete.
    cut.resize(cut.size() - 10);
    Bytes unfinished = with([&](ZipMember& m, sampledata::ZipOptions&) { m.payload = unfinishedDeflate(image); });
    Bytes altered = good;
    // Skips the 30-byte local header and the 6 letters of "cd.iso", then changes byte 100 of the
    // compressed data, at offset 136.
    altered[30 + 6 + 100] ^= 0x55;
    // The sizes sit at limits of the format. 21 bytes is one less than an end record, and 70000
    // exceeds the 65,557 that an end record with the longest comment can take. A directory entry
    // has 46 fixed bytes, so 40 cuts into them, while 50 leaves only 4 of the name's 6 letters.
    const std::vector<Case> cases = {
        {"21 bytes", Bytes(21, 0), base},
        {"no end record", Bytes(70000, 0), base},
        {"end record cut off", cut, base},
        {"ZIP64 directory", with([](ZipMember&, sampledata::ZipOptions& o) { o.directoryOffset = 0xFFFFFFFF; }),
         base + " (ZIP64 or corrupt)"},
        {"directory past the end", with([](ZipMember&, sampledata::ZipOptions& o) { o.directorySize = 1 << 20; }),
         base + " (ZIP64 or corrupt)"},
        {"entry cut short", with([](ZipMember&, sampledata::ZipOptions& o) { o.directorySize = 40; }),
         base + " (corrupt central directory)"},
        {"name past the directory", with([](ZipMember&, sampledata::ZipOptions& o) { o.directorySize = 50; }), base},
        {"only a text member", sampledata::writeZip({member("readme.txt", bytesOf("hi"))}), "No .iso file inside cd.zip"},
        {"no members", sampledata::writeZip({}), "No .iso file inside cd.zip"},
        {"ZIP64 member", with([](ZipMember& m, sampledata::ZipOptions&) { m.size = 0xFFFFFFFF; }),
         "cd.iso: ZIP64 members are not supported"},
        {"method 12", with([](ZipMember& m, sampledata::ZipOptions&) { m.methodField = 12; }),
         "cd.iso: unsupported ZIP compression method 12"},
        {"data cut short in the file", with([](ZipMember& m, sampledata::ZipOptions&) { m.compressedSize = 1 << 20; }),
         "cd.zip is truncated"},
        {"stream does not end", unfinished, "cd.iso: compressed data ends early (damaged download?)"},
        {"wrong CRC", with([](ZipMember& m, sampledata::ZipOptions&) { m.crc32 = 1234; }),
         "cd.iso: CRC/size mismatch (damaged download?)"},
        {"stored with a wrong size", with([](ZipMember& m, sampledata::ZipOptions&) {
             m.method = ZipMethod::Stored;
             // One less than the 5000 bytes actually stored.
             m.size = 4999;
         }),
         "cd.iso: CRC/size mismatch (damaged download?)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(unpack(c.zip));
        EXPECT_EQ(error, c.error);
    }
    // Depending on how the changed bits decode, inflating either fails outright or yields wrong
    // bytes that the checksum catches, so both messages are accepted.
    EXPECT_FALSE(unpack(altered));
    EXPECT_TRUE(error == "cd.iso: corrupt compressed data (damaged download?)" ||
                error == "cd.iso: CRC/size mismatch (damaged download?)")
        << error;
    EXPECT_FALSE(unpackZipImage(dir / "none.zip", ".iso", out, error, {}));
    EXPECT_EQ(error, "Cannot open " + (dir / "none.zip").string() + ": No such file or directory");
}

TEST_F(ZipUnpacker, StopsAMemberThatInflatesPastItsStatedSize) {
    // Eight MiB of one repeated letter deflate to a tiny fraction of that, while the header will
    // claim 1000 bytes.
    ZipMember bomb = member("cd.iso", Bytes(8 * 1024 * 1024, 'x'));
    bomb.size = 1000;
    EXPECT_FALSE(unpack(sampledata::writeZip({bomb})));
    EXPECT_EQ(error, "cd.iso: CRC/size mismatch (damaged download?)");
    // file_size throws when the file is absent, so this also needs the partial output to remain
    // after the failure.
    EXPECT_LE(fs::file_size(out), 1000u) << "nothing past the stated size reaches the disk";
}

TEST_F(ZipUnpacker, ReportsAFullDisk) {
    out = test::fullDevice();
    // An empty path means the system offers no device that is always full.
    if (out.empty()) GTEST_SKIP() << test::kNoFullDevice;
    EXPECT_FALSE(unpack(sampledata::writeZip({member("cd.iso", noise(200000, 4))})));
    EXPECT_EQ(error, "Not enough disk space to write " + out.string());
}

}  // namespace
}  // namespace tvx::launcher
