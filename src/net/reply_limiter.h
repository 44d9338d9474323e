#pragma once
// The host's bound on discovery replies: anyone may send a query, so at most
// 8 replies go to one source address in any second (at most 64 sources are
// tracked at a time) and at most 64 in all.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvx::net {

using SteadyTime = std::chrono::steady_clock::time_point;

// The times of the last N events: another is allowed when fewer than N fell
// in the last second.
template <std::size_t N>
class RateWindow {
public:
    bool allows(SteadyTime now) const { return count_ < N || now - stamps_[next_] >= std::chrono::seconds(1); }
    void record(SteadyTime now) {
        stamps_[next_] = now;
        next_ = (next_ + 1) % N;
        if (count_ < N) ++count_;
        newest_ = now;
    }
    bool idleSince(SteadyTime now) const { return now - newest_ >= std::chrono::seconds(1); }

private:
    std::array<SteadyTime, N> stamps_{};
    std::size_t next_ = 0;
    std::size_t count_ = 0;
    SteadyTime newest_{};
};

class ReplyLimiter {
public:
    static constexpr std::size_t kPerSource = 8;
    static constexpr std::size_t kSources = 64;
    static constexpr std::size_t kTotal = 64;

    // True (and counted) when a reply to `source` (an IPv4 address) may go out now.
    bool allow(std::uint32_t source, SteadyTime now);
    void clear();

private:
    struct Source {
        std::uint32_t address = 0;
        RateWindow<kPerSource> window;
    };
    std::vector<Source> sources_;
    RateWindow<kTotal> total_;
};

}  // namespace tvx::net
