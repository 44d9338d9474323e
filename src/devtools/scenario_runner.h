#pragma once
// Runs one self-test scenario file: checks it, runs its steps once per back
// end it asks for, prints a line per step, compares the last frames of the
// OpenGL and the Vulkan run when asked, writes the JSON report and returns the
// exit code.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "devtools/backend_session.h"
#include "devtools/context.h"
#include "render/types.h"

namespace tvx::devtools {

struct WindowConfig {
    std::int32_t width = 1024;
    std::int32_t height = 768;
    bool hidden = true;
};

// Opens a session for a back end, or returns none and may put the reason
// into the text.
using BackendFactory =
    std::function<std::unique_ptr<BackendSession>(render::Backend, const WindowConfig&, std::string&)>;

struct RunnerOptions {
    BackendFactory openBackend;                  // once per rendering run
    std::function<void(Context&)> onRunStart;    // before the first step of a run
    std::function<void(Context&)> onRunEnd;      // after its last step, before its session dies
};

// Exit codes of runScenario.
inline constexpr int kScenarioPassed = 0;
inline constexpr int kScenarioFailed = 1;
inline constexpr int kScenarioInvalid = 2;
inline constexpr int kScenarioSkipped = 77;  // needs game data and none is mounted

// `base` is the template of every run; its inputDir becomes the scenario's
// folder when empty. No report file without a report path.
int runScenario(const std::filesystem::path& scenario, const std::optional<std::filesystem::path>& report,
                Context& base, const RunnerOptions& options);

}  // namespace tvx::devtools
