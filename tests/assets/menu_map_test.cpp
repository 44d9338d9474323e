// Menu maps: reading, hit testing, writing, map names, and rectangles found
// in hit images, with the sample main menu's map checked against its image.

#include "assets/menu_map.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "image_writer.h"
#include "menu_layout.h"
#include "sample_game.h"

namespace tvx::assets {
namespace {

using sampledata::Bytes;
using sampledata::Canvas;
using sampledata::Rgba;

// Checks the menu map code in both directions: bytes read into rectangles and written back, and
// rectangles derived from the pixels of a picture. Small canvases are drawn in memory, turned into
// images and scanned, so the expected corners can be counted by hand. The last test joins the two
// routes: the map stored in the sample game must equal the one scanned from its picture. The
// helpers record a failure and hand back an empty result, so a test carries on after one.
core::Image imageOf(const Canvas& c) { return {c.width(), c.height(), c.pixels()}; }

std::vector<MenuMapRect> rectsOf(const core::Image& image) {
    std::string error;
    // A refused image fails here with its reason, so a test that expects no rectangles can't pass
    // on the empty list returned below.
    const auto map = menuMapFromImage(image, error);
    EXPECT_TRUE(map) << error;
    return map ? map->rects : std::vector<MenuMapRect>{};
}

// The 6x5 canvas is just large enough to put a block's corner in both allowed and refused columns
// and rows.
std::vector<MenuMapRect> blockAt(int x, int y, int w, int h, Rgba colour = {10, 20, 30}) {
    Canvas c(6, 5);
    c.fillRect(x, y, w, h, colour);
    return rectsOf(imageOf(c));
}

// The result refers into `game`, which must outlive it; the static empty buffer keeps the
// reference valid when the path isn't found. Paths are compared exactly, including case.
const Bytes& sampleFile(const sampledata::SampleGame& game, const std::string& path) {
    const auto it = std::find_if(game.files.begin(), game.files.end(),
                                 [&](const sampledata::GameFile& f) { return f.path == path; });
    EXPECT_NE(it, game.files.end()) << path;
    static const Bytes none;
    return it == game.files.end() ? none : it->data;
}

TEST(MenuMap, ReadsRecordsAndRefusesBadFiles) {
    std::string error = "untouched";
    const auto empty = readMenuMap({}, error);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->rects.empty());
    EXPECT_EQ(empty->hitTest(0, 0), 0u);

    // The second record covers a single point: equal edges are valid, since only left > right or
    // top > bottom counts as inverted.
    const std::vector<MenuMapRect> two = {{1, 2, 3, 4, 0x01020304}, {5, 5, 5, 5, 9}};
    const auto map = readMenuMap(writeMenuMap(two), error);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->rects, two);
    // A successful read leaves the caller's error text alone.
    EXPECT_EQ(error, "untouched");

    EXPECT_FALSE(readMenuMap(Bytes(19, 0), error));
    EXPECT_EQ(error, "menumap: size 19 is not a multiple of 20");
    EXPECT_FALSE(readMenuMap(Bytes(25, 0), error));
    EXPECT_EQ(error, "menumap: size 25 is not a multiple of 20");
    // Records are numbered from 0: the second has left 4 beyond right 3, so the message names
    // record 1.
    const std::vector<MenuMapRect> inverted = {{0, 0, 1, 1, 1}, {4, 0, 3, 1, 2}};
    EXPECT_FALSE(readMenuMap(writeMenuMap(inverted), error));
    EXPECT_EQ(error, "menumap: inverted rect at record 1");
    const std::vector<MenuMapRect> upsideDown = {{0, 4, 1, 3, 1}};
    EXPECT_FALSE(readMenuMap(writeMenuMap(upsideDown), error));
    EXPECT_EQ(error, "menumap: inverted rect at record 0");
}

