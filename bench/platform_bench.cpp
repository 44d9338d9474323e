// How close preciseSleep wakes to its deadline, beside a plain system sleep of
// the same length. Counters: mean and worst lateness in microseconds (a sleep
// never wakes early). Run it on an otherwise idle machine:
//   build/bench/tvx_bench_platform --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

#include "platform/clock.h"

namespace {

using tvx::platform::nowNs;
using tvx::platform::preciseSleep;

template <typename Sleep>
void measure(benchmark::State& state, Sleep sleep) {
    const auto wait = static_cast<std::uint64_t>(state.range(0));
    double total = 0, worst = 0;
    for (auto _ : state) {
        const std::int64_t start = nowNs();
        const std::int64_t stopped = sleep(wait);
        const double late = static_cast<double>(stopped - start - static_cast<std::int64_t>(wait)) / 1000.0;
        total += late;
        worst = std::max(worst, late);
    }
    state.counters["late_us_mean"] = total / static_cast<double>(state.iterations());
    state.counters["late_us_max"] = worst;
}

void BM_PreciseSleep(benchmark::State& state) { measure(state, [](std::uint64_t ns) { return preciseSleep(ns); }); }

void BM_SystemSleep(benchmark::State& state) {
    measure(state, [](std::uint64_t ns) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
        return nowNs();
    });
}

void waits(benchmark::internal::Benchmark* b) {
    // 0, 0.5 ms, 1.4 ms (all yielding), 2 ms, 5 ms, one frame at 60 Hz
    for (const std::int64_t ns : {0LL, 500'000LL, 1'400'000LL, 2'000'000LL, 5'000'000LL, 16'666'667LL}) b->Arg(ns);
    b->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();
}

BENCHMARK(BM_PreciseSleep)->Apply(waits);
BENCHMARK(BM_SystemSleep)->Apply(waits);

}  // namespace
