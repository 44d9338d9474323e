/*
 * Tests the decoding of pictures from bytes and files and the writing of PNG and JPEG files. A
 * name ending in .tga sends the bytes to the TGA decoder alone; other names go through checks and
 * the image library, with the TGA decoder as a second try. Inputs come from the sample encoders,
 * are assembled byte by byte, or are valid files damaged on purpose. Many tests compare the exact
 * error text, since it tells which stage refused the input.
 */
#include "core/image.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <zlib.h>

#include "core/image_library_checks.h"
#include "image_writer.h"
#include "temp_dir.h"

namespace tvx::core {
namespace {

using sampledata::Bytes;
using sampledata::Canvas;
using test::TempDir;

// Highest byte first, as PNG stores its numbers: 8192 (0x2000) becomes 00 00 20 00.
void put32be(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putChunk(Bytes& out, const char* type, const Bytes& data) {
    put32be(out, static_cast<std::uint32_t>(data.size()));
    // Marks the start of the chunk type, because the checksum at the end covers type and data but
    // not the length in front of them.
    const std::size_t at = out.size();
    // Takes exactly four characters, so type must not be shorter.
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32be(out, static_cast<std::uint32_t>(::crc32(0L, out.data() + at, static_cast<uInt>(out.size() - at))));
}

// A black 8-bit greyscale PNG of any size, compressed as it is produced, so
// that 8192 x 8192 pixels cost a few hundred kilobytes. Without `withData` the
// file holds only its header chunk.
Bytes blackPng(std::uint32_t width, std::uint32_t height, bool withData = true) {
    Bytes ihdr;
    put32be(ihdr, width);
    put32be(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    putChunk(out, "IHDR", ihdr);
    if (withData) {
        z_stream z{};
        EXPECT_EQ(deflateInit(&z, Z_BEST_SPEED), Z_OK);
        Bytes row(width + 1, 0);  // filter byte 0, then black
        Bytes packed;
        Bytes buffer(1 << 16);
        // Runs once more than there are rows: the round with y == height offers no input and asks
        // deflate to finish the stream.
        for (std::uint32_t y = 0; y <= height; ++y) {
            // Set again for each round, because deflate moves next_in forward as it reads.
            z.next_in = row.data();
            z.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
            const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
            // Empties the 64 KiB buffer until deflate leaves room in it. A buffer filled to the
            // end may mean that more output is waiting; stopping there would lose data.
            do {
                z.next_out = buffer.data();
                z.avail_out = static_cast<uInt>(buffer.size());
                deflate(&z, flush);
                packed.insert(packed.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
        putChunk(out, "IDAT", packed);
    }
    putChunk(out, "IEND", {});
    return out;
}

// Takes a std::string, so text with a zero byte must be built with an explicit length, as the PPM
// case with a maximum of 969 does.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Canvas testCard() {
    Canvas canvas(40, 30, {20, 40, 200, 255});
    canvas.fillRect(5, 5, 20, 10, {250, 200, 0, 255});
    canvas.strokeRect(0, 0, 40, 30, 3, {255, 255, 255, 255});
    // One pixel in the lower right corner is not opaque, so the lossless tests below also notice
    // when alpha is lost or altered.
    canvas.set(39, 29, {1, 2, 3, 77});
    return canvas;
}

// A 2x1 TGA that stb_image refuses (true-colour with a colour map) but our
// decoder reads.
Bytes tgaWithUnusedMap() {
    // The map's three bytes sit between header and pixels and have to be stepped over. Pixels are
    // stored blue first: 0, 0, 255 is the red one.
    return {0, 1, 2, 0, 0, 1, 0, 24, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0x20,
            9, 9, 9,                  // the map's one entry
            0, 0, 255, 255, 0, 0};    // red, blue
}

Image imageOf(const Canvas& canvas) {
    return {canvas.width(), canvas.height(), canvas.pixels()};
}

TEST(ImageDecodeTest, TgaNamesGoToTheTgaDecoderAlone) {
    const Bytes png = sampledata::encodePng(testCard());
    // The bytes are a valid PNG, so failing proves that no other decoder gets a turn. The TGA
    // decoder reads the third byte as the image type, and a name that consists of the extension
    // alone is enough.
    for (const char* name : {"menu\\BACK.TGA", "x.tga", ".TgA"}) {
        std::string error;
        EXPECT_FALSE(decodeImage(png, name, error)) << name;
        EXPECT_EQ(error, "TGA: unsupported image type 78") << name;  // 'N' of the PNG signature
    }
    std::string error;
    const auto image = decodeImage(png, "tga", error);  // too short for an extension
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->pixels, testCard().pixels());
}

TEST(ImageDecodeTest, OtherNamesTryTheLibraryThenTheTgaDecoder) {
    std::string error;
    // The name says nothing about the format. The library refuses the bytes and the TGA decoder
    // then delivers both pixels in RGBA order with alpha 255.
    const auto tga = decodeImage(tgaWithUnusedMap(), "art/picture.bin", error);
    ASSERT_TRUE(tga) << error;
    EXPECT_EQ(tga->pixels, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));

    const auto bad = decodeImage(Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'}, "cover.jpg", error);
    EXPECT_FALSE(bad);
    EXPECT_EQ(error.rfind("image decode failed: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("image decode failed: ").size()) << "the library's reason follows";
    EXPECT_EQ(error.find("TGA"), std::string::npos) << "the TGA decoder's message is dropped: " << error;

    const auto empty = decodeImage({}, "empty.png", error);
    EXPECT_FALSE(empty);
    EXPECT_EQ(error.rfind("image decode failed: ", 0), 0u) << error;
}

TEST(ImageDecodeTest, LibrarySizeGateAtItsBoundary) {
    std::string error;
    auto image = decodeImage(blackPng(8192, 8192), "big.png", error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, 8192);
    EXPECT_EQ(image->height, 8192);
    EXPECT_EQ(image->pixels.size(), std::size_t{8192} * 8192 * 4);
    EXPECT_EQ(image->pixels[3], 255) << "greyscale comes out opaque";
    // Frees the 256 MiB of pixels (8192 x 8192 x 4) before the next cases.
    image.reset();

    // One pixel too many, on either side in turn. Header-only files suffice, as the size is
    // refused before the absence of image data is noticed.
    for (const auto& [w, h] : {std::pair{8193u, 8192u}, std::pair{8192u, 8193u}}) {
        error.clear();
        EXPECT_FALSE(decodeImage(blackPng(w, h, false), "big.png", error)) << w << "x" << h;
        EXPECT_EQ(error, "image decode failed: image too large");
    }
}

// The position of the first Huffman table segment's marker in a JPEG stream.
std::size_t firstHuffmanSegment(const Bytes& jpeg) {
    // A plain byte search from behind the start marker, not a walk from segment to segment. It
    // therefore relies on earlier segments not containing the pair FF C4.
    for (std::size_t at = 2; at + 1 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC4) return at;
    }
    ADD_FAILURE() << "no Huffman table";
    // ADD_FAILURE records the failure but does not leave the function, so a value must still be
    // returned.
    return 0;
}

// The first table's 16 counts made to sum to `codes` (the codes that
// follow are left as they were).
Bytes withCodeCount(Bytes jpeg, std::size_t codes) {
    // Skips the marker (2 bytes), the segment length (2) and the table's identifying byte (1) to
    // reach the counts.
    const std::size_t counts = firstHuffmanSegment(jpeg) + 5;
    for (int i = 0; i < 16; ++i) {
        // Puts as much into each count as a byte can hold: 257 becomes 255, 2 and fourteen zeros.
        // 16 x 255 = 4080 is the largest sum that fits; anything above it would be dropped.
        const std::size_t here = std::min<std::size_t>(codes, 255);
        jpeg[counts + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(here);
        codes -= here;
    }
    return jpeg;
}

// What the image library would write past a table for, or take a gigabyte
// for, is refused before it sees the bytes.
TEST(ImageDecodeTest, FilesTheLibraryWouldMishandleAreRefusedFirst) {
    const Bytes jpeg = sampledata::encodeJpeg(testCard());
    const Bytes png = sampledata::encodePng(testCard());
    std::string error;
    // Shows that the undamaged file decodes, so the refusals below are due to the changes made to
    // it.
    ASSERT_TRUE(decodeImage(jpeg, "cover.jpg", error)) << error;
    // The fuzzer's PNG: 95 bytes whose IDAT chunk claims 256 MiB.
    Bytes claims(png.begin(), png.begin() + 33);
    // The 33 bytes kept are the signature (8) and the whole IHDR chunk (25). The claimed length
    // 0x10000026 is 268435494, but 54 bytes follow: 33 + 8 + 54 = 95.
    claims.insert(claims.end(), {0x10, 0x00, 0x00, 0x26, 'I', 'D', 'A', 'T'});
    claims.insert(claims.end(), 54, 0xC7);
    Bytes truncated = png;
    // The closing IEND chunk takes 12 bytes and the IDAT checksum 4, so removing 20 also costs
    // four bytes of data.
    truncated.resize(png.size() - 20);  // into the last IDAT's data
    Bytes appended = jpeg;
    // Goes in front of the two-byte end marker. The length 0x13 is 19: 2 for itself, 1 for the
    // table's identifying byte and 16 counts, of which 255 and 2 stand here and fourteen zeros
    // follow in the next insertion. The sum is 257.
    appended.insert(appended.end() - 2, {0xFF, 0xC4, 0x00, 0x13, 0x10, 0xFF, 0x02});  // after the scan
    appended.insert(appended.end() - 2, 14, 0);
    Bytes withFill = withCodeCount(jpeg, 257);
    // The start marker no longer lies at offset 0, and the oversized table must be found all the
    // same.
    withFill.insert(withFill.begin(), 3, 0xFF);
    Bytes inComment = jpeg;
    // A comment segment of length 0x0B = 11: 2 for itself and nine bytes that look like an
    // oversized table. A check that searched for FF C4 instead of following the segment lengths
    // would refuse this file.
    const Bytes comment = {0xFF, 0xFE, 0x00, 0x0B, 0xFF, 0xC4, 0x00, 0x13, 0x10, 0xFF, 0xFF, 0x00, 0x00};
    inComment.insert(inComment.begin() + 2, comment.begin(), comment.end());
    // In the segment with two tables the length 0x25 is 37: 2 for itself, 17 plus one code for the
    // first table, 17 for the second, whose counts of 3 x 255 give 765. The maximum 4294967552 is
    // 2^32 + 256 and so wraps to 256 in 32 bits.
    const struct {
        const char* name;
        Bytes bytes;
        std::string reason;  // empty: the check passes it
    } cases[] = {
        {"257 codes in the first table (the fuzzer's case)", withCodeCount(jpeg, 257),
         "JPEG: Huffman table of 257 codes (256 at most)"},
        {"4080 codes", withCodeCount(jpeg, 16 * 255), "JPEG: Huffman table of 4080 codes (256 at most)"},
        {"256 codes", withCodeCount(jpeg, 256), ""},
        {"a table after the scan", appended, "JPEG: Huffman table of 257 codes (256 at most)"},
        {"the second table of a segment (the fuzzer's case)",
         Bytes{0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x25, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x05,
               0x10, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "JPEG: Huffman table of 765 codes (256 at most)"},
        {"fill bytes before the start of image (the fuzzer's case)", withFill, "JPEG: Huffman table of 257 codes (256 at most)"},
        {"table bytes inside a comment", inComment, ""},
        {"no JPEG stream", Bytes{0xFF, 0xC4, 0x00, 0x13, 0x10, 0xFF, 0xFF}, ""},
        {"an IDAT chunk of 256 MiB in 95 bytes (the fuzzer's case)", claims,
         "PNG: IDAT chunk of 268435494 bytes with 54 left in the file"},
        {"a PNG cut short in its image data", truncated, "PNG: IDAT chunk of *"},
        {"a whole PNG", png, ""},
        {"16-bit samples of a PPM (the fuzzer's case)", bytesOf(std::string("P68\t9\t969\0", 10)),
         "PNM: 16-bit samples (maximum 969), which the image library misreads"},
        {"a maximum that wraps to 256 as the library reads it", bytesOf("P5 1 1 4294967552\n\x01\x02"),
         "PNM: 16-bit samples (maximum 256), which the image library misreads"},
        {"8-bit samples after a comment", bytesOf("P6\n# made here\n1 1 255\n\x01\x02\x03"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        EXPECT_EQ(imageLibraryCanRead(c.bytes, reason), c.reason.empty());
        // A trailing * limits the comparison to the text in front of it, for the truncated PNG
        // whose byte counts depend on the encoder.
        const bool prefix = !c.reason.empty() && c.reason.back() == '*';
        const std::string expected = prefix ? c.reason.substr(0, c.reason.size() - 1) : c.reason;
        EXPECT_EQ(prefix ? reason.substr(0, expected.size()) : reason, expected);
        // Passing the check does not promise that the file decodes, so cases without a reason end
        // here.
        if (c.reason.empty()) continue;
        EXPECT_FALSE(decodeImage(c.bytes, "cover.jpg", error));
        // 21 is the length of "image decode failed: ", which decodeImage puts in front of the
        // check's reason.
        EXPECT_EQ(error.substr(0, 21 + expected.size()), "image decode failed: " + expected);
    }
}

TEST(ImageDecodeTest, PicturesWithoutPixelsAreRefused) {
    const Bytes fuzzed = {0x50, 0x36, 0xd8, 0xff, 0xd8, 0xff, 0xe0, 0x00, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01,
                          0x01, 0x00, 0x00, 0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x10, 0x01, 0xff, 0xc4, 0x4a};
    // One zero side is enough: the last picture has width 0 but height 7.
    for (const Bytes& bytes : {fuzzed, bytesOf("P6 0 0 255\n"), bytesOf("P5 0 7 255\n")}) {
        std::string error;
        EXPECT_FALSE(decodeImage(bytes, "menu.ppm", error));
        EXPECT_EQ(error, "image decode failed: image has no pixels");
    }
    std::string error;
    // The smallest picture that has a pixel must still pass. Its grey value 0x80 is copied to red,
    // green and blue, and alpha becomes 255.
    const auto one = decodeImage(bytesOf("P5 1 1 255\n\x80"), "grey.pgm", error);
    ASSERT_TRUE(one) << error;
    EXPECT_EQ(one->pixels, (std::vector<std::uint8_t>{128, 128, 128, 255}));
}

TEST(ImageDecodeTest, DecodesTheSampleWriterPng) {
    std::string error;
    const auto image = decodeImage(sampledata::encodePng(testCard()), "menu/card.png", error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, 40);
    EXPECT_EQ(image->height, 30);
    // Includes the corner pixel 1, 2, 3 with alpha 77, so colours must come back without being
    // multiplied by alpha.
    EXPECT_EQ(image->pixels, testCard().pixels());
}

TEST(ImageFileTest, LoadReportsMissingAndUnreadableFiles) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(loadImageFile(dir / "missing.png", error));
    EXPECT_EQ(error, "cannot open " + (dir / "missing.png").string());
    // A folder gets a different message from a missing file: it exists but yields no bytes.
    EXPECT_FALSE(loadImageFile(dir.path(), error));
    EXPECT_EQ(error, "cannot read " + dir.path().string());

    test::writeFile(dir / "Menu" / "BACK.TGA", sampledata::encodeTga(testCard(), {32, true, false}));
    const auto image = loadImageFile(dir / "Menu" / "BACK.TGA", error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->pixels, testCard().pixels());
}

TEST(ImageFileTest, PngRoundTripIntoNewFolders) {
    TempDir dir;
    // Neither folder exists beforehand, so the writer has to create both levels.
    const auto path = dir / "ScreenShots" / "deep" / "shot0000.png";
    std::string error;
    ASSERT_TRUE(writePng(path, imageOf(testCard()), error)) << error;
    const auto back = loadImageFile(path, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->width, 40);
    EXPECT_EQ(back->height, 30);
    EXPECT_EQ(back->pixels, testCard().pixels());
}

TEST(ImageFileTest, JpegRoundTripIsCloseAndOpaque) {
    TempDir dir;
    Canvas gradient(64, 48);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The largest values, 63 x 4 = 252 and 47 x 5 = 235, fit a byte, so the gradient has
            // no jump from wrapping. Alpha 90 is there to be lost.
            gradient.set(x, y, {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5), 128, 90});
        }
    }
    const auto path = dir / "covers" / "COVER1.JPG";
    std::string error;
    ASSERT_TRUE(writeJpg(path, imageOf(gradient), 90, error)) << error;
    const auto back = loadImageFile(path, error);
    ASSERT_TRUE(back) << error;
    // The sizes are asserted, not just expected, because the loop below uses positions in the
    // loaded picture to index the gradient.
    ASSERT_EQ(back->width, 64);
    ASSERT_EQ(back->height, 48);
    long worst = 0;
    for (std::size_t i = 0; i < back->pixels.size(); ++i) {
        // Every fourth byte (3, 7, 11 ...) is alpha. It must be 255 and stays out of the colour
        // comparison.
        if (i % 4 == 3) {
            ASSERT_EQ(back->pixels[i], 255) << "JPEG has no alpha";
            continue;
        }
        worst = std::max(worst, std::labs(long{back->pixels[i]} - long{gradient.pixels()[i]}));
    }
    EXPECT_LE(worst, 12) << "quality 90 keeps a smooth gradient close";
}

TEST(ImageFileTest, WritersRefuseInvalidImagesAndReportFailures) {
    TempDir dir;
    // The second image has 15 bytes where 2 x 2 x 4 = 16 are needed. In the last one the product
    // of the negative sides, 1 x 4, matches its four bytes, so a check of the data size alone
    // would accept it.
    const Image cases[] = {
        {0, 4, {}},
        {2, 2, std::vector<std::uint8_t>(15)},
        {2, 0, {}},
        {-1, -1, std::vector<std::uint8_t>(4)},
    };
    for (const Image& image : cases) {
        std::string error;
        EXPECT_FALSE(writePng(dir / "bad.png", image, error));
        EXPECT_EQ(error, "writePng: invalid image");
        EXPECT_FALSE(writeJpg(dir / "bad.jpg", image, 90, error));
        EXPECT_EQ(error, "writeJpg: invalid image");
    }
    // Refused images must not leave an empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.jpg"));

    // A file where a folder should be: the folder cannot be made, the write
    // fails with the system's reason (Windows answers a path below a file as
    // one that does not exist).
    test::writeFile(dir / "blocker", std::string("x"));
    const Image one{1, 1, {1, 2, 3, 4}};
    // The preferred separator serves as the test for the platform: '/' selects the POSIX wording.
    const std::string reason =
        std::filesystem::path::preferred_separator == '/' ? "Not a directory" : "No such file or directory";
    std::string error;
    EXPECT_FALSE(writePng(dir / "blocker" / "shot.png", one, error));
    // The message names a temporary file next to the target, not the target itself. The part of
    // its name that changes from run to run is compared as *, which is why the errors pass through
    // maskTemporaryNames first.
    const auto failed = [&](const char* name) {
        return "cannot write " + (dir / "blocker" / name).string() + ".*.tmp: " + reason;
    };
    EXPECT_EQ(test::maskTemporaryNames(error), failed("shot.png"));
    EXPECT_FALSE(writeJpg(dir / "blocker" / "cover.jpg", one, 90, error));
    EXPECT_EQ(test::maskTemporaryNames(error), failed("cover.jpg"));
}

}  // namespace
}  // namespace tvx::core
