// Reading speed and memory of the asset readers on synthetic files:
// - a model of about 20 MB: 17 grid meshes of 10,000 vertices and 19,602
//   triangles with texture coordinates, colours, smoothing keys and
//   per-triangle textures, placed by animated nodes;
// - a level of about 20 MB: 8 of those grid meshes, 13 physics objects whose
//   collision surfaces hold 100 ledges of 200 points and 198 triangles each,
//   and 6,000 entities (cameras, sounds, physics, clip and plain entities);
// - one collision surface at the reader's limit of 65,536 points.
// Counters: MB/s of file read, the peak heap the readers hold (from this
// program's counting allocator) against the file size, and the process's
// peak resident memory (VmHWM).
//   build/bench/tvx_bench_assets --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "alloc_counter.h"
#include "assets/level_markers.h"
#include "assets/qvt_scene.h"
#include "assets/vertex_groups.h"
#include "level_writer.h"
#include "qvt_writer.h"

namespace {

namespace qvt = tvx::sampledata::qvt;
using tvx::sampledata::Bytes;

// Scales the model's size and the vertices handled in each pass: 17 meshes of 10,000 make 170,000.
// The level builder has its own count of 8 and doesn't follow this one.
constexpr std::uint32_t kMeshes = 17;
// Vertices lie 1 unit apart, so a mesh spans 99 units and fits the 100-unit spacing both builders
// use between tiles; above 101 neighbouring tiles would overlap. Vertex and triangle counts grow
// with its square: 100 x 100 vertices, and 99 x 99 cells of two triangles.
constexpr std::uint32_t kGrid = 100;  // vertices a side

// Builds one square of bumpy ground, the same for the same seed, so runs read identical bytes.
// Each vertex gets its own position, texture coordinate, colour, shade index and material entry,
// all appended in the same order; that keeps the index y * kGrid + x valid for all of these lists.
qvt::MeshData gridMesh(std::uint32_t seed, std::uint32_t textureA, std::uint32_t textureB, std::uint32_t material) {
    qvt::MeshData m;
    for (std::uint32_t y = 0; y < kGrid; ++y) {
        for (std::uint32_t x = 0; x < kGrid; ++x) {
            // A cheap hash in place of random numbers. The products wrap modulo 2^32, which is
            // well defined for unsigned values, and the remainder 0 to 999 gives heights from 0 to
            // 1.998 and a green share from 0 to 0.999.
            const std::uint32_t h = (x * 73856093u ^ y * 19349663u ^ seed * 83492791u) % 1000;
            m.positions.push_back({static_cast<float>(x), static_cast<float>(h) / 500.0f, static_cast<float>(y)});
            m.uvs.push_back({static_cast<float>(x) / kGrid, static_cast<float>(y) / kGrid});
            m.colors.push_back({1, static_cast<float>(h) / 1000.0f, 0.5f, 1});
            m.shadeIndices.push_back(y * kGrid + x);
            m.vertexMaterials.push_back(material);
        }
    }
    for (std::uint32_t y = 0; y + 1 < kGrid; ++y) {
        for (std::uint32_t x = 0; x + 1 < kGrid; ++x) {
            // The corners of one cell, c and d being a row further on. For x = 0, y = 0 they are
            // 0, 1, 100 and 101, giving triangles (0, 100, 1) and (1, 100, 101), which share the
            // edge b-c and wind the same way. Stopping one short of the last row and column keeps
            // d in range.
            const std::uint32_t a = y * kGrid + x, b = a + 1, c = a + kGrid, d = c + 1;
            for (const qvt::UInt3& t : {qvt::UInt3{a, c, b}, qvt::UInt3{b, c, d}}) {
                m.triangles.push_back(t);
                // The position indices serve for the texture coordinates too, since both lists
                // hold one entry per vertex in the same order.
                m.uvIndices.push_back(t);
                // A checkerboard of 10 x 10 cell squares, so both textures occur in every mesh and
                // the grouping has to tell triangles apart. Cell (12, 5) gives 1 + 0 = 1 and takes
                // textureA; cell (12, 15) gives 1 + 1 = 2 and takes textureB.
                m.polyTextures.push_back((x / 10 + y / 10) % 2 ? textureA : textureB);
            }
        }
    }
    m.shader = 0xA51B;
    return m;
}

Bytes syntheticModel() {
    qvt::ModelBuilder b;
    const std::uint32_t root = b.root("BIG", {0.5f, 0.5f, 0.5f}, {0, 0, 0});
    const std::uint32_t grass = b.texture("GRASS.TGA"), rock = b.texture("ROCK.TGA");
    const std::uint32_t ground = b.material("GROUND", {});
    for (std::uint32_t i = 0; i < kMeshes; ++i) {
        const std::uint32_t mesh = b.mesh("GRID_" + std::to_string(i), gridMesh(i, grass, rock, ground));
        // Rows of six tiles; i / 6 must stay an integer division, before the cast, to give the
        // row. Tile 16 lands at x = 400, z = 200.
        const qvt::Float3 at{static_cast<float>(i % 6) * 100, 0, static_cast<float>(i / 6) * 100};
        const std::uint32_t node = b.node("TILE_" + std::to_string(i), root, qvt::translation(at));
        std::vector<std::pair<double, qvt::Transform>> keys;
        // The keys, at times 0 to 99, lift the tile from 0 to 0.99. Each repeats the tile's x and
        // z, as a key holds a whole translation and not an offset from the node's place.
        for (int k = 0; k < 100; ++k) keys.push_back({k, qvt::translation({at[0], static_cast<float>(k) / 100, at[2]})});
        b.animate(node, keys);
        b.instance("TILE_MESH_" + std::to_string(i), node, mesh, qvt::Transform{});
    }
    return b.write();
}

// Built on the first call and kept for the rest of the process, so the benchmarks share one copy
// and a filtered run that needs no model doesn't build it.
const Bytes& model() {
    static const Bytes bytes = syntheticModel();
    return bytes;
}

// The kernel gives this value in kB: the number after the six characters of the label is parsed,
// with stod skipping the blanks and stopping at the unit, so 204800 becomes 200. It is the peak of
// the whole process, so a benchmark's figure includes what earlier ones reached. Without the file
// or the line the result is 0.
double residentPeakMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// Expects heapBefore to be the live heap taken just before the peak was reset; the difference is
// unsigned, so a larger value would wrap. MB here means 2^20 bytes. A peak of 60 MB above the
// start for a 20 MB file gives 3 heap bytes per file byte. The default file is evaluated only when
// the argument is left out, so the level benchmarks don't build the model.
void reportMemory(benchmark::State& state, std::size_t heapBefore, const Bytes& file = model()) {
    const double fileMb = static_cast<double>(file.size()) / (1 << 20);
    const double heapMb = static_cast<double>(tvx::test::peakHeapBytes() - heapBefore) / (1 << 20);
    state.counters["file_MB"] = fileMb;
    state.counters["heap_peak_MB"] = heapMb;
    state.counters["heap_per_file_byte"] = heapMb / fileMb;
    state.counters["VmHWM_MB"] = residentPeakMb();
}

void BM_ParseAndBuild(benchmark::State& state) {
    // Fetched before the heap is measured: the first call builds the file, and its buffer and the
    // builder's scratch memory would otherwise count as the reader's.
    const Bytes& bytes = model();
    const std::size_t before = tvx::test::liveHeapBytes();
    tvx::test::resetPeakHeapBytes();
    for (auto _ : state) {
        std::string error;
        // Both results live until the end of the pass, so the peak covers the parsed file and the
        // scene together, and freeing them is part of the measured time.
        auto file = tvx::assets::parseQvtFile(bytes, error);
        auto scene = tvx::assets::buildQvtNodes(*file, error);
        if (!scene) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(scene);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    reportMemory(state, before);
}
BENCHMARK(BM_ParseAndBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseBuildAndGroup(benchmark::State& state) {
    const Bytes& bytes = model();
    const std::size_t before = tvx::test::liveHeapBytes();
    tvx::test::resetPeakHeapBytes();
    for (auto _ : state) {
        std::string error;
        // The parsed file is a temporary here and goes at the end of this statement, before the
        // grouping starts, unlike in BM_ParseAndBuild.
        auto scene = tvx::assets::buildQvtNodes(*tvx::assets::parseQvtFile(bytes, error), error);
        std::size_t vertices = 0;
        for (const tvx::assets::QvtMesh& m : scene->meshes) {
            // The groups of one mesh are freed before the next mesh is grouped, so the peak holds
            // one mesh's groups at a time. The sum gives the work a result that the compiler can't
            // drop.
            for (const auto& g : tvx::assets::buildVertexGroups(m)) vertices += g.vertices.size();
        }
        benchmark::DoNotOptimize(vertices);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    reportMemory(state, before);
}
BENCHMARK(BM_ParseBuildAndGroup)->Unit(benchmark::kMillisecond)->UseRealTime();

// A terrain strip of `ledges` rows, each a ledge of 2 x `columns` points
// and its 2 x (columns - 1) triangles.
tvx::sampledata::qvt::SurfaceLayout terrain(std::uint32_t ledges, std::uint32_t columns, float z0) {
    std::vector<qvt::SurfaceLedge> rows(ledges);
    for (std::uint32_t r = 0; r < ledges; ++r) {
        qvt::SurfaceLedge& l = rows[r];
        for (std::uint32_t x = 0; x < columns; ++x) {
            // Heights run from 0 to 0.45: x = 3 in row 2 gives 47 % 10 = 7, so 0.35. Both points
            // of a column share the height, while the next row is shifted, so rows meet in steps
            // and share no points.
            const float h = static_cast<float>((x * 7 + r * 13) % 10) / 20;
            l.points.push_back({static_cast<float>(x), h, z0 + static_cast<float>(r)});
            l.points.push_back({static_cast<float>(x), h, z0 + static_cast<float>(r) + 1});
        }
        for (std::uint32_t x = 0; x + 1 < columns; ++x) {
            // Column x owns points 2x and 2x + 1, the near and the far edge of the strip. For x =
            // 1 the triangles are (2, 3, 5) and (2, 5, 4).
            const std::uint32_t a = 2 * x;
            l.triangles.push_back({a, a + 1, a + 3});
            l.triangles.push_back({a, a + 3, a + 2});
        }
        l.material = r % 4;
    }
    return qvt::writeCompactSurface(rows);
}

Bytes syntheticLevel() {
    qvt::LevelBuilder b;
    const std::uint32_t root = b.root("BIG_LEVEL", {0.5f, 0.5f, 0.5f}, {0, 0, 0});
    const std::uint32_t asphalt = b.texture("ASPHALT.TGA"), grass = b.texture("GRASS.TGA");
    const std::uint32_t ground = b.material("GROUND", {});
    b.levelRoot("BIG_LEVEL", 1);
    for (std::uint32_t i = 0; i < 8; ++i) {
        const qvt::Float3 at{static_cast<float>(i % 4) * 100, 0, static_cast<float>(i / 4) * 100};
        const std::uint32_t node = b.node("TILE_" + std::to_string(i), root, qvt::translation(at));
        b.instance("TILE_MESH_" + std::to_string(i), node, b.mesh("GRID_" + std::to_string(i), gridMesh(i, asphalt, grass, ground)),
                   qvt::Transform{});
    }
    const std::uint32_t material = b.physicsMaterial("ASPHALT", 1.0, 0.1);
    for (std::uint32_t i = 0; i < 13; ++i) {
        // Each surface is 100 rows deep from its own origin, so moving the objects by 100 along z
        // lays them end to end.
        const std::uint32_t object = b.physicsObject("GROUND_" + std::to_string(i), qvt::translation({0, 0, 100.0f * i}),
                                                     terrain(100, 100, 0).bytes, {material, true, false, 1.0});
        b.physicsEntity("GROUND_" + std::to_string(i), object, "ASPHALT");
    }
    qvt::ClipTreeData clip;
    clip.planes = {{0, 0, 1, 0, 0}};
    clip.nodes = {{0, -2, -3}};
    b.clipEntity("CLIPPER", b.clipTree("CLIP", clip));
    const std::uint32_t sound = b.sound("HUM", qvt::Transform{}, {"Revs.WAV", 0.5f, 20, 0});
    const std::uint32_t marker = b.node("MARKER", root, qvt::Transform{});
    for (std::uint32_t i = 0; i < 6000; ++i) {
        const std::string name = "ENTITY_" + std::to_string(i);
        // Gives 1,500 entities of each kind. The cameras each bring a camera of their own, while
        // the sound entities share one sound, and all but the cameras hang on the same marker
        // node.
        switch (i % 4) {
        case 0: b.cameraEntity(name, b.camera(name + "_VIEW", root, qvt::translation({0, 2, float(i)}), {})); break;
        case 1: b.soundEntity(name, marker, sound); break;
        case 2: b.entity(qvt::kZoneEntity, name, marker); break;
        default: b.entity(qvt::kQvtEntity, name, marker, {qvt::idText(0x5101, name + ".QVT")}); break;
        }
    }
    return b.write();
}

const Bytes& level() {
    static const Bytes bytes = syntheticLevel();
    return bytes;
}

void BM_ReadLevel(benchmark::State& state) {
    const Bytes& bytes = level();
    const std::size_t before = tvx::test::liveHeapBytes();
    tvx::test::resetPeakHeapBytes();
    for (auto _ : state) {
        std::string error;
        // Entities and markers are timed as one pass; the name handed to the second step is the
        // one syntheticLevel gave to levelRoot.
        auto data = tvx::assets::readLevelEntities(bytes, error);
        if (!data) {
            state.SkipWithError(error.c_str());
            break;
        }
        auto markers = tvx::assets::readLevelMarkers(*data, "BIG_LEVEL");
        benchmark::DoNotOptimize(markers);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    reportMemory(state, before, bytes);
}
BENCHMARK(BM_ReadLevel)->Unit(benchmark::kMillisecond)->UseRealTime();

// 256 ledges of 256 points and 254 triangles: 65,536 points, 65,024 triangles.
const Bytes& fullSurface() {
    // Each further column would add 512 points, so 129 columns would make 66,048 and pass the
    // limit.
    static const Bytes bytes = terrain(256, 128, 0).bytes;
    return bytes;
}

void BM_CompactSurfaceAtPointLimit(benchmark::State& state) {
    const Bytes& bytes = fullSurface();
    const std::size_t before = tvx::test::liveHeapBytes();
    tvx::test::resetPeakHeapBytes();
    // Kept outside the loop so that the count of the last surface read can be reported; it stays 0
    // when the first read fails.
    std::size_t points = 0;
    for (auto _ : state) {
        std::string error;
        auto surface = tvx::assets::readCompactSurface(bytes, error);
        if (!surface) {
            state.SkipWithError(error.c_str());
            break;
        }
        points = surface->points.size();
        benchmark::DoNotOptimize(surface);
    }
    state.counters["points"] = static_cast<double>(points);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    reportMemory(state, before, bytes);
}
BENCHMARK(BM_CompactSurfaceAtPointLimit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
