#include "core/image.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <zlib.h>

#include "image_writer.h"
#include "temp_dir.h"

namespace tvx::core {
namespace {

using sampledata::Bytes;
using sampledata::Canvas;
using test::TempDir;

void put32be(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putChunk(Bytes& out, const char* type, const Bytes& data) {
    put32be(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t at = out.size();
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
        for (std::uint32_t y = 0; y <= height; ++y) {
            z.next_in = row.data();
            z.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
            const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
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

Canvas testCard() {
    Canvas canvas(40, 30, {20, 40, 200, 255});
    canvas.fillRect(5, 5, 20, 10, {250, 200, 0, 255});
    canvas.strokeRect(0, 0, 40, 30, 3, {255, 255, 255, 255});
    canvas.set(39, 29, {1, 2, 3, 77});
    return canvas;
}

// A 2x1 TGA that stb_image refuses (true-colour with a colour map) but our
// decoder reads.
Bytes tgaWithUnusedMap() {
    return {0, 1, 2, 0, 0, 1, 0, 24, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0x20,
            9, 9, 9,                  // the map's one entry
            0, 0, 255, 255, 0, 0};    // red, blue
}

Image imageOf(const Canvas& canvas) {
    return {canvas.width(), canvas.height(), canvas.pixels()};
}

TEST(ImageDecodeTest, TgaNamesGoToTheTgaDecoderAlone) {
    const Bytes png = sampledata::encodePng(testCard());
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
    image.reset();

    for (const auto& [w, h] : {std::pair{8193u, 8192u}, std::pair{8192u, 8193u}}) {
        error.clear();
        EXPECT_FALSE(decodeImage(blackPng(w, h, false), "big.png", error)) << w << "x" << h;
        EXPECT_EQ(error, "image decode failed: image too large");
    }
}

TEST(ImageDecodeTest, DecodesTheSampleWriterPng) {
    std::string error;
    const auto image = decodeImage(sampledata::encodePng(testCard()), "menu/card.png", error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, 40);
    EXPECT_EQ(image->height, 30);
    EXPECT_EQ(image->pixels, testCard().pixels());
}

TEST(ImageFileTest, LoadReportsMissingAndUnreadableFiles) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(loadImageFile(dir / "missing.png", error));
    EXPECT_EQ(error, "cannot open " + (dir / "missing.png").string());
    EXPECT_FALSE(loadImageFile(dir.path(), error));
    EXPECT_EQ(error, "cannot read " + dir.path().string());

    test::writeFile(dir / "Menu" / "BACK.TGA", sampledata::encodeTga(testCard(), {32, true, false}));
    const auto image = loadImageFile(dir / "Menu" / "BACK.TGA", error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->pixels, testCard().pixels());
}

TEST(ImageFileTest, PngRoundTripIntoNewFolders) {
    TempDir dir;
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
            gradient.set(x, y, {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5), 128, 90});
        }
    }
    const auto path = dir / "covers" / "COVER1.JPG";
    std::string error;
    ASSERT_TRUE(writeJpg(path, imageOf(gradient), 90, error)) << error;
    const auto back = loadImageFile(path, error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->width, 64);
    ASSERT_EQ(back->height, 48);
    long worst = 0;
    for (std::size_t i = 0; i < back->pixels.size(); ++i) {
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
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.jpg"));

    // A file where a folder should be: the folder cannot be made, the write fails.
    test::writeFile(dir / "blocker", std::string("x"));
    const Image one{1, 1, {1, 2, 3, 4}};
    std::string error;
    EXPECT_FALSE(writePng(dir / "blocker" / "shot.png", one, error));
    EXPECT_EQ(error, "cannot write " + (dir / "blocker" / "shot.png.tmp").string() + ": Not a directory");
    EXPECT_FALSE(writeJpg(dir / "blocker" / "cover.jpg", one, 90, error));
    EXPECT_EQ(error, "cannot write " + (dir / "blocker" / "cover.jpg.tmp").string() + ": Not a directory");
}

}  // namespace
}  // namespace tvx::core
