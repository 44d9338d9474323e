// Speed of the scene on a renderer that discards everything:
// - loadModel of a model file with one mesh of 50,000 triangles (a grid of
//   126 x 201 vertices with texture coordinates, smoothing keys and four
//   textures by quarter), read from memory into a fresh cache each time;
//   counters: triangles, uploaded vertices and the de-duplication ratio
//   (triangle corners per uploaded vertex);
// - ModelInstance::draw of a scene of 2,000 nodes (a tree four wide, every
//   tenth node animated by matrix keys, ten shared box meshes of two
//   surfaces and one vertex-animated flag of 441 vertices), the time moving
//   every frame; counters: draw items and heap allocations per frame after
//   warm-up;
// - a frame of the sample strip with both cars and the smoke (midnight and
//   noon) on the same renderer, with the heap allocations of Level::draw;
// - Level::frameParams with 500 street-lamp heads;
// - frames per second of the strip at 800 x 600 on each real back end (this
//   one needs an X display, see BM_StripFps).
//   build/bench/tvx_bench_scene --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <string>

#include "alloc_counter.h"
#include "discarding_renderer.h"
#include "memory_archive.h"
#include "mesh_shapes.h"
#include "platform/display.h"
#include "platform/window.h"
#include "qvt_writer.h"
#include "render/backend.h"
#include "sample_world.h"
#include "scene/asset_cache.h"
#include "scene/model.h"
#include "scene/model_instance.h"

