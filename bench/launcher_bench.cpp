// Game-data import speed on a CD-sized image (about 650 MB) whose cabinets
// store their files uncompressed: one large file (the archive) and 5,000
// files of 4 KB. The import makes two copies (the cabinets out of the image,
// then the files out of the cabinets); `cp` makes the same two copies beside
// it in the same run, on the same warm page cache: the import should reach
// at least 0.8 of cp's throughput. Deflated cabinets are measured beside
// zlib inflating the same blocks.
//
// Launcher frames: frames per second of the launcher window at 960 x 720,
// drawn and presented without vertical sync by each back end, with the
// sample game's menu font and background and with the built-in fallback
// text (no game folder); goal: 60 or more on llvmpipe, and no texture made
// after the first frame (counter "new_textures"). Needs an X display:
//   SDL_VIDEO_DRIVER=x11 xvfb-run -a -s '-screen 0 1280x1024x24'
//     build/bench/tvx_bench_launcher --benchmark_filter=LauncherFrame
//
// Each round starts after a sync, so that no round pays for the writes of
// the one before. Needs about 2 GB of memory while it builds the images and 2.6 GB of disk
// below $TMPDIR (default /tmp). Run by hand:
//   build/bench/tvx_bench_launcher --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <random>

#include <zlib.h>

#include "bench_system.h"
#include "cabinet_writer.h"
#include "core/log.h"
#include "iso_writer.h"
#include "app/session.h"
#include "core/settings.h"
#include "launcher/game_import.h"
#include "launcher/launcher.h"
#include "launcher/launcher_model.h"
#include "platform/display.h"
#include "render/backend.h"
#include "ui/sprite_cache.h"
#include "sample_game.h"

namespace {

namespace fs = std::filesystem;
using tvx::sampledata::Bytes;
using tvx::sampledata::CabinetFile;
using tvx::sampledata::CabinetGroup;

constexpr std::size_t kLargeFile = 630u << 20;
constexpr int kSmallFiles = 5000;
constexpr std::size_t kSmallFile = 4096;
constexpr std::size_t kDeflatedLarge = 48u << 20;
constexpr int kDeflatedSmall = 1000;

// Fast pseudo-random bytes (stored data), or words from a small vocabulary
// (data that deflates about 3:1).
Bytes noise(std::size_t size, std::uint64_t seed) {
    Bytes out(size);
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::size_t i = 0; i < size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        for (std::size_t k = 0; k < 8 && i + k < size; ++k) out[i + k] = static_cast<std::uint8_t>(x >> (8 * k));
    }
    return out;
}

Bytes words(std::size_t size, std::uint32_t seed) {
    static const char* const kWords[] = {"torvex ", "drag ", "race ", "car ", "strip ", "light ", "green ", "nitro "};
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(size + 8);
    while (out.size() < size) {
        const char* w = kWords[rng() % 8];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    }
    out.resize(size);
    return out;
}

std::vector<CabinetGroup> groups(bool compressed) {
    CabinetFile archive;
    archive.name = "resource.qrx";
    archive.data = compressed ? words(kDeflatedLarge, 1) : noise(kLargeFile, 1);
    archive.compressed = compressed;
    std::vector<CabinetFile> small;
    const int count = compressed ? kDeflatedSmall : kSmallFiles;
    for (int i = 0; i < count; ++i) {
        CabinetFile f;
        f.name = "File" + std::to_string(i) + ".ini";
        f.directory = "folder" + std::to_string(i % 50);
        f.data = compressed ? words(kSmallFile, static_cast<std::uint32_t>(i + 2)) : noise(kSmallFile, i + 2);
        f.compressed = compressed;
        f.volume = i < count / 2 ? 1 : 2;
        small.push_back(std::move(f));
    }
    archive.volume = 1;
    return {{"Program Files", {std::move(archive)}}, {"configs", std::move(small)}};
}

std::uint64_t payloadOf(const std::vector<CabinetGroup>& set) {
    std::uint64_t bytes = 0;
    for (const CabinetGroup& g : set) {
        for (const CabinetFile& f : g.files) bytes += f.data.size();
    }
    return bytes;
}

