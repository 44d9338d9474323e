// Self-test scenario files: the runner's reading and checking, with one
// operation of the target's own that only succeeds, and no back end (a run
// that asks for one fails at once).

#include <cstdio>

#include "devtools/registry.h"
#include "devtools/scenario_runner.h"
#include "fuzz_support.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile file;
    static const bool ready = [] {
        devtools::registerOp("check", [](devtools::Context&, const nlohmann::json&) { return devtools::StepResult{true, ""}; });
        // The runner prints a line per step.
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    fuzz::require(ready, "cannot silence the standard output");
    file.write({data, size});
    const fuzz::HeapWatch heap;
    devtools::Context base;
    const int code = devtools::runScenario(file.path(), std::nullopt, base, {});
    fuzz::require(code == devtools::kScenarioPassed || code == devtools::kScenarioFailed ||
                      code == devtools::kScenarioInvalid || code == devtools::kScenarioSkipped,
                  "an exit code outside the runner's: " + std::to_string(code));
    heap.requireAtMost(fuzz::inputBound(size), "running a scenario");
    return 0;
}
