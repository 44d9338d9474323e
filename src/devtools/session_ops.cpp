/*
 * Plays lists of steps repeatedly and follows the memory use within a run. opRepeat checks the
 * whole list with badStep, then sends each step through the registry, so a repeat may hold memory
 * checks and further repeats. opMemoryCheck keeps its samples in the run context's state, where a
 * later check of the same run finds them by name.
 */
#include "devtools/session_ops.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/log.h"
#include "core/process_memory.h"
#include "devtools/registry.h"
#include "render/swappable_renderer.h"

namespace tvx::devtools {
using nlohmann::json;

namespace {

constexpr double kMegabyte = 1048576.0;
// Sets the marks apart from other objects in the same map. The unchecked cast in opMemoryCheck
// relies on nothing else being stored under this prefix.
constexpr char kMarkPrefix[] = "memory_check:";

std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The first step of the list (nested lists included) that is no object with
// a registered "op", or none.
std::optional<std::string> badStep(const json& steps) {
    for (const json& step : steps) {
        if (!step.is_object() || !step.contains("op") || !step.at("op").is_string() ||
            !findOp(step.at("op").get<std::string>())) {
            return compact(step);
        }
        // A nested repeat without a "steps" array is let through here and fails when it is played.
        if (step.at("op") == "repeat" && step.contains("steps") && step.at("steps").is_array()) {
            if (std::optional<std::string> nested = badStep(step.at("steps"))) return nested;
        }
    }
    return std::nullopt;
}

StepResult callStep(Context& context, const json& step) {
    try {
        return (*findOp(step.at("op").get<std::string>()))(context, step);
    } catch (const std::exception& e) {
        // Caught here and not left to the runner, so that opRepeat can put the time and step
        // number before the reason.
        return {false, std::string("exception: ") + e.what()};
    }
}

StepResult opRepeat(Context& context, const json& step) {
    const auto times = step.at("times").get<std::int64_t>();
    const json& steps = step.at("steps");
    const std::string name = step.value("name", std::string("repeat"));
    if (times < 0) return {false, fmt::format("{}: times {} is below 0", name, times)};
    if (!steps.is_array()) return {false, name + ": steps is not an array"};
    if (const std::optional<std::string> bad = badStep(steps)) {
        return {false, fmt::format("{}: unknown or missing op in step {}", name, *bad)};
    }
    // With 0 times the list has been checked but nothing runs, and the operation passes.
    for (std::int64_t time = 1; time <= times; ++time) {
        std::size_t number = 0;
        for (const json& inner : steps) {
            ++number;
            const StepResult result = callStep(context, inner);
            if (!result.ok) {
                // Nested repeats chain their places, as in "outer 2 of 3, step 1 repeat: inner 4
                // of 5, step 2 sleep_frames: " and the reason.
                return {false, fmt::format("{} {} of {}, step {} {}: {}", name, time, times, number,
                                           inner.at("op").get<std::string>(), result.message)};
            }
        }
        core::logInfo("self-test: {} {} of {} done", name, time, times);
    }
    return {true, fmt::format("{} {} times, {} steps each", name, times, steps.size())};
}

struct MemorySample {
    std::uint64_t held = 0;      // bytes in allocations
    std::uint64_t resident = 0;  // bytes of the resident set
    std::uint64_t kept = 0;      // the swappable renderer's copies of its textures and meshes
    std::size_t textures = 0;
};

MemorySample sampleMemory(const render::IRenderer* renderer) {
    // Has to come before the resident set is read, or freed memory would still count in it.
    core::releaseFreedMemory();
    MemorySample sample{core::heapBytesInUse(), core::residentSetBytes()};
    // No renderer, or one of another type, gives null here and leaves both figures at 0.
    if (const auto* swappable = dynamic_cast<const render::SwappableRenderer*>(renderer)) {
        sample.kept = swappable->shadowBytes();
        sample.textures = swappable->textureCount();
    }
    return sample;
}

double megabytes(std::uint64_t bytes) { return static_cast<double>(bytes) / kMegabyte; }

double growthMb(std::uint64_t now, std::uint64_t then) {
    // Converted before subtracting, as the unsigned difference would wrap when memory shrank:
    // 3145728 after 5242880 gives -2.0.
    return (static_cast<double>(now) - static_cast<double>(then)) / kMegabyte;
}

StepResult opMemoryCheck(Context& context, const json& step) {
    const MemorySample now = sampleMemory(context.renderer);
    std::string message = fmt::format("held {:.1f} MB, resident {:.1f} MB, {} textures kept in {:.1f} MB",
                                      megabytes(now.held), megabytes(now.resident), now.textures, megabytes(now.kept));
    bool ok = true;
    if (step.contains("from")) {
        const std::string from = step.at("from").get<std::string>();
        const auto it = context.state.find(kMarkPrefix + from);
        // Ends before a "mark" in the same step is kept, so the first sample under a name needs a
        // step that does not compare with it.
        if (it == context.state.end()) return {false, fmt::format("no memory mark '{}'", from)};
        const MemorySample& then = *std::static_pointer_cast<MemorySample>(it->second);
        const double held = growthMb(now.held, then.held);
        message += fmt::format(" | since '{}': held {:+.1f} MB, resident {:+.1f} MB, kept {:+.1f} MB", from, held,
                               growthMb(now.resident, then.resident), growthMb(now.kept, then.kept));
        if (step.contains("max_growth_mb")) {
            const double bound = step.at("max_growth_mb").get<double>();
            // Only the held bytes are bounded; the other growths are just reported. Going from 100
            // MB to 110 MB breaks a bound of 8, while growth equal to the bound passes.
            if (held > bound) {
                message += fmt::format(" (above {} MB)", bound);
                ok = false;
            }
        }
    }
    if (step.contains("mark")) {
        // Stored after the comparison, so a step naming the same mark in "from" and "mark"
        // measures against the previous sample and then replaces it, even when the bound was
        // exceeded.
        context.state[kMarkPrefix + step.at("mark").get<std::string>()] = std::make_shared<MemorySample>(now);
    }
    core::logInfo("self-test: memory at '{}': {}", step.value("mark", step.value("from", std::string())), message);
    return {ok, message};
}

}  // namespace

void registerSessionOps() {
    registerOp("repeat", opRepeat);
    registerOp("memory_check", opMemoryCheck);
}

}  // namespace tvx::devtools
