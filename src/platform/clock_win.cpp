#include "platform/clock.h"

#include <windows.h>

#include "platform/clock_system.h"

namespace tvx::platform {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, which these headers predate.
constexpr DWORD kHighResolutionTimer = 0x00000002;

std::int64_t counterFrequency() {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f.QuadPart > 0 ? static_cast<std::int64_t>(f.QuadPart) : 1;
    }();
    return frequency;
}

// A waitable timer per thread, of high resolution where the system has one:
// Sleep rounds up to the system's timer tick (often 15.6 ms).
HANDLE threadTimer() {
    thread_local const HANDLE timer = [] {
        HANDLE made = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
        return made != nullptr ? made : CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }();
    return timer;
}

}  // namespace

std::int64_t nowNs() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    const std::int64_t frequency = counterFrequency();
    const std::int64_t ticks = counter.QuadPart;
    return ticks / frequency * kNsPerSecond + ticks % frequency * kNsPerSecond / frequency;
}

void systemSleep(std::uint64_t ns) {
    const HANDLE timer = threadTimer();
    LARGE_INTEGER due{};
    due.QuadPart = -static_cast<LONGLONG>(ns / 100);  // relative, in 100 ns units
    if (timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        WaitForSingleObject(timer, INFINITE);
        return;
    }
    Sleep(static_cast<DWORD>((ns + 999'999) / 1'000'000));
}

void yieldProcessor() { SwitchToThread(); }

}  // namespace tvx::platform
