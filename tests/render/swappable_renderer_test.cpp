/*
 * Drives a SwappableRenderer whose back ends are RecordingRenderers, which log their calls in a
 * journal and keep what they were given. Tests create resources through the wrapper, install,
 * replace or remove a back end, then draw and follow the recorded handle to the back end's own
 * copy. Client handles must stay the same across a swap while the back end's may differ, so the
 * two are never compared directly. A test takes its raw reference to a back end before moving the
 * back end into the renderer, and may use it only until the next setRenderer call.
 */
#include "render/swappable_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "recording_renderer.h"

namespace tvx::render {
namespace {

using test::Journal;
using test::RecordingRenderer;

// Four bytes per pixel, all of the same value: solid(2, 2, 10) is 16 bytes of 10. The width is
// widened to size_t first so that the product is not computed in 32 bits.
std::vector<std::uint8_t> solid(std::uint32_t width, std::uint32_t height, std::uint8_t value) {
    return std::vector<std::uint8_t>(std::size_t{width} * height * 4, value);
}

// The callers' pixel vectors live at least until the create call they are passed to has returned,
// so the description may safely be built from a reference.
TextureDesc textureDesc(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& pixels,
                        std::string name) {
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.filter = TextureFilter::Linear;
    desc.wrapU = desc.wrapV = TextureWrap::Clamp;
    desc.mipmaps = false;
    desc.pixels = pixels;
    desc.name = std::move(name);
    return desc;
}

// The corners lie at x, x + 1 and x + 2, so one coordinate is enough to tell which triangle a back
// end holds: vertex 2 of triangle(10) is at 12.
std::vector<Vertex> triangle(float x) {
    std::vector<Vertex> v(3);
    for (std::size_t i = 0; i < 3; ++i) v[i].position = {x + float(i), 0, 0};
    return v;
}

MeshDesc meshDesc(const std::vector<Vertex>& vertices, const std::vector<std::uint32_t>& indices, std::string name) {
    MeshDesc desc;
    desc.vertices = vertices;
    desc.indices = indices;
    desc.name = std::move(name);
    return desc;
}

// rfind with start position 0 can match only at the beginning of the entry, which makes it a
// prefix test. Entries can therefore be counted whatever follows the name of the call.
std::size_t countEntries(const Journal& journal, const std::string& prefix) {
    return static_cast<std::size_t>(std::count_if(journal.begin(), journal.end(), [&](const std::string& entry) {
        return entry.rfind(prefix, 0) == 0;
    }));
}

// An entry that is absent gives journal.size(), so a caller has to compare the result with the
// size before relying on it as an index.
std::size_t position(const Journal& journal, const std::string& entry) {
    return static_cast<std::size_t>(std::find(journal.begin(), journal.end(), entry) - journal.begin());
}

// A swappable renderer holding three textures and two meshes, with a shared
// journal for its back ends.
class SwapTest : public ::testing::Test {
protected:
    // The textures are filled with 10, 20 and 30 and named tex0 to tex2, so each can be recognised
    // after a swap. Mesh a has indices and mesh b has none, which covers both kinds of mesh.
    void SetUp() override {
        auto first = std::make_unique<RecordingRenderer>("first", journal);
        // The pointer is taken before the move, which leaves the unique_ptr empty but the object
        // where it is.
        firstBackend = first.get();
        renderer.setRenderer(std::move(first));
        for (std::uint8_t i = 0; i < 3; ++i) {
            const auto pixels = solid(2, 2, static_cast<std::uint8_t>(10 * (i + 1)));
            textures.push_back(renderer.createTexture(textureDesc(2, 2, pixels, "tex" + std::to_string(i))));
        }
        const auto a = triangle(0), b = triangle(10);
        meshes.push_back(renderer.createMesh(meshDesc(a, {0, 1, 2}, "a")));
        meshes.push_back(renderer.createMesh(meshDesc(b, {}, "b")));
    }

