// The menu runtime on the sample game, mounted as torvex mounts it:
// - one MenuSystem::frame of the runtime's test page (a lit rollover, an
//   option's state image, about 200 glyphs of text, the cursor), drawn
//   through the tests' discarding renderer with the sound bank loaded;
//   goal: no heap allocation per frame after warm-up; counters: sprites and
//   allocations per frame;
// - MenuSystem::start (both fonts, every registered screen built once, the
//   main menu shown), part of the one-second start-up.
//   build/bench/tvx_bench_ui --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "alloc_counter.h"
#include "audio/mixer.h"
#include "audio/positional_audio.h"
#include "audio/sample_cache.h"
#include "audio/ui_sounds.h"
#include "core/game_mount.h"
#include "core/log.h"
#include "core/vfs.h"
#include "discarding_renderer.h"
#include "menu_layout.h"
#include "sample_game.h"
#include "save/settings_blob.h"
#include "temp_dir.h"
#include "test_page.h"
#include "ui/menu_system.h"
#include "ui/screen_registry.h"

namespace {

using namespace tvx;

// The sample game written once and mounted with its mod folders.
struct SampleMount {
    test::TempDir dir;
    core::Vfs vfs;

    SampleMount() {
        const sampledata::SampleGame game = sampledata::buildSampleGame();
        std::string error;
        const auto folder = dir / "game";
        std::vector<std::filesystem::path> mods;
        for (const std::string& m : game.modFolders) mods.push_back(folder / m);
        if (!sampledata::writeSampleGame(game, folder, error) || !core::mountGameData(vfs, folder, mods, error)) {
            throw std::runtime_error(error);
        }
        ui::registerScreen(ui::test::TestPage::kId,
                           [](ui::MenuSystem& menus) { return std::make_unique<ui::test::TestPage>(menus); });
    }
};

SampleMount& sample() {
    static SampleMount mount;
    return mount;
}

ui::MenuDeps depsOn(save::SettingsBlob& record, audio::UiSounds* sounds) {
    ui::MenuDeps deps;
    deps.vfs = &sample().vfs;
    deps.retailSettings = &record;
    deps.sounds = sounds;
    return deps;
}

void BM_MenuFrameTestPage(benchmark::State& state) {
    core::setLogLevel(core::LogLevel::Off);  // the placeholder of the main menu logs
    audio::Mixer mixer(22050);
    audio::SampleCache samples(sample().vfs);
    audio::PositionalAudio positional(mixer, samples);
    audio::UiSounds sounds;
    sounds.load(positional);
    save::SettingsBlob record;
    save::defaultSettings(record);
    test::DiscardingRenderer renderer;
    ui::MenuSystem menus(depsOn(record, &sounds));
    std::string error;
    if (!menus.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    menus.titleVideoActive = false;
    menus.sprites.renderer = &renderer;
    menus.gotoScreen(ui::test::TestPage::kId);
    auto& page = static_cast<ui::test::TestPage&>(*menus.current);
    page.recordCalls = false;
    const sampledata::Box& click = sampledata::kTestRefs[sampledata::kTestClick];
    menus.setCursor(click.x + 20, click.y + 20);
    for (int i = 0; i < 10; ++i) menus.frame(1.0 / 60.0, 1024, 768);

    std::size_t glyphs = 0;
    for (const std::string& text : menus.printedTexts) {
        for (const char c : text) glyphs += c != ' ';
    }
    std::size_t allocations = 0;  // within the frames, not the benchmark's own
    for (auto _ : state) {
        const std::size_t before = test::heapAllocations();
        menus.frame(1.0 / 60.0, 1024, 768);
        allocations += test::heapAllocations() - before;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["glyphs"] = static_cast<double>(glyphs);
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
    menus.sprites.releaseAll();
    core::setLogLevel(core::LogLevel::Info);
}
BENCHMARK(BM_MenuFrameTestPage)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MenuStart(benchmark::State& state) {
    core::setLogLevel(core::LogLevel::Off);  // the placeholder of the main menu logs
    save::SettingsBlob record;
    save::defaultSettings(record);
    for (auto _ : state) {
        ui::MenuSystem menus(depsOn(record, nullptr));
        std::string error;
        if (!menus.start(error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(menus.current);
    }
    core::setLogLevel(core::LogLevel::Info);
}
BENCHMARK(BM_MenuStart)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