struct Case {
    fs::path image, disc, files;
    std::uint64_t payload = 0;
    std::vector<Bytes> blocks;  // the deflated blocks of the cabinets, for zlib alone
};

struct Fixture {
    fs::path dir;
    Case stored, deflated;

    Fixture() {
        tvx::core::setLogLevel(tvx::core::LogLevel::Error);
        dir = tvx::bench::benchFolder();
        build(stored, "stored", false);
        build(deflated, "deflated", true);
    }
    ~Fixture() { fs::remove_all(dir); }

    void build(Case& c, const std::string& name, bool compressed) {
        tvx::sampledata::CabinetSet set;
        {
            const std::vector<CabinetGroup> g = groups(compressed);
            c.payload = payloadOf(g);
            set = tvx::sampledata::writeCabinets(g);
        }
        c.disc = dir / (name + "-disc");
        std::string error;
        tvx::sampledata::writeFile(c.disc / "SETUP" / "data1.hdr", set.header, error);
        std::vector<tvx::sampledata::IsoNode> nodes{{"SETUP/DATA1.HDR", set.header, {}, {}, {}}};
        for (std::size_t i = 0; i < set.cabinets.size(); ++i) {
            const std::string cab = "data" + std::to_string(i + 1) + ".cab";
            tvx::sampledata::writeFile(c.disc / "SETUP" / cab, set.cabinets[i], error);
            if (compressed) collectBlocks(set.cabinets[i], c.blocks);
            nodes.push_back({"SETUP/DATA" + std::to_string(i + 1) + ".CAB", std::move(set.cabinets[i]), {}, {}, {}});
        }
        c.image = dir / (name + ".iso");
        tvx::sampledata::writeFile(c.image, tvx::sampledata::writeIso(nodes).bytes, error);
        c.files = dir / (name + "-files");
        if (!tvx::launcher::importGame(c.image, c.files, {}).ok) std::abort();
    }

