// The menu runtime on the sample game, mounted as torvex mounts it:
// - one MenuSystem::frame of the runtime's test page (a lit rollover, an
//   option's state image, about 200 glyphs of text, the cursor), drawn
//   through the tests' discarding renderer with the sound bank loaded;
//   goal: no heap allocation per frame after warm-up; counters: sprites and
//   allocations per frame;
// - MenuSystem::start (both fonts, every registered screen built once, the
//   main menu shown), part of the one-second start-up;
// - frames per second of the built-in main menu (a rollover lit), profiles
//   (two profiles) and controls screens, and of the multiplayer set-up
//   screens (next lit) and the lobby (both players, six chat lines, race
//   lit), drawn and presented at 800 x 600 without vertical sync by each
//   back end; goal: 60 or more on llvmpipe.
//   build/bench/tvx_bench_ui --benchmark_counters_tabular=true
//   (the frame-rate runs need an X display:
//    SDL_VIDEO_DRIVER=x11 xvfb-run -a -s '-screen 0 1280x1024x24'
//      build/bench/tvx_bench_ui --benchmark_filter=ScreenFps)

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "alloc_counter.h"
#include "bench_window.h"
#include "audio/mixer.h"
#include "audio/positional_audio.h"
#include "audio/sample_cache.h"
#include "audio/ui_sounds.h"
#include "core/game_dir.h"
#include "core/game_mount.h"
#include "core/log.h"
#include "core/vfs.h"
#include "discarding_renderer.h"
#include "game/career.h"
#include "game/game_data.h"
#include "menu_layout.h"
#include "net_ui/lobby_screen.h"
#include "net_ui/mp_state.h"
#include "platform/display.h"
#include "platform/window.h"
#include "render/backend.h"
#include "sample_game.h"
#include "save/profile_manager.h"
#include "save/settings_blob.h"
#include "temp_dir.h"
#include "test_page.h"
#include "ui/builtin_screens.h"
#include "ui/menu_system.h"
#include "ui/screen_registry.h"

namespace {

using namespace tvx;

// The sample game written once and mounted with its mod folders.
struct SampleMount {
    test::TempDir dir;
    core::Vfs vfs;
    game::GameData catalogue;

    SampleMount() {
        const sampledata::SampleGame game = sampledata::buildSampleGame();
        std::string error;
        const auto folder = dir / "game";
        std::vector<std::filesystem::path> mods;
        for (const std::string& m : game.modFolders) mods.push_back(folder / m);
        if (!sampledata::writeSampleGame(game, folder, error) || !core::mountGameData(vfs, folder, mods, error) ||
            !game::GameData::load(catalogue, vfs, error, core::readGameOptions(folder, &vfs))) {
            throw std::runtime_error(error);
        }
        ui::registerBuiltinScreens();
        net_ui::registerScreens();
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
    core::setLogLevel(core::LogLevel::Off);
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
    core::setLogLevel(core::LogLevel::Off);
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

// The ref of the button the cursor lights: play, next, defaults.
std::int32_t litButton(std::int32_t screen) {
    if (screen == 10) return 12;
    if (screen == 2) return 39;
    if (screen == 22 || screen == 23) return 10;
    if (screen == 24) return 13;
    if (screen == 25) return 29;
    return 0;
}

// One built-in screen as the game shows it, frame after frame: arguments
// back end (0 OpenGL, 1 Vulkan) and screen id.

// The floor under the screens' frame rates: a frame that only clears the
// window and presents it.
void BM_EmptyFrameFps(benchmark::State& state) {
    const auto backend = static_cast<render::Backend>(state.range(0));
    std::string error;
    BenchWindow bench(backend, error, "torvex menu benchmark");
    if (!bench.renderer) {
        state.SkipWithError(error.c_str());
        return;
    }
    state.SetLabel(std::string(render::backendName(backend)));
    for (auto _ : state) {
        if (!bench.renderer->beginFrame({0, 0, 0, 1})) continue;
        bench.renderer->endFrame();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmptyFrameFps)
    ->ArgName("backend")
    ->Arg(static_cast<int>(render::Backend::OpenGL))
    ->Arg(static_cast<int>(render::Backend::Vulkan))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

// The lobby as two players see it after some talk: the peer's record and
// six chat lines.
void showBusyLobby(ui::MenuSystem& menus) {
    const std::shared_ptr<net_ui::MpState> mp = net_ui::mpState();
    net::LobbyState peer;
    peer.name = "BRAVO";
    peer.ready = true;
    peer.respect = 40;
    mp->peerLobby = peer;
    mp->location = 5;
    auto* lobby = dynamic_cast<net_ui::LobbyScreen*>(menus.screenFor(net_ui::kLobbyScreen));
    if (lobby == nullptr) return;
    for (int i = 0; i < 6; ++i) lobby->addChatLine(i % 2 ? "BRAVO" : "ALPHA", "ready when you are, line " + std::to_string(i));
}

void BM_BuiltinScreenFps(benchmark::State& state) {
    const auto backend = static_cast<render::Backend>(state.range(0));
    const auto screen = static_cast<std::int32_t>(state.range(1));
    std::string error;
    BenchWindow bench(backend, error, "torvex menu benchmark");
    render::IRenderer* renderer = bench.renderer.get();
    if (renderer == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    core::setLogLevel(core::LogLevel::Off);  // the screens these lead to are not built yet
    {
        test::TempDir saves;
        game::CareerRng rng;
        game::Career career(sample().catalogue, rng);
        save::ProfileManager profiles(saves.path());
        for (const char* name : {"ALPHA", "BRAVO"}) {
            profiles.createProfile(name, career);
            profiles.saveCurrent(career);
            profiles.writeMaster();
        }
        save::SettingsBlob record;
        save::defaultSettings(record);
        ui::MenuDeps deps = depsOn(record, nullptr);
        deps.profiles = &profiles;
        deps.career = &career;
        ui::MenuSystem menus(std::move(deps));
        if (!menus.start(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        menus.titleVideoActive = false;
        menus.sprites.renderer = renderer;
        if (screen == net_ui::kLobbyScreen) showBusyLobby(menus);
        menus.gotoScreen(screen);
        const ui::RefRect& lit = menus.current->refRect(litButton(screen));
        menus.setCursor(static_cast<std::int32_t>(lit.left) + 10, static_cast<std::int32_t>(lit.top) + 10);
        for (int i = 0; i < 5; ++i) menus.frame(1.0 / 60.0, 800, 600);
        state.SetLabel(std::string(render::backendName(backend)) + " " + std::string(ui::screenName(screen)) + " " +
                       renderer->info().device);
        for (auto _ : state) menus.frame(1.0 / 60.0, 800, 600);
        state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        menus.sprites.releaseAll();
    }
    core::setLogLevel(core::LogLevel::Info);
}
BENCHMARK(BM_BuiltinScreenFps)
    ->ArgNames({"backend", "screen"})
    ->ArgsProduct({{static_cast<int>(render::Backend::OpenGL), static_cast<int>(render::Backend::Vulkan)},
                   {0, 10, 2, 22, 23, 24, 25}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

}  // namespace