    // The back end's texture that a draw of the client's texture handle reaches.
    static const RecordingRenderer::Texture* drawnTexture(SwappableRenderer& renderer, RecordingRenderer& backend,
                                                          std::uint32_t texture) {
        Sprite sprite;
        sprite.texture = texture;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so
        // compiles only in a function returning void.
        EXPECT_TRUE(renderer.beginFrame({}));
        renderer.beginCanvas({800, 600}, {0, 0, 800, 600});
        renderer.drawSprite(sprite);
        renderer.endFrame();
        // The recorded sprite carries the handle the wrapper translated to, not the client's, so
        // looking it up in the back end shows which texture was really reached. The result can be
        // null, which callers assert on.
        return backend.texture(backend.frames().back().sprites.back().texture);
    }
    // The same lookup for meshes, through a scene draw with frame parameters instead of a canvas
    // and a sprite.
    static const RecordingRenderer::Mesh* drawnMesh(SwappableRenderer& renderer, RecordingRenderer& backend,
                                                    std::uint32_t mesh) {
        DrawItem item;
        item.mesh = mesh;
        EXPECT_TRUE(renderer.beginFrame({}));
        renderer.setFrameParams({});
        renderer.draw(item);
        renderer.endFrame();
        return backend.mesh(backend.frames().back().draws.back().mesh);
    }

    // Shared ownership keeps the log readable after a back end is gone, which is how the "first:
    // deleted" entry can be checked at all.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    SwappableRenderer renderer;
    // Not owned: the renderer owns the back end, so this dangles once another one, or none, is
    // installed.
    RecordingRenderer* firstBackend = nullptr;
    // The client's handles in order of creation; their values must hold for the whole test,
    // through any swap.
    std::vector<std::uint32_t> textures, meshes;
};

TEST_F(SwapTest, SwapKeepsEveryHandleTextureAndMesh) {
    // Drops the entries from SetUp, so that positions in the journal count from the swap itself.
    journal->clear();
    auto second = std::make_unique<RecordingRenderer>("second", journal, Backend::Vulkan);
    RecordingRenderer& backend = *second;
    renderer.setRenderer(std::move(second));

    const Journal& j = *journal;
    EXPECT_EQ(countEntries(j, "first: destroyTexture"), 3u);
    EXPECT_EQ(countEntries(j, "first: destroyMesh"), 2u);
    EXPECT_EQ(countEntries(j, "second: createTexture"), 3u);
    EXPECT_EQ(countEntries(j, "second: createMesh"), 2u);
    // Three textures and two meshes are destroyed at positions 0 to 4, so the deletion must be
    // entry 5. An upload to the second back end before that point would push it further back.
    const std::size_t deleted = position(j, "first: deleted");
    ASSERT_LT(deleted, j.size());
    EXPECT_EQ(deleted, 5u) << "the old back end gives everything up before it is deleted";
    EXPECT_EQ(renderer.backend(), Backend::Vulkan);

    for (std::size_t i = 0; i < textures.size(); ++i) {
        const auto* texture = drawnTexture(renderer, backend, textures[i]);
        ASSERT_TRUE(texture) << i;
        EXPECT_EQ(texture->desc.name, "tex" + std::to_string(i));
        EXPECT_EQ(texture->desc.filter, TextureFilter::Linear);
        EXPECT_EQ(texture->pixels, solid(2, 2, static_cast<std::uint8_t>(10 * (i + 1))));
    }
    const auto* a = drawnMesh(renderer, backend, meshes[0]);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->desc.name, "a");
    EXPECT_EQ(a->indices, (std::vector<std::uint32_t>{0, 1, 2}));
    const auto* b = drawnMesh(renderer, backend, meshes[1]);
    ASSERT_TRUE(b);
    // Mesh b came from triangle(10), whose third corner is at 10 + 2.
    EXPECT_EQ(b->vertices[2].position[0], 12.0f);
    EXPECT_EQ(renderer.textureCount(), 3u);
    EXPECT_EQ(renderer.meshCount(), 2u);
}

TEST_F(SwapTest, RemovingTheBackendKeepsCopiesForTheNextOne) {
    renderer.setRenderer(nullptr);
    EXPECT_EQ(journal->back(), "first: deleted");
    EXPECT_FALSE(renderer.beginFrame({}));
    EXPECT_EQ(renderer.info().maxTextureSize, 0u);
    // With no back end the limits still have usable values: no texture size at all, and an
    // anisotropy of 1, not 0.
    EXPECT_EQ(renderer.info().maxAnisotropy, 1.0f);

    // changes made while no back end exists reach the next one
    const auto brighter = solid(2, 2, 99);
    // These calls can change only the wrapper's copies. One texture is rewritten, one is destroyed
    // and one is created, and the next back end must receive the outcome and not the state at the
    // time of removal.
    renderer.updateTexture(textures[1], brighter);
    renderer.destroyTexture(textures[2]);
    const auto c = triangle(20);
    // The empty index list replaces the old {0, 1, 2} instead of leaving it in place, which the
    // last check of this test confirms.
    renderer.updateMesh(meshes[0], c, {});
    const auto late = solid(1, 1, 7);
    const std::uint32_t lateTexture = renderer.createTexture(textureDesc(1, 1, late, "late"));
    EXPECT_EQ(lateTexture, textures[2]) << "the freed handle is reused";

    auto next = std::make_unique<RecordingRenderer>("next", journal);
    RecordingRenderer& backend = *next;
    renderer.setRenderer(std::move(next));
    // Two of the original textures and the late one; the destroyed texture must not be uploaded.
    EXPECT_EQ(backend.liveTextures(), 3u);
    EXPECT_EQ(backend.liveMeshes(), 2u);
    EXPECT_EQ(drawnTexture(renderer, backend, textures[0])->pixels, solid(2, 2, 10));
    EXPECT_EQ(drawnTexture(renderer, backend, textures[1])->pixels, brighter);
    EXPECT_EQ(drawnTexture(renderer, backend, lateTexture)->desc.name, "late");
    const auto* mesh = drawnMesh(renderer, backend, meshes[0]);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->vertices[0].position[0], 20.0f);
    EXPECT_TRUE(mesh->indices.empty());
}

