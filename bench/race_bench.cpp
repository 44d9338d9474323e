// A quarter-mile race of two cars on the dragstrip (length 157.087), driven by
// a fixed driver: the brake and first gear in the countdown, full throttle
// held, an up-shift whenever the needle reads 85. Each iteration starts the
// session and ticks it at 60 Hz until the result is decided. Goal: at least
// 1000 times real time (the counter sim_seconds is simulated race time per
// second of wall time), and no heap allocation in a tick after the start
// (allocs_per_tick).

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "alloc_counter.h"
#include "race_fixtures.h"
#include "race/race_session.h"

namespace {

using namespace tvx;

race::RaceSetup quarterMileSetup() {
    race::RaceSetup setup;
    setup.kind = race::RaceKind::Quick;
    setup.location = 5;
    setup.carStats = test::sampleCarStats();
    const auto tuned = [](float rating, float level) {
        race::RaceCar car;
        car.rating = rating;
        car.tuning = {level, level, level, level, level, level, level};
        car.nitro = 1;
        return car;
    };
    setup.player = tuned(13.5f, 0.5f);
    setup.opponent = tuned(13.2f, 0.52f);
    setup.opponentEt = 13.5f;
    return setup;
}

void BM_QuarterMileRace(benchmark::State& state) {
    const race::RaceSetup setup = quarterMileSetup();
    const race::TrackInfo track = race::defaultTrackInfo(5);
    race::RaceSession session;
    std::uint64_t ticks = 0, races = 0;
    std::size_t allocations = 0;
    for (auto _ : state) {
        session.start(setup, track);
        const std::size_t before = test::heapAllocations();
        while (!session.over && session.tickCount < 60 * 60) {
            session.tick(test::fixedDriverInput(session), 1.0 / 60);
        }
        allocations += test::heapAllocations() - before;
        ticks += session.tickCount;
        ++races;
    }
    if (!session.over) state.SkipWithError("the race was not decided within a minute");
    state.counters["sim_seconds"] = benchmark::Counter(static_cast<double>(ticks) / 60, benchmark::Counter::kIsRate);
    state.counters["ticks_per_race"] = static_cast<double>(ticks) / static_cast<double>(races);
    state.counters["allocs_per_tick"] = static_cast<double>(allocations) / static_cast<double>(ticks);
    state.counters["player_et"] = session.playerEt;
    state.counters["opponent_et"] = session.opponentEt;
}
BENCHMARK(BM_QuarterMileRace)->Unit(benchmark::kMicrosecond);

}  // namespace
