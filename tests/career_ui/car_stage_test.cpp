// The car stage's helpers: the paint shop's decal list (thumbnails, the
// stored spelling of archive and folder names), the colour conversions and
// the file name of a path.

#include <gtest/gtest.h>

#include "career_ui/car_stage.h"
#include "log_capture.h"
#include "memory_archive.h"

namespace tvx::career_ui {
namespace {

// The list is matched against archive names stored with mixed case and both kinds of slash.
// Lookups use the normalised path, while the menu path keeps the stored case and always has
// backslashes.
TEST(DecalCatalogue, ThumbnailsAndStoredNames) {
    test::MemoryGame game;
    game.archive->add("Paintshop\\cara_01\\Tribal_03.tga", {1});
    game.archive->add("Paintshop\\cara_01\\Tribal_03_GUI.jpg", {1});
    game.archive->add("Paintshop/CARA_01/Flames_01.tga", {1});  // no thumbnail
    game.archive->add("Paintshop/CARA_01/Stripes_02.TGA", {1});
    game.archive->add("Paintshop/CARA_01/Stripes_02_GUI.jpg", {1});
    // The car model lists its decals by their normalised paths.
    const std::vector<std::string> decals{"paintshop/cara_01/flames_01.tga", "paintshop/cara_01/stripes_02.tga",
                                          "paintshop/cara_01/tribal_03.tga"};
    tvx::test::LogCapture log;
    const std::vector<DecalEntry> list = decalCatalogue(game.vfs, decals);
    // The decal without a thumbnail drops out, but the others keep their index in the list passed
    // in: 1 and 2, not 0 and 1. Code that picks a decal by its place in the result would choose
    // the wrong one.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].index, 1);
    // The thumbnail name is the normalised decal path with its extension replaced by _GUI.jpg;
    // that suffix keeps its capitals.
    EXPECT_EQ(list[0].thumbnail, "paintshop/cara_01/stripes_02_GUI.jpg");
    EXPECT_EQ(list[0].menuPath, "Paintshop\\CARA_01\\Stripes_02.TGA");
    EXPECT_EQ(list[1].index, 2);
    EXPECT_EQ(list[1].menuPath, "Paintshop\\cara_01\\Tribal_03.tga") << "split at the stored backslashes";
    EXPECT_EQ(log.count("paint shop: decal paintshop/cara_01/flames_01.tga has no thumbnail "
                        "paintshop/cara_01/flames_01_GUI.jpg; skipped"),
              1)
        << log.text();
}

TEST(StageColours, ConversionsAndFileNames) {
    struct Case {
        std::array<float, 3> hsv, rgb;
    };
    // Hue is in degrees, saturation and value run from 0 to 1. For {60, 0.5, 1} the lowest channel
    // is 1 * (1 - 0.5) = 0.5, which gives {1, 1, 0.5}.
    const Case cases[] = {
        {{0, 0, 0.5f}, {0.5f, 0.5f, 0.5f}},  {{0, 1, 1}, {1, 0, 0}},     {{120, 1, 1}, {0, 1, 0}},
        {{240, 1, 1}, {0, 0, 1}},            {{60, 0.5f, 1}, {1, 1, 0.5f}}, {{300, 1, 0.5f}, {0.5f, 0, 0.5f}},
    };
    for (const Case& c : cases) {
        const auto rgb = hsvToRgb(c.hsv[0], c.hsv[1], c.hsv[2]);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], c.rgb[i], 1e-6) << c.hsv[0];
        const auto hsv = rgbToHsv(c.rgb[0], c.rgb[1], c.rgb[2]);
        // Greys do not survive the round trip: hue 0 goes in and -1 comes back, so callers must
        // handle a negative hue.
        if (c.hsv[1] == 0) {
            EXPECT_EQ(hsv[0], -1) << "a grey has no hue";
            EXPECT_EQ(hsv[1], 0);
        } else {
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(hsv[i], c.hsv[i], 1e-4) << c.hsv[0];
        }
    }
    // A hue of 360 is accepted and gives the same red as 0.
    EXPECT_EQ(hsvToRgb(360, 1, 1), (std::array<float, 3>{1, 0, 0}));
    // Either slash ends a folder name, even mixed within one path, and a name without any comes
    // back whole.
    EXPECT_EQ(fileNameOf("Paintshop\\cara_01/Flames.tga"), "Flames.tga");
    EXPECT_EQ(fileNameOf("a\\b\\c.tga"), "c.tga");
    EXPECT_EQ(fileNameOf("plain"), "plain");
}

}  // namespace
}  // namespace tvx::career_ui