TEST(MenuMap, HitTestTakesTheFirstRectangleWithEdgesInclusive) {
    const MenuMap map{{{0, 0, 9, 9, 1}, {5, 5, 20, 20, 2}, {30, 30, 30, 30, 3}}};
    // Both of the first two rectangles contain (9, 9), and the earlier one wins.
    EXPECT_EQ(map.hitTest(9, 9), 1u);
    EXPECT_EQ(map.hitTest(10, 5), 2u);
    EXPECT_EQ(map.hitTest(20, 20), 2u);
    EXPECT_EQ(map.hitTest(21, 20), 0u);
    EXPECT_EQ(map.hitTest(30, 30), 3u);
    EXPECT_EQ(map.hitTest(30, 31), 0u);
    EXPECT_EQ(map.hitTest(-1, 0), 0u);
    EXPECT_EQ(map.hitTest(0, -1), 0u);
    // Without the first rectangle, (5, 5) falls to the second, so order alone decides an overlap.
    EXPECT_EQ(hitTest(std::span(map.rects).subspan(1), 5, 5), 2u);
}

TEST(MenuMap, WritesTwentyBytesPerRecord) {
    EXPECT_TRUE(writeMenuMap({}).empty());
    const std::vector<MenuMapRect> one = {{1, 2, 3, 4, 0x01020304}};
    // Left, top, right, bottom and value are each four bytes, low byte first: 0x01020304 ends the
    // record as 4, 3, 2, 1.
    EXPECT_EQ(writeMenuMap(one), (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 4, 3, 2, 1}));
    // The writer doesn't check edges, which is what lets the reader test above build its inverted
    // records.
    const std::vector<MenuMapRect> inverted = {{7, 0, 1, 0, 0}};
    EXPECT_EQ(writeMenuMap(inverted).size(), 20u);
}

TEST(MenuMap, MapPaths) {
    EXPECT_EQ(menuMapPath("menu\\main\\main_hit.tga", true), "menu\\main\\main_hit.HIT");
    EXPECT_EQ(menuMapPath("menu\\main\\main_ref.TGA", false), "menu\\main\\main_ref.REF");
    EXPECT_EQ(menuMapPath("abc", false), "abc.REF");
    EXPECT_EQ(menuMapPath("", true), ".HIT");
}

TEST(MenuMap, BlocksOfImages) {
    // Red, green and blue fill the upper three bytes and the lowest stays 0: 10, 20, 30 gives
    // 0x0A141E00.
    const std::uint32_t colour = 10u << 24 | 20u << 16 | 30u << 8;
    EXPECT_EQ(blockAt(1, 0, 3, 3), (std::vector<MenuMapRect>{{1, 0, 3, 2, colour}}));
    // Column 3 is the last one a corner may take at width 6.
    EXPECT_EQ(blockAt(3, 0, 3, 3), (std::vector<MenuMapRect>{{3, 0, 5, 2, colour}}));
    EXPECT_TRUE(blockAt(0, 0, 3, 3).empty());  // corner in column 0
    EXPECT_TRUE(blockAt(4, 0, 2, 2).empty());  // corner in the last two columns
    EXPECT_TRUE(blockAt(1, 3, 2, 2).empty());  // corner in the last two rows
    EXPECT_TRUE(blockAt(1, 0, 1, 3).empty());  // one pixel wide
    EXPECT_TRUE(blockAt(1, 1, 3, 1).empty());  // one row high

    Canvas ell(6, 5);
    ell.set(1, 1, {1, 1, 1});
    ell.set(2, 1, {1, 1, 1});
    ell.set(1, 2, {1, 1, 1});
    // The top row reaches column 2, but the right edge is 1, as in row 2 where only column 1 is
    // set. So left may equal right here, although a block one pixel wide gives nothing.
    EXPECT_EQ(rectsOf(imageOf(ell)), (std::vector<MenuMapRect>{{1, 1, 1, 2, 0x01010100}}));

    Canvas pair(8, 5);
    pair.fillRect(1, 1, 2, 3, {200, 0, 0});
    pair.fillRect(3, 1, 3, 3, {0, 200, 0});
    // Touching blocks merge whatever their colours: columns 1 to 2 and 3 to 5 become 1 to 5, with
    // the value of the red top left corner.
    EXPECT_EQ(rectsOf(imageOf(pair)), (std::vector<MenuMapRect>{{1, 1, 5, 3, 200u << 24}}));

    Canvas alpha(6, 5, {0, 0, 0, 255});
    alpha.fillRect(1, 1, 3, 3, {0, 0, 0, 200});  // black with alpha: clear
    EXPECT_TRUE(rectsOf(imageOf(alpha)).empty());
    alpha.fillRect(1, 1, 3, 3, {0, 0, 1, 0});  // blue 1 without alpha: set
    EXPECT_EQ(rectsOf(imageOf(alpha)).size(), 1u);

    // Fully coloured, yet too small: with column 0 and the last two columns barred, width 3 leaves
    // no place for a corner, nor does height 2 with its last two rows barred.
    Canvas narrow(3, 5, {9, 9, 9});
    EXPECT_TRUE(rectsOf(imageOf(narrow)).empty());
    Canvas low(6, 2, {9, 9, 9});
    EXPECT_TRUE(rectsOf(imageOf(low)).empty());
}