namespace {

namespace qvt = tvx::sampledata::qvt;
using tvx::scene::Mat4;

constexpr std::uint32_t kColumns = 126, kRows = 201;  // 125 x 200 quads: 50,000 triangles

qvt::MeshData gridMesh(const std::uint32_t textures[4], std::uint32_t material) {
    qvt::MeshData m;
    for (std::uint32_t y = 0; y < kRows; ++y) {
        for (std::uint32_t x = 0; x < kColumns; ++x) {
            const std::uint32_t h = (x * 73856093u ^ y * 19349663u) % 1000;
            m.positions.push_back({static_cast<float>(x), static_cast<float>(h) / 500.0f, static_cast<float>(y)});
            m.uvs.push_back({static_cast<float>(x) / 8, static_cast<float>(y) / 8});
            m.shadeIndices.push_back(y * kColumns + x);
        }
    }
    for (std::uint32_t y = 0; y + 1 < kRows; ++y) {
        for (std::uint32_t x = 0; x + 1 < kColumns; ++x) {
            const std::uint32_t a = y * kColumns + x, b = a + 1, c = a + kColumns, d = c + 1;
            const std::uint32_t texture = textures[(x * 2 / kColumns) + 2 * (y * 2 / kRows)];
            for (const qvt::UInt3& t : {qvt::UInt3{a, c, b}, qvt::UInt3{b, c, d}}) {
                m.triangles.push_back(t);
                m.uvIndices.push_back(t);
                m.polyTextures.push_back(texture);
            }
        }
    }
    m.material = material;
    m.shader = tvx::sampledata::kOpaqueShader;
    return m;
}

tvx::sampledata::Bytes gridModel() {
    qvt::ModelBuilder b;
    const std::uint32_t root = b.root("GRID", {0.5f, 0.5f, 0.5f}, {0, 0, 0});
    const std::uint32_t textures[4] = {b.texture("A.TGA"), b.texture("B.TGA"), b.texture("C.TGA"), b.texture("D.TGA")};
    const std::uint32_t ground = b.material("GROUND", {});
    b.instance("GRID_MESH", root, b.mesh("GRID", gridMesh(textures, ground)), qvt::Transform{});
    return b.write();
}

void BM_LoadModel50kTriangles(benchmark::State& state) {
    tvx::test::MemoryGame game;
    game.archive->add("grid.qvt", gridModel());
    tvx::test::DiscardingRenderer renderer;
    std::uint64_t uploaded = 0;
    std::size_t triangles = 0;
    for (auto _ : state) {
        tvx::scene::AssetCache cache(&renderer, &game.vfs);
        const std::uint64_t before = renderer.createdVertices;
        std::string error;
        const auto model = tvx::scene::loadModel(cache, "GRID.QVT", &error);
        if (!model) {
            state.SkipWithError(error.c_str());
            break;
        }
        uploaded = renderer.createdVertices - before;
        triangles = model->scene.meshes[0].polyVertex.size();
        benchmark::DoNotOptimize(model->meshes[0].handle);
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["vertices"] = static_cast<double>(uploaded);
    state.counters["corners_per_vertex"] = uploaded ? 3.0 * static_cast<double>(triangles) / static_cast<double>(uploaded) : 0;
    state.counters["file_MB"] = static_cast<double>(game.vfs.read("grid.qvt")->size()) / (1 << 20);
}
BENCHMARK(BM_LoadModel50kTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr std::size_t kNodes = 2000;

Mat4 translation(float x, float y, float z) {
    Mat4 m;
    m[12] = x, m[13] = y, m[14] = z;
    return m;
}

tvx::assets::QvtMesh boxMesh(float size) {
    qvt::MeshData box;
    tvx::sampledata::addBox(box, {-size, -size, -size}, {size, size, size}, tvx::sampledata::allFaces(0));
    tvx::assets::QvtMesh m;
    m.name = "BOX";
    m.vertexLoc = box.positions;
    m.polyVertex = box.triangles;
    m.texCoords = box.uvs;
    m.polyUVIndex = box.uvIndices;
    m.shader = tvx::sampledata::kOpaqueShader;
    m.texture = 0;
    m.polyTexture.assign(m.polyVertex.size(), 0);
    for (std::size_t t = 6; t < m.polyTexture.size(); ++t) m.polyTexture[t] = 1;  // two surfaces
    return m;
}

// A flag of 20 x 20 quads whose vertices wave between two keys.
tvx::assets::QvtMesh flagMesh() {
    tvx::assets::QvtMesh m;
    m.name = "FLAG";
    constexpr std::uint32_t n = 21;
    tvx::assets::QvtVertexKey still{0, {}, {}}, waved{10, {}, {}};
    for (std::uint32_t y = 0; y < n; ++y) {
        for (std::uint32_t x = 0; x < n; ++x) {
            const float fx = static_cast<float>(x) / 10, fy = static_cast<float>(y) / 10;
            m.vertexLoc.push_back({fx, fy, 0});
            still.positions.push_back({fx, fy, 0});
            waved.positions.push_back({fx, fy, (x % 2 ? 0.1f : -0.1f)});
        }
    }
    for (std::uint32_t y = 0; y + 1 < n; ++y) {
        for (std::uint32_t x = 0; x + 1 < n; ++x) {
            const std::uint32_t a = y * n + x;
            m.polyVertex.push_back({a, a + n, a + 1});
            m.polyVertex.push_back({a + 1, a + n, a + n + 1});
        }
    }
    m.keys = {still, waved};
    m.animationValue = 10;
    m.shader = tvx::sampledata::kUntexturedShader;
    return m;
}

tvx::assets::QvtScene bigScene() {
    tvx::assets::QvtScene s;
    for (std::size_t i = 0; i < 10; ++i) s.meshes.push_back(boxMesh(0.2f + 0.05f * static_cast<float>(i)));
    s.meshes.push_back(flagMesh());
    s.textures = {{0, "A.TGA"}, {0, "B.TGA"}};
    s.nodes.resize(kNodes);
    for (std::size_t i = 0; i < kNodes; ++i) {
        tvx::assets::QvtNode& n = s.nodes[i];
        n.name = "NODE_" + std::to_string(i);
        n.parent = i == 0 ? -1 : static_cast<std::int32_t>((i - 1) / 4);
        n.localMatrix = translation(static_cast<float>(i % 4) - 1.5f, 0.5f, static_cast<float>(i % 3));
        n.mesh = i == 0 ? -1 : i == 1 ? 10 : static_cast<std::int32_t>(i % 10);
        if (i % 10 == 5) {
            n.track = {{0, n.localMatrix}, {30, translation(0, 1, 0)}};
            n.animationValue = 30;
        }
    }
    return s;
}

void BM_DrawInstance2000Nodes(benchmark::State& state) {
    tvx::test::MemoryGame game;
    tvx::test::DiscardingRenderer renderer;
    tvx::scene::AssetCache cache(&renderer, &game.vfs);
    tvx::scene::ModelInstance instance(tvx::scene::buildLevelModel(cache, "levels/big", bigScene()));
    instance.looping = true;
    tvx::scene::DrawContext context;
    context.renderer = &renderer;
    context.view = translation(0, -5, -60);
    double time = 0;
    const auto frame = [&] {
        time += 0.5;
        instance.setTime(time);
        instance.draw(context);
    };
    frame();
    frame();
    const std::uint64_t drawsBefore = renderer.draws;
    std::size_t allocations = 0;  // within the frames, not the benchmark's own
    for (auto _ : state) {
        const std::size_t before = tvx::test::heapAllocations();
        frame();
        allocations += tvx::test::heapAllocations() - before;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["nodes"] = static_cast<double>(kNodes);
    state.counters["items_per_frame"] = static_cast<double>(renderer.draws - drawsBefore) / frames;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
}
BENCHMARK(BM_DrawInstance2000Nodes)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

// --- the strip with both cars and the smoke ---------------------------------

namespace {

// A camera behind the start line looking down the strip past both cars.
tvx::scene::Camera stripCamera() {
    return tvx::scene::Camera::lookAt({0.9f, 1.05f, 0.6f}, {-0.3f, 0.3f, -7.0f}, {0, 1, 0});
}

// One frame of the strip: the smoke steps, then the level with both cars and
// the smoke is drawn (at midnight: the lamps are chosen every frame; at noon:
// the sun's shadow). Counters: draw items and heap allocations per frame of
// Level::draw after warm-up.
void BM_StripFrame(benchmark::State& state) {
    tvx::test::SampleWorld world;
    tvx::test::DiscardingRenderer renderer;
    tvx::test::StripScene strip(renderer, world.vfs);
    std::string error;
    if (!strip.load(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    strip.startSmoke();
    strip.setHour(static_cast<double>(state.range(0)));
    const tvx::scene::Camera camera = stripCamera();
    const tvx::render::Rect viewport{0, 0, 800, 600};
    for (int i = 0; i < 60; ++i) {
        strip.run(1);
        strip.level->draw(renderer, camera, viewport, strip.drawParts);
    }
    const std::uint64_t drawsBefore = renderer.draws;
    std::size_t allocations = 0;
    for (auto _ : state) {
        strip.run(1);
        const std::size_t before = tvx::test::heapAllocations();
        strip.level->draw(renderer, camera, viewport, strip.drawParts);
        allocations += tvx::test::heapAllocations() - before;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["items_per_frame"] = static_cast<double>(renderer.draws - drawsBefore) / frames;
    state.counters["draw_allocs_per_frame"] = static_cast<double>(allocations) / frames;
    state.counters["particles"] = static_cast<double>(strip.smoke->liveCount());
}
BENCHMARK(BM_StripFrame)->ArgName("hour")->Arg(0)->Arg(12)->Unit(benchmark::kMicrosecond);

// Level::frameParams at midnight with 500 street-lamp heads (a grid 50 x 10
// around the camera) and 4 lights of the owner: 12 lamps picked by a partial
// sort of the 500.
void BM_FrameParams500Lamps(benchmark::State& state) {
    tvx::test::SampleWorld world;
    tvx::test::DiscardingRenderer renderer;
    tvx::scene::AssetCache cache(&renderer, &world.vfs);
    std::string error;
    const auto level = tvx::scene::loadLevel(cache, "TRACK_DRAG_01.LVL", error);
    if (!level) {
        state.SkipWithError(error.c_str());
        return;
    }
    level->lampHeads.clear();
    for (int z = 0; z < 50; ++z) {
        for (int x = 0; x < 10; ++x) {
            level->lampHeads.push_back({static_cast<float>(x) * 3 - 15, 2.35f, static_cast<float>(z) * -4 + 20});
        }
    }
    level->spotLights.resize(4);
    level->timeOfDay = true;
    level->hour = 0;
    const tvx::scene::Camera camera = stripCamera();
    std::size_t spots = 0;
    for (auto _ : state) {
        const tvx::render::FrameParams p = level->frameParams(camera, 4.0f / 3);
        spots = p.spotLights.size();
        benchmark::DoNotOptimize(p.spotLights.data());
    }
    state.counters["lamp_heads"] = static_cast<double>(level->lampHeads.size());
    state.counters["spot_lights"] = static_cast<double>(spots);
}
BENCHMARK(BM_FrameParams500Lamps)->Unit(benchmark::kMicrosecond);

// Frames per second of the strip at noon with sun shadows, drawn and
// presented at 800 x 600 without vertical sync by each back end (Vulkan
// without validation). It needs an X display:
//   SDL_VIDEO_DRIVER=x11 xvfb-run -a -s '-screen 0 1280x1024x24'
//     build/bench/tvx_bench_scene --benchmark_filter=StripFps
void BM_StripFps(benchmark::State& state) {
    const auto backend = static_cast<tvx::render::Backend>(state.range(0));
    std::string error;
    if (!tvx::platform::init(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    tvx::render::InitOptions options;
    options.vsync = false;
    tvx::render::prepareBackendWindow(backend, options);
    tvx::platform::WindowOptions windowOptions;
    windowOptions.title = "torvex scene benchmark";
    windowOptions.width = 800;
    windowOptions.height = 600;
    windowOptions.extraFlags = tvx::render::backendWindowFlags(backend);
    auto window = tvx::platform::Window::create(windowOptions, error);
    auto renderer = window ? tvx::render::createBackendRenderer(backend, window->handle(), options, error) : nullptr;
    if (!renderer) {
        state.SkipWithError(error.c_str());
        return;
    }
    tvx::test::SampleWorld world;
    {
        tvx::test::StripScene strip(*renderer, world.vfs);
        if (!strip.load(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        strip.setHour(12);
        strip.startSmoke();
        const tvx::scene::Camera camera = stripCamera();
        state.SetLabel(std::string(tvx::render::backendName(backend)) + " " + renderer->info().device);
        strip.drawFrame(*renderer, camera, {0, 0, 800, 600});
        for (auto _ : state) {
            strip.run(1);
            if (!strip.drawFrame(*renderer, camera, {0, 0, 800, 600})) {
                state.SkipWithError("beginFrame refused a frame");
                break;
            }
        }
        state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
    renderer.reset();
    window.reset();
}
BENCHMARK(BM_StripFps)
    ->ArgName("backend")
    ->Arg(static_cast<int>(tvx::render::Backend::OpenGL))
    ->Arg(static_cast<int>(tvx::render::Backend::Vulkan))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

}  // namespace
