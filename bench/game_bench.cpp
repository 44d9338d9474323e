// Loading the game-data catalogue of the sample game, mounted as torvex mounts
// it: from the resource archive, and from a folder that holds the same files
// unpacked. Goal: each under 30 ms (3 % of the one-second start-up).
//
// The career's calendar on that catalogue: a year a day at a time (336
// advances with 48 weekly refreshes and the event schedule), goal under 5 ms;
// and one weekly refresh of the car and part lots, goal under 50 us.
//
// New careers ("Tester", and "PALKERT" with a copy of every catalogue car),
// goal under 1 ms each; and the career tests' scripted season of 48 weeks
// (shops, workshop, paint, street races at every tier, event ladders), goal
// under 10 ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_system.h"
#include "core/game_dir.h"
#include "core/game_mount.h"
#include "core/vfs.h"
#include "game/career.h"
#include "career_season.h"
#include "game/game_data.h"
#include "sample_game.h"

namespace {

namespace fs = std::filesystem;
using namespace tvx;

// A private folder below the system's temporary folder, removed at exit.
class SampleFolder {
public:
    explicit SampleFolder(bool unpacked) {
        dir_ = bench::benchFolder();
        sampledata::SampleGame game = sampledata::buildSampleGame();
        modFolders_ = game.modFolders;
        if (unpacked) unpack(game);
        std::string error;
        if (!sampledata::writeSampleGame(game, dir_, error)) throw std::runtime_error(error);
    }
    ~SampleFolder() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& path() const { return dir_; }
    const std::vector<std::string>& modFolders() const { return modFolders_; }

private:
    // The archive's members as loose files; the archive itself stays, empty.
    static void unpack(sampledata::SampleGame& game) {
        for (sampledata::GameFile& f : game.files) {
            if (f.place != sampledata::Place::Archive) continue;
            std::replace(f.path.begin(), f.path.end(), '\\', '/');
            f.place = sampledata::Place::Folder;
        }
    }
    fs::path dir_;
    std::vector<std::string> modFolders_;
};

void loadCatalogue(benchmark::State& state, bool unpacked) {
    const SampleFolder folder(unpacked);
    std::vector<fs::path> mods;
    for (const std::string& m : folder.modFolders()) mods.push_back(folder.path() / m);
    core::Vfs vfs;
    std::string error;
    if (!core::mountGameData(vfs, folder.path(), mods, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    game::GameData data;
    for (auto _ : state) {
        const bool ok = game::GameData::load(data, vfs, error, core::readGameOptions(folder.path(), &vfs));
        if (!ok) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(data.parts.data());
    }
    state.counters["parts"] = static_cast<double>(data.parts.size());
    state.counters["tables"] = static_cast<double>(data.lineCounts.size());
}

void BM_LoadCatalogueFromArchive(benchmark::State& state) { loadCatalogue(state, false); }
void BM_LoadCatalogueFromFolder(benchmark::State& state) { loadCatalogue(state, true); }

BENCHMARK(BM_LoadCatalogueFromArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCatalogueFromFolder)->Unit(benchmark::kMillisecond);

const game::GameData& sampleCatalogue() {
    static const game::GameData data = [] {
        const SampleFolder folder(false);
        std::vector<fs::path> mods;
        for (const std::string& m : folder.modFolders()) mods.push_back(folder.path() / m);
        core::Vfs vfs;
        std::string error;
        game::GameData d;
        if (!core::mountGameData(vfs, folder.path(), mods, error) ||
            !game::GameData::load(d, vfs, error, core::readGameOptions(folder.path(), &vfs))) {
            throw std::runtime_error(error);
        }
        return d;
    }();
    return data;
}

void BM_CareerYearDayByDay(benchmark::State& state) {
    constexpr std::uint32_t dayHours[] = {8, 4, 4, 4, 4, 4, 8};
    const game::GameData& data = sampleCatalogue();
    std::size_t events = 0;
    for (auto _ : state) {
        game::CareerRng rng;
        game::Career career(data, rng);
        for (int week = 0; week < 48; ++week) {
            for (std::uint32_t hours : dayHours) career.advanceHours(hours);
        }
        events = career.state.events.size();
        benchmark::DoNotOptimize(career.state.usedParts.data());
    }
    state.counters["events"] = static_cast<double>(events);
}

void BM_CareerRefreshLots(benchmark::State& state) {
    const game::GameData& data = sampleCatalogue();
    game::CareerRng rng;
    game::Career career(data, rng);
    for (auto _ : state) {
        career.refreshLots();
        benchmark::DoNotOptimize(career.state.usedParts.data());
    }
}

BENCHMARK(BM_CareerYearDayByDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CareerRefreshLots)->Unit(benchmark::kMicrosecond);

void newCareer(benchmark::State& state, const char* name) {
    const game::GameData& data = sampleCatalogue();
    std::size_t cars = 0;
    for (auto _ : state) {
        game::CareerRng rng;
        game::Career career(data, rng);
        career.newCareer(name);
        cars = career.state.cars.size();
        benchmark::DoNotOptimize(career.state.usedParts.data());
    }
    state.counters["cars"] = static_cast<double>(cars);
}

void BM_NewCareerTester(benchmark::State& state) { newCareer(state, "Tester"); }
void BM_NewCareerPalkert(benchmark::State& state) { newCareer(state, "PALKERT"); }

void BM_CareerScriptedSeason(benchmark::State& state) {
    const game::GameData& data = sampleCatalogue();
    std::uint64_t draws = 0;
    for (auto _ : state) {
        game::CareerRng rng;
        game::Career career(data, rng);
        const game::season::SeasonSummary summary = game::season::runSeason(career, "Tester");
        if (!summary.finished) {
            state.SkipWithError("the season did not end");
            break;
        }
        draws = rng.draws;
        benchmark::DoNotOptimize(career.state.cars.data());
    }
    state.counters["draws"] = static_cast<double>(draws);
}

BENCHMARK(BM_NewCareerTester)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewCareerPalkert)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CareerScriptedSeason)->Unit(benchmark::kMillisecond);

}  // namespace