    // Every deflated block after the data start of a cabinet: 16-bit length
    // and raw deflate, file after file.
    static void collectBlocks(const Bytes& cab, std::vector<Bytes>& blocks) {
        for (std::size_t at = 0x200; at + 2 <= cab.size();) {
            const std::size_t length = cab[at] | cab[at + 1] << 8;
            blocks.emplace_back(cab.begin() + static_cast<std::ptrdiff_t>(at + 2),
                                cab.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
            at += 2 + length;
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void importImage(benchmark::State& state, const Case& c) {
    const fs::path out = fixture().dir / "imported";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        tvx::bench::flushDisks();  // the last round's writes reach the disk outside the timing
        state.ResumeTiming();
        if (!tvx::launcher::importGame(c.image, out, {}).ok) state.SkipWithError("import failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.payload));
}

double secondsOf(const std::function<bool()>& work, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = work() && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The stored image imported, and cp making the same two copies (the cabinet
// set as files, then the expanded files), in turns within each round (the
// order alternates), each after a sync. The time is the import's; the
// counters give both throughputs and their ratio (import / cp).
void BM_ImportBesideCp(benchmark::State& state) {
    const Case& c = fixture().stored;
    const fs::path out = fixture().dir / "imported";
    const fs::path one = fixture().dir / "cp-cabinets", two = fixture().dir / "cp-files";
    const std::string command = tvx::bench::copyFolderCommand(c.disc / "SETUP", one) + " && " +
                                tvx::bench::copyFolderCommand(c.files, two);
    const auto importOnce = [&] { return tvx::launcher::importGame(c.image, out, {}).ok; };
    const auto cpOnce = [&] { return std::system(command.c_str()) == 0; };
    double importSeconds = 0, cpSeconds = 0;
    bool ok = true, importFirst = true;
    for (auto _ : state) {
        double round = 0;
        for (int turn = 0; turn < 2; ++turn) {
            for (const fs::path& p : {out, one, two}) fs::remove_all(p);
            tvx::bench::flushDisks();
            if ((turn == 0) == importFirst) {
                round = secondsOf(importOnce, ok);
                importSeconds += round;
            } else {
                cpSeconds += secondsOf(cpOnce, ok);
            }
        }
        importFirst = !importFirst;
        state.SetIterationTime(round);
    }
    if (!ok) state.SkipWithError("import or cp failed");
    const double megabytes = static_cast<double>(c.payload) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["import_MBps"] = megabytes / importSeconds;
    state.counters["cp_MBps"] = megabytes / cpSeconds;
    state.counters["ratio"] = cpSeconds / importSeconds;
}

void BM_ImportDeflatedImage(benchmark::State& state) { importImage(state, fixture().deflated); }

// zlib alone on the deflated cabinets' blocks, each into a 64 KiB buffer.
void BM_ZlibInflateSameBlocks(benchmark::State& state) {
    const Case& c = fixture().deflated;
    Bytes out(64 * 1024);
    for (auto _ : state) {
        for (const Bytes& block : c.blocks) {
            z_stream s{};
            inflateInit2(&s, -MAX_WBITS);
            s.next_in = const_cast<Bytef*>(block.data());
            s.avail_in = static_cast<uInt>(block.size());
            s.next_out = out.data();
            s.avail_out = static_cast<uInt>(out.size());
            if (inflate(&s, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
            inflateEnd(&s);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.payload));
}

// Rounds of whole imports; the median of five repetitions is the figure
// (the first rounds after the fixture is built run slower).
void wholeImports(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(5)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_ImportBesideCp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
BENCHMARK(BM_ImportDeflatedImage)->Apply(wholeImports);
BENCHMARK(BM_ZlibInflateSameBlocks)->Apply(wholeImports);

// The sample game on disk, written once, for the launcher with fonts.
const fs::path& sampleGameFolder() {
    static const struct Folder {
        fs::path dir;
        Folder() {
            dir = tvx::bench::benchFolder();
            std::string error;
            tvx::sampledata::writeSampleGame(tvx::sampledata::buildSampleGame(), dir / "game", error);
        }
        ~Folder() { fs::remove_all(dir); }
    } folder;
    static const fs::path game = folder.dir / "game";
    return game;
}

// Arguments: back end (0 OpenGL, 1 Vulkan), fonts (1 the sample game's, 0
// the fallback without a game folder).
void BM_LauncherFrameFps(benchmark::State& state) {
    using namespace tvx;
    const auto backend = static_cast<render::Backend>(state.range(0));
    const bool fonts = state.range(1) != 0;
    std::string error;
    if (!platform::init(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    core::setLogLevel(core::LogLevel::Error);
    const std::optional<fs::path> game = fonts ? std::optional<fs::path>(sampleGameFolder()) : std::nullopt;
    const fs::path dir = tvx::bench::benchFolder();
    {
        app::Session session;
        session.noVsync = true;
        platform::WindowOptions window;
        window.title = "torvex launcher benchmark";
        window.width = 960;
        window.height = 720;
        render::InitOptions init;
        init.vsync = false;
        if (!session.createRenderer(backend, window, init, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        core::Settings settings;
        const std::unique_ptr<launcher::Model> model =
            launcher::loadLauncherModel(&settings, {dir / "settings.json", dir / "saves", dir / "input.json"}, game);
        launcher::Launcher view(*model);
        view.setRenderer(session.renderer());
        view.draw(960, 720);
        const std::size_t textures = view.sprites->entries.size();
        for (auto _ : state) view.draw(960, 720);
        state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["new_textures"] = static_cast<double>(view.sprites->entries.size() - textures);
        state.SetLabel(std::string(render::backendName(backend)) + (fonts ? " menu font" : " fallback text"));
        view.releaseRenderer();
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_LauncherFrameFps)
    ->ArgNames({"backend", "fonts"})
    ->ArgsProduct({{static_cast<int>(tvx::render::Backend::OpenGL), static_cast<int>(tvx::render::Backend::Vulkan)},
                   {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

}  // namespace