TEST_F(SwapTest, ShortTextureUpdateIsIgnoredAndSurvivesASwap) {
    const auto full = solid(2, 2, 10);
    const auto shortUpdate = solid(1, 1, 200);  // 4 bytes of the 16 a 2x2 texture needs
    renderer.updateTexture(textures[0], shortUpdate);
    EXPECT_EQ(countEntries(*journal, "first: updateTexture"), 0u) << "nothing reaches the back end";
    // Here 1 is the back end's own handle, for the first texture it was given.
    EXPECT_EQ(firstBackend->texture(1)->pixels, full);

    std::vector<std::uint8_t> longer = solid(2, 2, 50);
    // 28 bytes in place of 16. The first 16 are all 50 and the surplus is 1, so a kept surplus
    // shows both in the pixels and in the byte count.
    longer.resize(longer.size() + 12, 1);  // extra bytes are not kept
    renderer.updateTexture(textures[0], longer);
    // Read before the swap, so it measures what the update stored. Three textures of 16 bytes, two
    // meshes of three vertices and three 4-byte indices are expected; keeping the surplus would
    // add 12.
    const std::uint64_t before = renderer.shadowBytes();

    auto second = std::make_unique<RecordingRenderer>("second", journal);
    RecordingRenderer& backend = *second;
    renderer.setRenderer(std::move(second));
    const auto* texture = drawnTexture(renderer, backend, textures[0]);
    ASSERT_TRUE(texture) << "still a real texture on the next back end, not white";
    EXPECT_EQ(texture->pixels, solid(2, 2, 50));
    EXPECT_EQ(before, 3u * 16 + 3 * sizeof(Vertex) * 2 + 3 * 4) << "exactly width x height x 4 bytes kept";
}

