/*
 * Checks the TGA decoder on files assembled in memory, one byte list at a time. Tables describe a
 * file as header fields plus a body; with() fills a header from defaults, tga() serialises it, and
 * pixelsOf() turns the decoded buffer into values that can be compared and printed. One table
 * holds files that must decode, another holds files that must be refused with an exact message.
 * Larger inputs come from a run-length generator and from the sample writer, and the last test
 * damages the valid files at random. Cases are independent, since each builds its own bytes.
 */
#include "core/tga.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "image_writer.h"

namespace tvx::core {
namespace {

using sampledata::Bytes;
using Px = std::array<int, 4>;  // ints, so that failures print numbers

// Colours are in the decoder's output order, red, green, blue, alpha, while the stored forms below
// are blue first. Comparing the two is what checks the channel swap.
constexpr Px kRed{255, 0, 0, 255};
constexpr Px kGreen{0, 255, 0, 255};
constexpr Px kBlue{0, 0, 255, 255};
constexpr Px kWhite{255, 255, 255, 255};
constexpr Px kClear{0, 0, 0, 0};

// Stored forms of the colours above.
const Bytes kRedBgr{0, 0, 255}, kGreenBgr{0, 255, 0}, kBlueBgr{255, 0, 0}, kWhiteBgr{255, 255, 255};

// The defaults describe a valid uncompressed true-colour file of 2 x 1 pixels at 24 bits, so its
// body is 6 bytes. A case names only the fields in which it differs. The members are never copied
// to the file as a block, so padding in this struct does not matter.
struct TgaHeader {
    std::uint8_t idLength = 0;
    std::uint8_t mapType = 0;
    std::uint8_t type = 2;
    std::uint16_t mapFirst = 0;
    std::uint16_t mapLength = 0;
    std::uint8_t mapBits = 0;
    std::uint16_t width = 2;
    std::uint16_t height = 1;
    std::uint8_t depth = 24;
    std::uint8_t descriptor = 0x20;  // top row first unless a case says otherwise
};

// Low byte first, as TGA stores its 16-bit fields: 0x7c00 becomes 00 7c. The casts drop any higher
// bits.
Bytes le16(unsigned v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes tga(const TgaHeader& h, const Bytes& body) {
    Bytes out{h.idLength, h.mapType, h.type};
    // The result is 18 header bytes followed by the body: 3 + 2 + 2 + 5 + 2 + 2 + 2. The four
    // zeros after mapBits are the image origin. The old value of out is copied into the argument
    // list before the assignment replaces it, so using it on both sides is fine.
    out = cat({out, le16(h.mapFirst), le16(h.mapLength), {h.mapBits, 0, 0, 0, 0}, le16(h.width),
               le16(h.height), {h.depth, h.descriptor}, body});
    return out;
}

std::vector<Px> pixelsOf(const Image& image) {
    // Four bytes make one pixel, and a remainder of fewer than four would be dropped by the
    // division. The size of the result therefore follows the buffer and not the image's width and
    // height, which the tests compare separately.
    std::vector<Px> out(image.pixels.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i) {
        for (std::size_t c = 0; c < 4; ++c) out[i][c] = image.pixels[i * 4 + c];
    }
    return out;
}

struct DecodeCase {
    const char* name;
    TgaHeader header;
    Bytes body;
    std::vector<Px> want;  // rows from the top
};

// Starts from the TgaHeader defaults and overwrites the named fields, so with({}) is the plain 2 x
// 1 file. Values are cut to the width of their field. A misspelt name is reported as a test
// failure, because otherwise the case would quietly run with the default.
TgaHeader with(std::initializer_list<std::pair<const char*, unsigned>> fields) {
    TgaHeader h;
    for (const auto& [field, value] : fields) {
        const std::string f = field;
        const auto v8 = static_cast<std::uint8_t>(value);
        const auto v16 = static_cast<std::uint16_t>(value);
        if (f == "id") h.idLength = v8;
        else if (f == "mapType") h.mapType = v8;
        else if (f == "type") h.type = v8;
        else if (f == "mapFirst") h.mapFirst = v16;
        else if (f == "mapLength") h.mapLength = v16;
        else if (f == "mapBits") h.mapBits = v8;
        else if (f == "w") h.width = v16;
        else if (f == "h") h.height = v16;
        else if (f == "depth") h.depth = v8;
        else if (f == "desc") h.descriptor = v8;
        else ADD_FAILURE() << "unknown field " << f;
    }
    return h;
}

// The files that must decode, also used as starting points by the random damage test, so each
// entry has to stay valid. In the descriptor, 0x20 means top row first, 0x10 means right to left,
// and the low four bits count the attribute bits. With descriptor 0 the first file row, red and
// green, is the bottom one, so blue and white come first in the expected pixels.
std::vector<DecodeCase> decodeCases() {
    // Shared base for the entries with 8-bit indices into a 24-bit map. It leaves mapLength at 0,
    // so an entry that copies it must set the length and supply that many 3-byte colours ahead of
    // the indices.
    const TgaHeader mapped24 = with({{"type", 1}, {"mapType", 1}, {"depth", 8}, {"mapBits", 24}});
    // 16-bit pixels hold five bits per channel, red highest: 0x4210 is 16 in each, and 16 * 255 /
    // 31 rounds down to 131. With mapFirst 2 and two map entries, index 2 is the first entry, 3
    // the second, and 0 and 4 fall outside. A run-length packet byte has its top bit set for a
    // run, and its low seven bits are the count minus one: 0x83 repeats one pixel four times, 0x01
    // is followed by two separate pixels. In the 128-pixel run, the final 0x99 is left over and
    // must do no harm.
    return {
        {"24-bit, bottom row first", with({{"h", 2}, {"desc", 0}}),
         cat({kRedBgr, kGreenBgr, kBlueBgr, kWhiteBgr}), {kBlue, kWhite, kRed, kGreen}},
        {"24-bit, right to left, bottom row first", with({{"h", 2}, {"desc", 0x10}}),
         cat({kRedBgr, kGreenBgr, kBlueBgr, kWhiteBgr}), {kWhite, kBlue, kGreen, kRed}},
        {"24-bit, right to left, top row first", with({{"w", 3}, {"desc", 0x30}}),
         cat({kRedBgr, kGreenBgr, kBlueBgr}), {kBlue, kGreen, kRed}},
        {"32-bit alpha byte counts with attribute bits 0", with({{"depth", 32}}),
         {10, 20, 30, 40, 1, 2, 3, 0}, {{30, 20, 10, 40}, {3, 2, 1, 0}}},
        {"16-bit without attribute bits is opaque", with({{"w", 4}, {"depth", 16}}),
         cat({le16(0x7c00), le16(0x83e0), le16(0x001f), le16(0x4210)}),
         {kRed, kGreen, kBlue, {131, 131, 131, 255}}},
        {"16-bit with an attribute bit takes bit 15 as alpha", with({{"depth", 16}, {"desc", 0x21}}),
         cat({le16(0x7c00), le16(0x83e0)}), {{255, 0, 0, 0}, kGreen}},
        {"15-bit is opaque whatever the attribute bits", with({{"depth", 15}, {"desc", 0x21}}),
         cat({le16(0x7c00), le16(0x03e0)}), {kRed, kGreen}},
        {"8-bit greyscale", with({{"type", 3}, {"depth", 8}}), {0x40, 0xff},
         {{64, 64, 64, 255}, {255, 255, 255, 255}}},
        {"16-bit greyscale carries alpha", with({{"type", 3}, {"depth", 16}}), {0x40, 0x80, 0x10, 0xff},
         {{64, 64, 64, 128}, {16, 16, 16, 255}}},
        {"colour map with an offset: indices below and beyond it are clear",
         [&] { TgaHeader h = mapped24; h.mapFirst = 2; h.mapLength = 2; h.width = 4; return h; }(),
         cat({kRedBgr, kGreenBgr, {0, 2, 3, 4}}), {kClear, kRed, kGreen, kClear}},
        {"colour map of 16-bit entries",
         with({{"type", 1}, {"mapType", 1}, {"depth", 8}, {"mapBits", 16}, {"mapLength", 1}, {"w", 1}}),
         cat({le16(0x7c00), {0}}), {kRed}},
        {"colour map of 32-bit entries",
         with({{"type", 1}, {"mapType", 1}, {"depth", 8}, {"mapBits", 32}, {"mapLength", 1}, {"w", 1}}),
         {1, 2, 3, 4, 0}, {{3, 2, 1, 4}}},
        {"run-length colour-mapped",
         [&] { TgaHeader h = mapped24; h.type = 9; h.mapLength = 2; h.width = 3; return h; }(),
         cat({kRedBgr, kGreenBgr, {0x81, 1, 0x00, 0}}), {kGreen, kGreen, kRed}},
        {"run-length packets run across rows", with({{"type", 10}, {"w", 3}, {"h", 2}}),
         cat({{0x83}, kRedBgr, {0x01}, kGreenBgr, kBlueBgr}), {kRed, kRed, kRed, kRed, kGreen, kBlue}},
        {"a 128-pixel run fills the 5 missing pixels and decoding ends", with({{"type", 11}, {"depth", 8}, {"w", 6}}),
         {0x00, 0x10, 0xff, 0x20, 0x99}, {{16, 16, 16, 255}, {32, 32, 32, 255}, {32, 32, 32, 255},
                                         {32, 32, 32, 255}, {32, 32, 32, 255}, {32, 32, 32, 255}}},
        {"a raw packet reads only the pixels still missing", with({{"type", 11}, {"depth", 8}}),
         {0x7f, 0x11, 0x22}, {{17, 17, 17, 255}, {34, 34, 34, 255}}},
        {"run-length 16-bit greyscale", with({{"type", 11}, {"depth", 16}}), {0x81, 0x40, 0x80},
         {{64, 64, 64, 128}, {64, 64, 64, 128}}},
        {"the ID field is skipped", with({{"id", 3}, {"w", 1}}), cat({{'a', 'b', 'c'}, kBlueBgr}), {kBlue}},
        {"a true-colour image with a colour map ignores the map",
         with({{"mapType", 1}, {"mapBits", 24}, {"mapLength", 1}, {"w", 1}}), cat({kWhiteBgr, kGreenBgr}),
         {kGreen}},
    };
}

TEST(TgaTest, DecodesEveryTypeDepthAndOrientation) {
    for (const DecodeCase& c : decodeCases()) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto image = decodeTga(tga(c.header, c.body), error);
        // A refused file ends the whole test here, since the checks below dereference the image.
        // Wrong sizes or pixels only mark the case as failed and the loop goes on.
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->width, c.header.width);
        EXPECT_EQ(image->height, c.header.height);
        EXPECT_EQ(pixelsOf(*image), c.want);
    }
}

struct RefuseCase {
    const char* name;
    Bytes file;
    const char* message;
};

// Each file breaks one rule, and the whole message is compared, so a refusal for another reason
// also fails.
TEST(TgaTest, RefusesDamagedFilesWithTheReason) {
    const Bytes pixel = kRedBgr;
    // Sizes are chosen to sit just past a limit: 17 bytes is one less than a header, nine 3-byte
    // map entries need 27 bytes and get 26, and two 24-bit pixels need 6 and get 5. The number in
    // "unsupported image type" is the image type even when the width, height or map type is at
    // fault. The 1-byte map case has 8 bytes, more than the 7 it needs, so only the entry size can
    // be the cause. A lone 0x80 run yields one of four pixels before the data ends. The 65535 case
    // must be refused for its size, although its 4096 bytes are also far too few.
    const RefuseCase cases[] = {
        {"17 bytes", Bytes(17, 0), "TGA: truncated header"},
        {"image type 4", tga(with({{"type", 4}}), pixel), "TGA: unsupported image type 4"},
        {"width 0", tga(with({{"w", 0}}), pixel), "TGA: unsupported image type 2"},
        {"height 0", tga(with({{"type", 10}, {"h", 0}}), pixel), "TGA: unsupported image type 10"},
        {"colour-map type 2", tga(with({{"mapType", 2}}), pixel), "TGA: unsupported image type 2"},
        {"type 10 at depth 8", tga(with({{"type", 10}, {"depth", 8}}), pixel),
         "TGA: unsupported pixel depth 8 for type 10"},
        {"colour-mapped without a map", tga(with({{"type", 1}, {"depth", 8}}), pixel),
         "TGA: unsupported pixel depth 8 for type 1"},
        {"greyscale at depth 24", tga(with({{"type", 3}}), pixel), "TGA: unsupported pixel depth 24 for type 3"},
        {"1-byte map entries", tga(with({{"mapType", 1}, {"mapBits", 8}, {"mapLength", 1}}), Bytes(8, 0)),
         "TGA: bad colour map"},
        {"map past the end", tga(with({{"mapType", 1}, {"mapBits", 24}, {"mapLength", 9}}), Bytes(26, 0)),
         "TGA: bad colour map"},
        {"ID field past the end", tga(with({{"id", 9}}), pixel), "TGA: truncated pixel data"},
        {"ID field past the end, run-length", tga(with({{"type", 11}, {"depth", 8}, {"id", 9}}), pixel),
         "TGA: truncated RLE data"},
        {"one byte short", tga(with({}), cat({kRedBgr, {0, 0}})), "TGA: truncated pixel data"},
        {"too few bytes for the pixel count", tga(with({{"type", 11}, {"depth", 8}, {"w", 16}, {"h", 16}}), {0xff, 1}),
         "TGA: truncated RLE data"},
        {"packets end early", tga(with({{"type", 11}, {"depth", 8}, {"h", 2}}), {0x80, 0x10}),
         "TGA: truncated RLE data"},
        {"run packet cut", tga(with({{"type", 10}, {"h", 2}}), {0x83, 1, 2}), "TGA: truncated RLE packet"},
        {"raw packet cut", tga(with({{"type", 11}, {"depth", 8}, {"h", 2}}), {0x03, 1, 2, 3}),
         "TGA: truncated RLE packet"},
        {"65535 x 65535", tga(with({{"type", 10}, {"w", 65535}, {"h", 65535}}), Bytes(4096, 0)),
         "TGA: image too large (65535x65535)"},
    };
    for (const RefuseCase& c : cases) {
        std::string error;
        EXPECT_FALSE(decodeTga(c.file, error)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
    }
}

// Greyscale run-length data with one run per 128 pixels: 1 MB of file that
// describes 8192 x 8192 pixels; the value of each file row is its index.
Bytes bigRunLength(std::uint16_t width, std::uint16_t height) {
    // Only the header is made here, with an empty body; the packets are appended below. Descriptor
    // 0 puts the first file row at the bottom, which the boundary test relies on.
    Bytes out = tga(with({{"type", 11}, {"depth", 8}, {"w", width}, {"h", height}, {"desc", 0}}), {});
    for (unsigned y = 0; y < height; ++y) {
        // Runs stop at the row's end. A row of 8192 takes 64 full runs, each 0xff and a value; a
        // row of 8193 adds one run of a single pixel, 0x80.
        for (unsigned left = width; left > 0;) {
            const unsigned n = std::min(left, 128u);
            out.push_back(static_cast<std::uint8_t>(0x80 | (n - 1)));
            // The cast keeps the row index modulo 256, so row 8191 is stored as 255 and row 256 as
            // 0 again.
            out.push_back(static_cast<std::uint8_t>(y));
            left -= n;
        }
    }
    return out;
}

// The largest accepted square, 8192 on a side, decodes to 256 MiB of pixels. One more column or
// one more row must be refused, and those files are complete, so missing data cannot be the
// reason.
TEST(TgaTest, SizeGateAtItsBoundary) {
    std::string error;
    auto image = decodeTga(bigRunLength(8192, 8192), error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->pixels.size(), std::size_t{8192} * 8192 * 4);
    EXPECT_EQ(image->pixels[0], 8191 & 0xff) << "the last file row is the top row";
    // Four bytes from the end is the red channel of the last pixel, which belongs to the bottom
    // row and so to file row 0.
    EXPECT_EQ(image->pixels[image->pixels.size() - 4], 0);
    // Frees the 256 MiB picture before the next files are built.
    image.reset();

    for (const auto& [w, h] : {std::pair{8193, 8192}, std::pair{8192, 8193}}) {
        // Removes the previous message, so that the comparison below can only match one set by
        // this call.
        error.clear();
        EXPECT_FALSE(decodeTga(bigRunLength(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)), error));
        EXPECT_EQ(error, "TGA: image too large (" + std::to_string(w) + "x" + std::to_string(h) + ")");
    }
}

TEST(TgaTest, DecodesTheSampleWriterOutput) {
    sampledata::Canvas canvas(37, 21, {10, 20, 30, 255});
    canvas.fillRect(3, 2, 20, 9, {200, 40, 40, 128});
    canvas.strokeRect(0, 0, 37, 21, 2, {255, 255, 255, 255});
    // The last pixel gets four different values, over the white border, so a swapped channel or a
    // flipped row changes the result.
    canvas.set(36, 20, {1, 2, 3, 4});
    for (const bool runLength : {false, true}) {
        for (const bool topDown : {false, true}) {
            SCOPED_TRACE(testing::Message() << "runLength " << runLength << " topDown " << topDown);
            std::string error;
            const auto image = decodeTga(sampledata::encodeTga(canvas, {32, runLength, topDown}), error);
            ASSERT_TRUE(image) << error;
            EXPECT_EQ(image->width, 37);
            EXPECT_EQ(image->height, 21);
            EXPECT_EQ(image->pixels, canvas.pixels());

            const auto opaque = decodeTga(sampledata::encodeTga(canvas, {24, runLength, topDown}), error);
            ASSERT_TRUE(opaque) << error;
            // Index 3 + 2 * 37 is the pixel at x 3, y 2, the first corner of the filled rectangle
            // and just inside the 2-pixel border. Its alpha of 128 has to come back as 255.
            EXPECT_EQ(pixelsOf(*opaque)[3 + 2 * 37], (Px{200, 40, 40, 255})) << "24 bits carry no alpha";
        }
    }
}

// Thousands of damaged variants of valid files: each either decodes to a
// consistent picture or fails with a reason; none may crash or read outside
// its input (the sanitizer build runs this too).
TEST(TgaTest, SurvivesRandomDamage) {
    std::vector<Bytes> seeds;
    for (const DecodeCase& c : decodeCases()) seeds.push_back(tga(c.header, c.body));
    sampledata::Canvas canvas(9, 7, {50, 60, 70, 255});
    canvas.fillRect(2, 2, 4, 3, {255, 0, 0, 255});
    // These add writer-made files to the table's hand-made ones: one run-length with the bottom
    // row first, one uncompressed with the top row first.
    seeds.push_back(sampledata::encodeTga(canvas, {32, true, false}));
    seeds.push_back(sampledata::encodeTga(canvas, {24, false, true}));

    // A fixed seed makes a failure repeatable by its round number. The generator's sequence is set
    // by the C++ standard, and taking remainders avoids the library distributions, whose results
    // may differ between platforms.
    std::mt19937 random(20240611u);
    int decoded = 0;
    int refused = 0;
    for (int round = 0; round < 6000; ++round) {
        Bytes file = seeds[random() % seeds.size()];
        const int changes = 1 + static_cast<int>(random() % 6);
        // A cut can leave no bytes at all. The loop then stops, because the remainders below would
        // divide by zero.
        for (int i = 0; i < changes && !file.empty(); ++i) {
            // Out of ten values, 0 shortens the file by at least one byte, 1 appends a byte, 2 to
            // 5 overwrite one within the first 18 bytes, and 6 to 9 overwrite one anywhere.
            const unsigned what = random() % 10;
            if (what == 0) {
                file.resize(random() % file.size());
            } else if (what == 1) {
                file.push_back(static_cast<std::uint8_t>(random()));
            } else {
                // Mostly the header, where a change does the most.
                const std::size_t span = what < 6 ? std::min<std::size_t>(file.size(), 18) : file.size();
                file[random() % span] = static_cast<std::uint8_t>(random());
            }
        }
        std::string error;
        const auto image = decodeTga(file, error);
        if (image) {
            ++decoded;
            ASSERT_GT(image->width, 0);
            ASSERT_GT(image->height, 0);
            // The operands are widened before multiplying, so the product is not computed in a
            // narrower type.
            ASSERT_EQ(image->pixels.size(), std::size_t(image->width) * std::size_t(image->height) * 4);
        } else {
            ++refused;
            // rfind with position 0 looks only at the start of the text, so the result is 0
            // exactly when the message has this prefix.
            ASSERT_EQ(error.rfind("TGA: ", 0), 0u) << "round " << round << ": '" << error << "'";
        }
        // The same bytes under another name meet the image library first (on
        // every eighth round: the library accepts cut TGA data and allocates
        // the whole picture the header asks for).
        if (round % 8 != 0) continue;
        std::string libraryError;
        const auto viaLibrary = decodeImage(file, "damaged.img", libraryError);
        if (viaLibrary) {
            ASSERT_EQ(viaLibrary->pixels.size(),
                      std::size_t(viaLibrary->width) * std::size_t(viaLibrary->height) * 4);
        } else {
            ASSERT_EQ(libraryError.rfind("image decode failed: ", 0), 0u) << libraryError;
            // The check goes one way only: whatever decodeImage refuses, decodeTga must have
            // refused too. The library may accept files that decodeTga turns down.
            ASSERT_FALSE(image) << "round " << round << ": the TGA decoder read it";
        }
    }
    // Both outcomes must be common, or the damage would be too mild or too harsh for the 6000
    // rounds to exercise both paths.
    EXPECT_GT(decoded, 100);
    EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace tvx::core
