// The asset cache: one texture per normalised path, failures remembered and
// reported once, release, and the order of destruction.

#include "scene/asset_cache.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/ascii.h"
#include "core/image.h"
#include "recording_renderer.h"
#include "scene/model.h"
#include "scene_fixtures.h"

namespace tvx::scene {
namespace {

using tvx::test::RecordingRenderer;

TEST(AssetCache, TwoSpellingsShareOneTextureAndOneRead) {
    test::SampleModels game;
    RecordingRenderer renderer;
    AssetCache cache(&renderer, &game.vfs);
    // Backslashes and capitals here, and a "./" step below, both come down to the key
    // images/stock_b.tga.
    const std::uint32_t handle = cache.texture("Images\\STOCK_B.TGA");
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(cache.texture("images/./stock_b.tga"), handle);
    // One read shows that the second request was answered from the cache. The count is taken
    // before the test reads the same file itself further down.
    EXPECT_EQ(game.archive->readsOf("images/stock_b.tga"), 1);
    EXPECT_FALSE(cache.textureFailed("IMAGES/STOCK_B.TGA"));

    const auto* texture = renderer.texture(handle);
    ASSERT_NE(texture, nullptr);
    // The texture carries the normalised path, not the spelling of the first request. Later tests
    // use this name to tell which image a handle stands for.
    EXPECT_EQ(texture->desc.name, "images/stock_b.tga");
    EXPECT_EQ(texture->desc.filter, render::TextureFilter::Trilinear);
    EXPECT_EQ(texture->desc.wrapU, render::TextureWrap::Repeat);
    EXPECT_EQ(texture->desc.wrapV, render::TextureWrap::Repeat);
    EXPECT_TRUE(texture->desc.mipmaps);
    EXPECT_EQ(texture->desc.reserved, 0);
    std::string error;
    const auto image = core::decodeImage(*game.vfs.read("images/stock_b.tga"), "stock_b.tga", error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(texture->desc.width, static_cast<std::uint32_t>(image->width));
    // The expected pixels come from a separate decode of the same file, so the upload must pass
    // them on unchanged.
    EXPECT_EQ(texture->pixels, image->pixels);
}

TEST(AssetCache, FailuresAreRememberedAndReportedOnceUntilRelease) {
    test::SampleModels game;
    // Three bytes are fewer than a TGA header needs, so this file is found but cannot be decoded.
    // That gives a second kind of failure beside the missing file: the missing one is logged as
    // debug, the broken one as a warning.
    game.archive->add("images/broken.tga", {1, 2, 3});
    RecordingRenderer renderer;
    AssetCache cache(&renderer, &game.vfs);
    test::LogCapture log;
    EXPECT_EQ(cache.texture("Images/None.tga"), 0u);
    // The count is kept after the first failure. The next request uses another spelling and must
    // leave it as it is, so failures are remembered under the normalised path too.
    const int lookups = game.archive->lookups;
    EXPECT_EQ(cache.texture("images\\NONE.TGA"), 0u);
    EXPECT_EQ(game.archive->lookups, lookups) << "a failure is not tried again";
    EXPECT_EQ(cache.texture("images/broken.tga"), 0u);
    EXPECT_EQ(cache.texture("images/broken.tga"), 0u);
    EXPECT_NE(cache.texture("images/trim_01.tga"), 0u);
    EXPECT_EQ(log.count("[debug] texture images/none.tga not found"), 1) << log.text();
    EXPECT_EQ(log.count("[warn] texture images/broken.tga: "), 1) << log.text();
    EXPECT_TRUE(cache.textureFailed("images/none.tga"));
    EXPECT_TRUE(cache.textureFailed("images/broken.tga"));
    EXPECT_FALSE(cache.textureFailed("images/trim_01.tga"));
    // A path that was never requested does not count as failed: the query reports remembered
    // failures and does not try the file.
    EXPECT_FALSE(cache.textureFailed("images/never_asked.tga"));

    cache.releaseTextures();
    EXPECT_EQ(renderer.liveTextures(), 0u);
    EXPECT_TRUE(cache.textures.empty());
    // The release forgets failures along with textures, so a path that failed before may be tried
    // again.
    EXPECT_FALSE(cache.textureFailed("images/none.tga"));
    EXPECT_NE(cache.texture("images/trim_01.tga"), 0u);
    EXPECT_EQ(game.archive->readsOf("images/trim_01.tga"), 2) << "read again after the release";
}

// The models go first (and with them their meshes), then every texture,
// each exactly once.
TEST(AssetCache, DestructionDropsTheModelsThenDestroysEveryTextureOnce) {
    test::SampleModels game;
    auto journal = std::make_shared<tvx::test::Journal>();
    RecordingRenderer renderer("r", journal);
    {
        AssetCache cache(&renderer, &game.vfs);
        ASSERT_TRUE(loadModel(cache, "CARA_01.QVT"));
        ASSERT_TRUE(loadModel(cache, "STOCK_B_L.qvt"));
        // A failed request leaves an entry without a texture. Its handle is 0, and the last check
        // of this test makes sure that 0 is not handed to destroyTexture.
        cache.texture("images/missing.tga");
        ASSERT_GT(renderer.liveMeshes(), 0u);
        // Clearing at the end of the scope leaves only what the cache's destructor causes in the
        // journal. The journal and the renderer live outside the scope so that they can be
        // examined afterwards.
        journal->clear();
    }
    EXPECT_EQ(renderer.liveTextures(), 0u);
    EXPECT_EQ(renderer.liveMeshes(), 0u);
    std::vector<std::string> textures;
    // The last mesh entry is compared with the first texture entry: if it comes earlier, every
    // mesh went before every texture. The first texture starts at the journal's size so that any
    // index found is smaller.
    std::size_t lastMesh = 0, firstTexture = journal->size();
    for (std::size_t i = 0; i < journal->size(); ++i) {
        const std::string& entry = (*journal)[i];
        if (entry.starts_with("r: destroyMesh")) lastMesh = i;
        if (entry.starts_with("r: destroyTexture")) {
            firstTexture = std::min(firstTexture, i);
            textures.push_back(entry);
        }
    }
    EXPECT_LT(lastMesh, firstTexture);
    std::sort(textures.begin(), textures.end());
    // Sorting puts equal entries side by side, so a handle destroyed twice would show up as a
    // neighbouring pair.
    EXPECT_EQ(std::adjacent_find(textures.begin(), textures.end()), textures.end()) << "a texture destroyed twice";
    EXPECT_EQ(textures.size(), 9u) << "seven textures of the car, two of the wheel";
    EXPECT_EQ(std::count(textures.begin(), textures.end(), "r: destroyTexture 0"), 0);
}

// Releasing the textures while models that use them stay cached left those
// models with dead handles: a later load drew white, or another image once a
// new texture took the handle. The release drops the cached models too.
TEST(AssetCache, AModelLoadedAfterAReleaseGetsFreshTextures) {
    test::SampleModels game;
    RecordingRenderer renderer;
    AssetCache cache(&renderer, &game.vfs);
    const std::shared_ptr<Model> before = loadModel(cache, "STOCK_B_R.qvt");
    ASSERT_TRUE(before);
    cache.releaseTextures();
    EXPECT_TRUE(cache.models.empty());
    // Another image takes a freed handle first.
    ASSERT_NE(cache.texture("images/glass_01.tga"), 0u);

    const std::shared_ptr<Model> after = loadModel(cache, "stock_b_r.qvt");
    ASSERT_TRUE(after);
    // The old model is still held here, so its address cannot be reused and the comparison of
    // pointers is reliable.
    EXPECT_NE(after, before);
    EXPECT_EQ(game.archive->readsOf("stock_b_r.qvt"), 2);
    ASSERT_EQ(after->textures.size(), 2u);
    for (std::size_t i = 0; i < after->textures.size(); ++i) {
        const auto* texture = renderer.texture(after->textures[i]);
        ASSERT_NE(texture, nullptr) << i;
        // Comparing names catches a handle that is alive but belongs to another image, such as the
        // glass texture loaded in between. A check for null alone would miss that.
        EXPECT_EQ(texture->desc.name, "images/" + core::asciiLower(after->scene.textures[i].name));
    }
    // Each submesh keeps its own texture handle beside the index into the model's list, so these
    // copies have to be fresh as well.
    for (const Submesh& s : after->meshes.at(0).submeshes) {
        EXPECT_EQ(renderer.texture(s.texture)->desc.name,
                  s.textureIndex == 0 ? "images/stock_b.tga" : "images/tire_01.tga");
    }
}

}  // namespace
}  // namespace tvx::scene