TEST(SwappableRendererTest, RefusedResourcesAreOfferedAgainOnUpdate) {
    SwappableRenderer renderer;
    auto owned = std::make_unique<RecordingRenderer>("gl");
    RecordingRenderer& backend = *owned;
    renderer.setRenderer(std::move(owned));
    // Set through the reference after installation, so the mesh created next, with no vertices, is
    // refused while the wrapper still returns a handle for it.
    backend.rejectEmptyMeshes = true;

    const std::uint32_t mesh = renderer.createMesh(MeshDesc{});
    EXPECT_NE(mesh, 0u) << "the copy stays even when the back end refuses";
    EXPECT_EQ(backend.liveMeshes(), 0u);
    const auto filled = triangle(0);
    renderer.updateMesh(mesh, filled, {});
    ASSERT_EQ(backend.liveMeshes(), 1u) << "the update uploads the refused mesh anew";
    const std::vector<std::uint32_t> indices = {0, 1, 2};
    renderer.updateMesh(mesh, triangle(5), indices);
    EXPECT_EQ(backend.liveMeshes(), 1u);
    // The first updateMesh became a creation in the back end, so only the second one counts as an
    // update.
    EXPECT_EQ(backend.mesh(1)->updates, 1u) << "later updates go to the back end's mesh";
    EXPECT_EQ(backend.mesh(1)->indices.size(), 3u);

    // 4 bytes where a 2x2 texture needs 16, so nothing can be uploaded until the full update
    // below.
    const auto tooFew = solid(1, 1, 0);
    const std::uint32_t texture = renderer.createTexture(textureDesc(2, 2, tooFew, "short"));
    EXPECT_NE(texture, 0u);
    EXPECT_EQ(backend.liveTextures(), 0u);
    const auto enough = solid(2, 2, 9);
    renderer.updateTexture(texture, enough);
    ASSERT_EQ(backend.liveTextures(), 1u);
    EXPECT_EQ(backend.texture(1)->pixels, enough);
    // An update passes pixels only, so the name must come from the description the wrapper kept at
    // creation.
    EXPECT_EQ(backend.texture(1)->desc.name, "short");
}

TEST(SwappableRendererTest, HandlesAreReusedAndMappedForDraws) {
    SwappableRenderer renderer;
    std::vector<std::uint32_t> handles;
    const auto pixels = solid(1, 1, 1);
    // No back end is installed yet; handles are given out by the wrapper alone, from 1 upwards.
    for (int i = 0; i < 10; ++i) handles.push_back(renderer.createTexture(textureDesc(1, 1, pixels, "t")));
    EXPECT_EQ(handles.front(), 1u);
    EXPECT_EQ(handles.back(), 10u);
    renderer.destroyTexture(3);
    renderer.destroyTexture(3);  // twice: ignored
    // 0 and 11 lie just outside the valid handles 1 to 10. Only the first destroyTexture(3)
    // counts, which leaves nine.
    renderer.destroyTexture(0);
    renderer.destroyTexture(11);
    EXPECT_EQ(renderer.textureCount(), 9u);
    EXPECT_EQ(renderer.createTexture(textureDesc(1, 1, pixels, "again")), 3u);

    // created without a back end: uploaded once one is installed
    auto owned = std::make_unique<RecordingRenderer>("gl");
    RecordingRenderer& backend = *owned;
    backend.rejectEmptyMeshes = true;
    const auto tri = triangle(0);
    const std::uint32_t mesh = renderer.createMesh(meshDesc(tri, {}, "m"));
    const std::uint32_t empty = renderer.createMesh(MeshDesc{});
    // Reusing handle 3 brought the count back to ten, so this leaves nine to upload and makes 5 a
    // dead handle for the draw below.
    renderer.destroyTexture(5);
    renderer.setRenderer(std::move(owned));
    EXPECT_EQ(backend.liveTextures(), 9u);

    ASSERT_TRUE(renderer.beginFrame({}));
    renderer.setFrameParams({});
    DrawItem item;
    item.mesh = mesh;
    item.baseTexture = 999;  // beyond the table
    item.secondTexture = 5;  // destroyed
    item.envTexture = 10;
    renderer.draw(item);
    // The texture handles stay set from the first draw. The draw is still forwarded, with mesh 0,
    // rather than dropped.
    item.mesh = empty;  // refused by the back end
    renderer.draw(item);
    renderer.endFrame();
    const auto& draws = backend.frames().back().draws;
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NE(draws[0].mesh, 0u);
    EXPECT_EQ(backend.mesh(draws[0].mesh)->desc.name, "m");
    EXPECT_EQ(draws[0].baseTexture, 0u) << "white";
    EXPECT_EQ(draws[0].secondTexture, 0u);
    EXPECT_NE(draws[0].envTexture, 0u);
    EXPECT_EQ(draws[1].mesh, 0u);

    // items to make ready are mapped the same way, outside a frame
    FrameParams fogged;
    fogged.fogEnd = 2;
    // The item still names the refused mesh from the second draw, so the mesh is set back for
    // comparison with draws[0].
    item.mesh = mesh;
    renderer.prepareDraws(fogged, std::span<const DrawItem>(&item, 1));
    ASSERT_EQ(backend.preparations.size(), 1u);
    const RecordingRenderer::Preparation& prepared = backend.preparations.back();
    EXPECT_EQ(prepared.params.fogEnd, 2);
    ASSERT_EQ(prepared.items.size(), 1u);
    EXPECT_EQ(prepared.items[0].mesh, draws[0].mesh);
    EXPECT_EQ(prepared.items[0].baseTexture, 0u);
    EXPECT_EQ(prepared.items[0].secondTexture, 0u);
    EXPECT_EQ(prepared.items[0].envTexture, draws[0].envTexture);

    // updates of dead handles change nothing and call nothing
    const std::size_t entries = backend.journal()->size();
    renderer.updateTexture(5, solid(1, 1, 3));
    renderer.updateMesh(99, tri, {});
    EXPECT_EQ(backend.journal()->size(), entries);
}

