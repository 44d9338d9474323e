// Seeded mutations of the sample game's models, levels, effect packages,
// collision surfaces, clip trees and menu maps: whatever the bytes, the
// readers return a result that is safe to use or a reason, never crash,
// never hang and hold no more memory than a small multiple of the file.
// The sanitizer build runs the same cases.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <random>

#include "alloc_counter.h"
#include "mutator.h"
#include "assets/level_markers.h"
#include "assets/menu_map.h"
#include "assets/qvt_scene.h"
#include "assets/vertex_groups.h"
#include "level_writer.h"
#include "levels.h"
#include "sample_game.h"

namespace tvx::assets {
namespace {

using sampledata::Bytes;

constexpr std::uint32_t kSeed = 20240611;
constexpr int kRoundsPerFile = 3000;
// Heap held while reading one file: a multiple of its size, plus room for
// the fixed costs of small files.
constexpr std::size_t kHeapPerFileByte = 32;
constexpr std::size_t kHeapSlack = 1 << 20;
// Longer than this one read has hung (a loop that never ends): a read takes
// milliseconds here, also in the sanitizer build.
constexpr auto kHang = std::chrono::seconds(5);

bool endsWithNoCase(const std::string& s, const std::string& end) {
    if (s.size() < end.size()) return false;
    return std::equal(s.end() - static_cast<std::ptrdiff_t>(end.size()), s.end(), end.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

std::vector<sampledata::GameFile> sampleFiles(const std::string& ending) {
    std::vector<sampledata::GameFile> out;
    for (sampledata::GameFile& f : sampledata::buildSampleGame().files) {
        if (endsWithNoCase(f.path, ending)) out.push_back(std::move(f));
    }
    return out;
}

using test::Mutator;

template <class T>
bool indexOk(T index, std::size_t size) {
    return index == -1 || (index >= 0 && static_cast<std::size_t>(index) < size);
}

// What every user of a built scene relies on.
void expectUsable(const QvtScene& s, const std::string& what) {
    ASSERT_FALSE(s.nodes.empty()) << what;
    EXPECT_EQ(s.nodes[0].classId, kClassHierController) << what;
    for (std::size_t i = 0; i < s.nodes.size(); ++i) {
        const QvtNode& n = s.nodes[i];
        EXPECT_TRUE(indexOk(n.parent, s.nodes.size())) << what;
        EXPECT_TRUE(indexOk(n.mesh, s.meshes.size())) << what;
        nodeWorldMatrix(s.nodes, static_cast<std::int32_t>(i));
        sampleMatrixTrack(n, 7.5);
    }
    for (const QvtMesh& m : s.meshes) {
        EXPECT_EQ(meshCheckFailure(m), "") << what;
        EXPECT_TRUE(indexOk(m.texture, s.textures.size())) << what;
        EXPECT_TRUE(indexOk(m.material, s.materials.size())) << what;
        for (const std::int32_t t : m.polyTexture) EXPECT_TRUE(indexOk(t, s.textures.size())) << what;
        for (const std::int32_t x : m.vertexMaterial) EXPECT_TRUE(indexOk(x, s.materials.size())) << what;
        for (const std::int32_t l : m.lodMeshes) EXPECT_TRUE(indexOk(l, s.meshes.size())) << what;
        std::size_t indices = 0;
        for (const VertexGroup& g : buildVertexGroups(m)) {
            EXPECT_FALSE(g.indices.empty()) << what;
            EXPECT_EQ(g.indices.size() % 3, 0u) << what;
            for (const std::uint32_t i : g.indices) ASSERT_LT(i, g.vertices.size()) << what;
            indices += g.indices.size();
        }
        EXPECT_EQ(indices, 3 * m.polyVertex.size()) << what;
    }
}

// Reads one model as the scene does; true when it made a scene.
bool readModel(const Bytes& bytes, const std::string& what) {
    std::string error;
    const auto file = parseQvtFile(bytes, error);
    if (!file) {
        EXPECT_FALSE(error.empty()) << what;
        return false;
    }
    const auto scene = buildQvtNodes(*file, error);
    if (!scene) {
        EXPECT_FALSE(error.empty()) << what;
        return false;
    }
    expectUsable(*scene, what);
    return true;
}

TEST(Mutation, DamagedModelsGiveASceneOrAReason) {
    const auto models = sampleFiles(".qvt");
    ASSERT_GE(models.size(), 6u);
    Mutator mutator(kSeed);
    int built = 0, refused = 0;
    for (const sampledata::GameFile& model : models) {
        ASSERT_TRUE(readModel(model.data, model.path)) << model.path;
        for (int round = 0; round < kRoundsPerFile; ++round) {
            const Bytes bytes = mutator.mutate(model.data);
            const std::string what = model.path + " round " + std::to_string(round);
            const std::size_t before = test::liveHeapBytes();
            test::resetPeakHeapBytes();
            const auto start = std::chrono::steady_clock::now();
            (readModel(bytes, what) ? built : refused)++;
            const auto took = std::chrono::steady_clock::now() - start;
            EXPECT_LE(test::peakHeapBytes() - before, kHeapPerFileByte * bytes.size() + kHeapSlack) << what;
            EXPECT_LT(took, kHang) << what;
        }
    }
    // Both roads are taken often.
    EXPECT_GT(built, 1000);
    EXPECT_GT(refused, 10000);
}

void expectUsable(const CompactSurface& s, const std::string& what) {
    EXPECT_LE(s.points.size(), kMaxCompactPoints) << what;
    EXPECT_LE(s.triangles.size() * 16, s.byteSize) << what;
    for (const SurfaceTriangle& t : s.triangles) {
        EXPECT_LE(t.material, 127u) << what;
        for (const std::uint16_t i : t.point) ASSERT_LT(i, s.points.size()) << what;
    }
}

// A walk through a tree ends at a leaf, at -1, or at a node of the tree.
void expectWalks(const ClipBsp& tree, const std::string& what) {
    for (const Float3& p : {Float3{0, 0, 0}, Float3{2, 0, 100}, Float3{-100, 5, 700}, Float3{1e30f, -1e30f, 0}}) {
        const std::int32_t r = tree.classify(p);
        EXPECT_TRUE(r < 0 || static_cast<std::size_t>(r) < tree.nodes.size()) << what;
    }
}

// Reads one level or package as the scene and the race do; true when it
// gave level data.
bool readLevelFile(const Bytes& bytes, const std::string& what) {
    std::string error;
    const auto level = readLevelEntities(bytes, error);
    if (!level) {
        EXPECT_FALSE(error.empty()) << what;
        return false;
    }
    expectUsable(level->scene, what);
    for (const LevelEntity& e : level->entities) {
        EXPECT_TRUE(indexOk(e.nodeIndex, level->scene.nodes.size())) << what;
        EXPECT_TRUE(indexOk(e.physicsIndex, level->physicsObjects.size())) << what;
        EXPECT_TRUE(indexOk(e.clipIndex, level->clipTrees.size())) << what;
    }
    for (const PhysicsObject& o : level->physicsObjects) {
        if (!o.surface) continue;
        expectUsable(*o.surface, what);
        EXPECT_EQ(entityWorldPoints(o).size(), 3 * o.surface->triangles.size()) << what;
    }
    for (const ClipBsp& tree : level->clipTrees) expectWalks(tree, what);
    const LevelMarkers m = readLevelMarkers(*level, sampledata::kDragStripName);
    for (const std::int32_t i : m.countdownEntities) EXPECT_TRUE(indexOk(i, level->entities.size())) << what;
    EXPECT_TRUE(indexOk(m.skyboxNode, level->scene.nodes.size())) << what;
    EXPECT_EQ(m.clipBsp(*level) != nullptr, m.clipBspIndex >= 0) << what;
    return true;
}

// Runs `read` on mutations of each file, bounding its heap and time.
template <class Read>
void mutateFiles(const std::vector<sampledata::GameFile>& files, Read read, int& accepted, int& refused,
                 int rounds = kRoundsPerFile) {
    Mutator mutator(kSeed);
    for (const sampledata::GameFile& f : files) {
        ASSERT_TRUE(read(f.data, f.path)) << f.path;
        for (int round = 0; round < rounds; ++round) {
            const Bytes bytes = mutator.mutate(f.data);
            const std::string what = f.path + " round " + std::to_string(round);
            const std::size_t before = test::liveHeapBytes();
            test::resetPeakHeapBytes();
            const auto start = std::chrono::steady_clock::now();
            (read(bytes, what) ? accepted : refused)++;
            const auto took = std::chrono::steady_clock::now() - start;
            EXPECT_LE(test::peakHeapBytes() - before, kHeapPerFileByte * bytes.size() + kHeapSlack) << what;
            EXPECT_LT(took, kHang) << what;
        }
    }
}

TEST(Mutation, DamagedLevelsAndPackagesGiveLevelDataOrAReason) {
    // One level of each of the sample's level writers (the drag strip with
    // its ramp, a race track, the showroom): the other tracks are more of
    // the same chunks and would only multiply the time.
    std::vector<sampledata::GameFile> files;
    for (sampledata::GameFile& f : sampleFiles(".lvl")) {
        for (const char* name : {"track_drag_01.lvl", "track_04.lvl", "autosales.lvl"}) {
            if (endsWithNoCase(f.path, name)) {
                files.push_back(std::move(f));
                break;
            }
        }
    }
    ASSERT_EQ(files.size(), 3u);
    for (sampledata::GameFile& f : sampleFiles(".pkg")) files.push_back(std::move(f));
    // Most damage stops at the container; more rounds take the entity reader
    // through its own checks often enough.
    int read = 0, refused = 0;
    mutateFiles(files, readLevelFile, read, refused, 4 * kRoundsPerFile);
    EXPECT_GT(read, 1000);
    EXPECT_GT(refused, 10000);
}

TEST(Mutation, DamagedSurfacesAndClipTreesAreReadSafely) {
    // Surfaces alone, so that most mutations reach the ledge tree: half of
    // them get a size word that fits again.
    const std::vector<sampledata::GameFile> surfaces = {{"ground surface", sampledata::Place::Archive, "",
                                                         sampledata::groundSurface().bytes},
                                                        {"ramp surface", sampledata::Place::Archive, "",
                                                         sampledata::rampSurface().bytes}};
    int fitted = 0;
    const auto readSurface = [&fitted](Bytes bytes, const std::string& what) {
        if (bytes.size() >= 36 && fitted++ % 2 == 0) sampledata::qvt::fitSurfaceSize(bytes);
        std::string error;
        const auto s = readCompactSurface(bytes, error);
        if (!s) {
            EXPECT_FALSE(error.empty()) << what;
            return false;
        }
        expectUsable(*s, what);
        return true;
    };
    int read = 0, refused = 0;
    mutateFiles(surfaces, readSurface, read, refused);
    EXPECT_GT(read, 300);
    EXPECT_GT(refused, 1000);

    // Clip trees: mutated node and plane arrays with the counts they imply,
    // so that the arrays are checked rather than refused by size.
    const std::vector<sampledata::GameFile> trees = {
        {"clip nodes", sampledata::Place::Archive, "",
         sampledata::qvt::clipNodeBytes({{0, 1, -3}, {1, 2, -3}, {2, 3, -3}, {3, -2, -3}})}};
    const Bytes planes = sampledata::qvt::clipPlaneBytes({{0, 1, 0, 0, -60}, {0, -1, 0, 0, -60}, {0, 0, 0, 1, -70}, {0, 0, 0, -1, -610}});
    const auto readTree = [&planes](const Bytes& nodes, const std::string& what) {
        std::string error;
        const auto t = makeClipBsp(1, 0, {}, {}, static_cast<std::uint32_t>(nodes.size() / 12), nodes, 4, planes, error);
        if (!t) {
            EXPECT_FALSE(error.empty()) << what;
            return false;
        }
        expectWalks(*t, what);
        return true;
    };
    read = refused = 0;
    mutateFiles(trees, readTree, read, refused);
    EXPECT_GT(read, 100);
    EXPECT_GT(refused, 1000);
}

TEST(Mutation, DamagedMenuMapsGiveRectanglesOrAReason) {
    std::vector<sampledata::GameFile> maps = sampleFiles(".hit");
    for (sampledata::GameFile& f : sampleFiles(".ref")) maps.push_back(std::move(f));
    ASSERT_GE(maps.size(), 2u);
    Mutator mutator(kSeed);
    for (const sampledata::GameFile& f : maps) {
        for (int round = 0; round < kRoundsPerFile; ++round) {
            const Bytes bytes = mutator.mutate(f.data);
            std::string error;
            const auto map = readMenuMap(bytes, error);
            if (!map) {
                EXPECT_FALSE(error.empty());
                continue;
            }
            for (const MenuMapRect& r : map->rects) {
                EXPECT_LE(r.left, r.right);
                EXPECT_LE(r.top, r.bottom);
            }
            EXPECT_EQ(writeMenuMap(map->rects), bytes);
        }
    }
}

TEST(Mutation, ImagesOfAnySizeAndBufferAreScannedSafely) {
    std::mt19937 rng(kSeed);
    for (int round = 0; round < 2000; ++round) {
        core::Image image;
        image.width = static_cast<std::int32_t>(rng() % 40) - 4;
        image.height = static_cast<std::int32_t>(rng() % 40) - 4;
        const std::size_t full = static_cast<std::size_t>(std::max(image.width, 0) * std::max(image.height, 0) * 4);
        image.pixels.resize(rng() % 2 ? full : rng() % (full + 8));
        for (std::uint8_t& p : image.pixels) p = rng() % 3 == 0 ? 0 : static_cast<std::uint8_t>(rng());
        std::string error;
        const auto map = menuMapFromImage(image, error);
        if (!map) {
            EXPECT_LT(image.pixels.size(), full);
            EXPECT_FALSE(error.empty());
            continue;
        }
        for (const MenuMapRect& r : map->rects) {
            EXPECT_LT(r.left, r.right + 1);
            EXPECT_LT(r.top, r.bottom);
            EXPECT_LT(r.right, static_cast<std::uint32_t>(image.width));
            EXPECT_LT(r.bottom, static_cast<std::uint32_t>(image.height));
        }
    }
}

}  // namespace
}  // namespace tvx::assets
