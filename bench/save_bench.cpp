// The profile files of a large career (8 cars of 40 parts, 200 shelf parts,
// 200 calendar events) on the sample catalogue: serialising and parsing it,
// goal under 0.2 ms each; saving it into its slot and loading it back through
// the profile manager, with the fsync of every save, goal under 5 ms; and
// listing eight profiles, goal under 2 ms. Run it once as it is and once
// with TMPDIR=/dev/shm: on a disk the fsync dominates the save.

#include <benchmark/benchmark.h>

#include <string>

#include "core/file_io.h"
#include "game/career.h"
#include "game/game_data.h"
#include "game/text_helpers.h"
#include "sample_catalogue.h"
#include "save/new_profile.h"
#include "save/player_profile.h"
#include "save/profile_manager.h"
#include "temp_dir.h"

namespace {

using namespace tvx;

// The catalogue's parts in turn, so that every record names a real part.
game::PartInstance partNumber(const game::GameData& data, std::size_t n) {
    game::PartInstance p = game::makePartInstance(data, static_cast<std::int32_t>(n % data.parts.size()));
    p.life = 1;
    return p;
}

game::CareerState largeCareer(const game::GameData& data) {
    game::CareerState s;
    game::copyToCharField(s.name, "Benchmark Driver");
    std::size_t next = 0;
    for (int c = 0; c < 8; ++c) {
        game::OwnedCar& car = s.cars.emplace_back();
        car.reset();
        game::copyToCharField(car.ini, data.cars[static_cast<std::size_t>(c)].fileName);
        for (int k = 0; k < 40; ++k) car.parts.push_back(partNumber(data, next++));
    }
    for (int k = 0; k < 200; ++k) s.shelf.push_back(partNumber(data, next++));
    for (std::uint32_t w = 0; w < 200; ++w) s.events.push_back(game::CalendarEvent{w, 1, 0, 100, 0, 0, 0, 0, 0});
    for (int k = 0; k < 15; ++k) s.usedParts.push_back(partNumber(data, next++));
    s.currentCar = 0;
    return s;
}

void BM_SerializeLargeCareer(benchmark::State& state) {
    const game::CareerState career = largeCareer(test::sampleCatalogue());
    for (auto _ : state) benchmark::DoNotOptimize(save::serializePlayerProfile(career).data());
    state.counters["bytes"] = static_cast<double>(save::serializePlayerProfile(career).size());
}
BENCHMARK(BM_SerializeLargeCareer)->Unit(benchmark::kMicrosecond);

void BM_ParseLargeCareer(benchmark::State& state) {
    const game::GameData& data = test::sampleCatalogue();
    const save::Bytes bytes = save::serializePlayerProfile(largeCareer(data));
    game::CareerState parsed;
    std::string error;
    for (auto _ : state) {
        if (!save::parsePlayerProfile(bytes, data, parsed, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(parsed.cars.data());
    }
}
BENCHMARK(BM_ParseLargeCareer)->Unit(benchmark::kMicrosecond);

void BM_SaveAndLoadProfile(benchmark::State& state) {
    const game::GameData& data = test::sampleCatalogue();
    const test::TempDir dir;
    game::CareerRng rng;
    game::Career career(data, rng);
    save::ProfileManager profiles(dir.path());
    if (!profiles.createProfile("Benchmark Driver", career) || !profiles.writeMaster()) {
        state.SkipWithError(profiles.lastError().c_str());
        return;
    }
    career.state = largeCareer(data);
    for (auto _ : state) {
        if (!profiles.saveCurrent(career) || !profiles.loadProfile(0, career)) {
            state.SkipWithError(profiles.lastError().c_str());
            break;
        }
    }
}
BENCHMARK(BM_SaveAndLoadProfile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under the save: core's atomic write (with its fsync) of the same
// bytes alone, so that the file system's share can be told from ours.
void BM_AtomicWriteOfTheProfileBytes(benchmark::State& state) {
    const save::Bytes bytes = save::serializePlayerProfile(largeCareer(test::sampleCatalogue()));
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const test::TempDir dir;
    std::string error;
    for (auto _ : state) {
        if (!core::writeFileAtomic(dir / "PlayerProfile00.cfg", data, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}
BENCHMARK(BM_AtomicWriteOfTheProfileBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListEightProfiles(benchmark::State& state) {
    const game::GameData& data = test::sampleCatalogue();
    const test::TempDir dir;
    for (std::uint32_t i = 0; i < 8; ++i) {
        const save::NewProfileResult r = save::createNewProfile(data, i + 1, dir.path(), "Driver" + std::to_string(i));
        if (!r.ok) {
            state.SkipWithError(r.message.c_str());
            return;
        }
    }
    game::CareerRng rng;
    game::Career career(data, rng);
    save::ProfileManager profiles(dir.path());
    profiles.open(&career);
    for (auto _ : state) benchmark::DoNotOptimize(profiles.listProfiles(career.state).data());
}
BENCHMARK(BM_ListEightProfiles)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