TEST(SwappableRendererTest, WithoutABackend) {
    SwappableRenderer renderer;
    EXPECT_EQ(renderer.backend(), Backend::OpenGL);
    const FrameStats stats = renderer.frameStats();
    EXPECT_EQ(stats.drawCalls, 0u);
    EXPECT_EQ(stats.triangles, 0u);
    EXPECT_EQ(stats.gpuMs, -1.0);
    EXPECT_FALSE(renderer.beginFrame({}));
    EXPECT_FALSE(renderer.deviceLost());
    // The outputs start with recognisable values, so a failed readback that cleared or resized
    // them would be noticed.
    std::vector<std::uint8_t> pixels{1, 2};
    std::int32_t w = 7, h = 8;
    EXPECT_FALSE(renderer.readback(pixels, w, h));
    EXPECT_EQ(pixels.size(), 2u);
    EXPECT_EQ(w, 7);
    renderer.setViewport({0, 0, 1, 1});  // harmless
    renderer.endFrame();
    renderer.resize(10, 10);
}

TEST(SwappableRendererTest, ForwardsFramesAndState) {
    SwappableRenderer renderer;
    auto owned = std::make_unique<RecordingRenderer>("gl");
    RecordingRenderer& backend = *owned;
    renderer.setRenderer(std::move(owned));
    // The size set here is the one readback reports below: 320 x 200 pixels of 4 bytes.
    renderer.resize(320, 200);
    renderer.setVsync(false);
    EXPECT_FALSE(backend.vsync);
    ASSERT_TRUE(renderer.beginFrame({0.5f, 0, 1, 1}));
    renderer.setViewport({1, 2, 3, 4});
    FrameParams params;
    params.fogStart = 3;
    renderer.setFrameParams(params);
    renderer.beginCanvas({800, 600}, {0, 0, 320, 200});
    renderer.endFrame();
    const auto& frame = backend.frames().back();
    EXPECT_TRUE(frame.ended);
    EXPECT_EQ(frame.viewports.front(), (Rect{1, 2, 3, 4}));
    EXPECT_EQ(frame.params.front().fogStart, 3.0f);
    EXPECT_EQ(frame.canvases.front().target, (Rect{0, 0, 320, 200}));
    std::vector<std::uint8_t> pixels;
    std::int32_t w = 0, h = 0;
    ASSERT_TRUE(renderer.readback(pixels, w, h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(pixels.size(), 320u * 200 * 4);
    // The first component of the clear colour is 0.5, and 0.5 x 255 = 127.5 is rounded up to 128.
    EXPECT_EQ(pixels[0], 128);
    backend.lost = true;
    EXPECT_TRUE(renderer.deviceLost());
    EXPECT_FALSE(renderer.beginFrame({}));
}

TEST(SwappableRendererTest, ShadowBytesCountTheCopies) {
    SwappableRenderer renderer;
    const auto pixels = solid(64, 64, 0);
    renderer.createTexture(textureDesc(64, 64, pixels, "t"));
    const std::vector<Vertex> vertices(100);
    const std::vector<std::uint32_t> indices(300);
    renderer.createMesh(meshDesc(vertices, indices, "m"));
    // 64 x 64 x 4 bytes of pixels, 100 vertices of 44 bytes and 300 indices of 4 bytes. The
    // literal 4400 ties this to the size of Vertex, so a change to that struct has to change it
    // too.
    EXPECT_EQ(renderer.shadowBytes(), 16384u + 4400u + 1200u);
}

}  // namespace
}  // namespace tvx::render