TEST(MenuMap, ImageWithTooFewPixelBytesIsRefused) {
    core::Image image{6, 5, std::vector<std::uint8_t>(6 * 5 * 4 - 1, 0)};
    std::string error;
    EXPECT_FALSE(menuMapFromImage(image, error));
    EXPECT_EQ(error, "menumap: a 6x5 image needs 120 pixel bytes, it has 119");
    // The size must be worked out in unsigned 64 bits: 4 * (2^31 - 1)^2 is just below 2^64, while
    // 32 bits would wrap it to 4.
    image = {0x7FFFFFFF, 0x7FFFFFFF, {}};
    EXPECT_FALSE(menuMapFromImage(image, error));
    EXPECT_EQ(error, "menumap: a 2147483647x2147483647 image needs 18446744056529682436 pixel bytes, it has 0");
    // A negative side needs no pixel bytes, so the empty buffer is accepted.
    image = {-4, 100, {}};
    ASSERT_TRUE(menuMapFromImage(image, error));
}

TEST(MenuMap, SampleMainMenuHitMapMatchesItsImage) {
    const sampledata::SampleGame game = sampledata::buildSampleGame();
    std::string error;
    const auto map = readMenuMap(sampleFile(game, menuMapPath("menu\\main\\main_hit.tga", true)), error);
    ASSERT_TRUE(map) << error;
    const auto image = core::decodeImage(sampleFile(game, "menu\\main\\main_hit.tga"), "main_hit.tga", error);
    ASSERT_TRUE(image) << error;
    // Compares order and values as well as edges.
    EXPECT_EQ(rectsOf(*image), map->rects);
    // The pick key of the quick-race button sits in byte 2 of its value.
    const sampledata::Box quick = sampledata::kMainButtons[1];
    // The button's last pixel, at x + w - 1 and y + h - 1, still hits because edges are inclusive.
    const std::uint32_t value = map->hitTest(quick.x + quick.w - 1, quick.y + quick.h - 1);
    // Byte 2 is where the scan puts green; it is moved to the top byte to compare with the key.
    EXPECT_EQ(((value >> 16) & 0xFF) << 24, 0xFC000000u);
    EXPECT_EQ(map->hitTest(quick.x - 1, quick.y), 0u);

    const auto ref = readMenuMap(sampleFile(game, menuMapPath("menu\\main\\main_ref.tga", false)), error);
    ASSERT_TRUE(ref) << error;
    // Only the number of rectangles has to agree between the two maps.
    EXPECT_EQ(ref->rects.size(), map->rects.size());
}

}  // namespace
}  // namespace tvx::assets
