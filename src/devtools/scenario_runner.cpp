/*
 * Reads a scenario, checks it, plays its steps on one back end after the other and sums the
 * results up in a JSON report and an exit code. runScenario hands each back end to runOne, which
 * works on its own copy of the base context, adds a record to the report and puts its last frame
 * into a map. When both the OpenGL and the Vulkan frame are there, compareBackends can judge them.
 * The operations must be registered beforehand, since readScenario refuses a step whose name the
 * registry does not know.
 */
#include "devtools/scenario_runner.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/file_io.h"
#include "core/log.h"
#include "devtools/frame_capture.h"
#include "devtools/registry.h"

namespace tvx::devtools {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct CompareLimits {
    double maxRmse = 3.0;
    // 0 dB bounds nothing: the largest possible error, 255 on every colour value, gives exactly 10
    // * log10(1) = 0. The rmse bound of 3 corresponds to about 38.6 dB.
    double minPsnr = 0.0;
};

struct Scenario {
    std::string name;
    std::string renderer;
    WindowConfig window;
    std::vector<std::string> backends;
    json steps = json::array();
    bool requiresGame = true;
    // Set when the scenario has "compare_backends", even as an empty object, which takes the
    // default limits.
    std::optional<CompareLimits> compare;
};

// The picture a run leaves behind, held beyond the run's context and session for the comparison.
struct KeptFrame {
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// One-line text for messages. Invalid UTF-8 is replaced, as dump would otherwise throw on it.
std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

bool backendsFor(const std::string& renderer, std::vector<std::string>& backends) {
    if (renderer == "opengl" || renderer == "vulkan" || renderer == "none") {
        backends = {renderer};
    } else if (renderer == "both") {
        backends = {"opengl", "vulkan"};
    } else {
        return false;
    }
    return true;
}

// A null "steps" is no step, an object's member values are the steps in key
// order, any other single value is one step (which then fails the check).
json stepList(const json& doc) {
    json steps = json::array();
    if (!doc.contains("steps")) return steps;
    const json& value = doc.at("steps");
    if (value.is_array()) return value;
    if (value.is_object()) {
        for (const auto& item : value.items()) steps.push_back(item.value());
    } else if (!value.is_null()) {
        steps.push_back(value);
    }
    return steps;
}

// Members left out keep their defaults.
void readWindow(const json& doc, WindowConfig& window) {
    if (!doc.contains("window")) return;
    const json& value = doc.at("window");
    // A "window" that is no object makes value() throw a JSON error, which readScenario turns into
    // kScenarioInvalid.
    window.width = value.value("width", window.width);
    window.height = value.value("height", window.height);
    window.hidden = value.value("hidden", window.hidden);
}

std::optional<CompareLimits> readCompareLimits(const json& doc) {
    if (!doc.contains("compare_backends")) return std::nullopt;
    const json& value = doc.at("compare_backends");
    CompareLimits limits;
    limits.maxRmse = value.value("max_rmse", limits.maxRmse);
    limits.minPsnr = value.value("min_psnr", limits.minPsnr);
    return limits;
}

// Reads and checks the scenario up to (not including) its need of game data.
// Returns 0, or 2 after logging why.
int readScenario(const fs::path& path, Scenario& scenario) {
    const std::string shown = pathText(path);
    std::string text;
    if (std::string reason; core::readWholeFile(path, text, reason) != core::ReadStatus::Ok) {
        core::logError("self-test: cannot open {}", shown);
        return kScenarioInvalid;
    }
    try {
        const json doc = json::parse(text);
        // Throws when the document is no object, so the readers after it can rely on one.
        scenario.name = doc.value("name", pathText(path.stem()));
        scenario.renderer = doc.value("renderer", std::string("none"));
        readWindow(doc, scenario.window);
        if (!backendsFor(scenario.renderer, scenario.backends)) {
            core::logError("self-test {}: invalid renderer '{}'", scenario.name, scenario.renderer);
            return kScenarioInvalid;
        }
        scenario.steps = stepList(doc);
        for (const json& step : scenario.steps) {
            // Rejecting unknown names here lets runSteps dereference findOp without a test. An
            // "op" that is no text throws and ends in the handler below. Steps nested inside a
            // step are not looked at.
            if (!step.is_object() || !step.contains("op") || !findOp(step.at("op").get<std::string>())) {
                core::logError("self-test {}: unknown or missing op in step {}", scenario.name, compact(step));
                return kScenarioInvalid;
            }
        }
        scenario.requiresGame = doc.value("requires_game", true);
        scenario.compare = readCompareLimits(doc);
    } catch (const json::exception& e) {
        core::logError("self-test: {}: {}", shown, e.what());
        return kScenarioInvalid;
    }
    return 0;
}

void printLine(const std::string& line) {
    // Written as plain bytes, so a '%' in a message has no meaning, and flushed so that the line
    // is out even when a later step crashes the process.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// A refused path or a missing JSON member arrives here as an exception; its text becomes the
// message of a failed step, and the run can still end in order.
StepResult callStep(Context& context, const OpFunction& op, const json& step) {
    try {
        return op(context, step);
    } catch (const std::exception& e) {
        return {false, std::string("exception: ") + e.what()};
    }
}

// Runs the steps until the first failure; true when every one passed.
bool runSteps(const Scenario& scenario, Context& context, json& stepRecords) {
    std::int32_t number = 0;
    for (const json& step : scenario.steps) {
        ++number;
        const std::string op = step.at("op").get<std::string>();
        const auto start = std::chrono::steady_clock::now();
        const StepResult result = callStep(context, *findOp(op), step);
        const auto end = std::chrono::steady_clock::now();
        const double ms =
            static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()) / 1e6;
        printLine(fmt::format("[{}] {}/{} #{} {} ({:.1f} ms) {}\n", result.ok ? "PASS" : "FAIL", scenario.name,
                              context.backend, number, op, ms, result.message));
        // Recorded before the stop below, so a failed step is the last entry of its run.
        stepRecords.push_back({{"op", op}, {"ok", result.ok}, {"message", result.message}, {"ms", ms}});
        if (!result.ok) return false;
    }
    return true;
}

render::Backend backendValue(const std::string& name) {
    return name == "vulkan" ? render::Backend::Vulkan : render::Backend::OpenGL;
}

// One run on one back end; false when it failed. Its last frame is kept when
// it ran.
bool runOne(const Scenario& scenario, const std::string& backend, const Context& base, const RunnerOptions& options,
            json& runs, std::map<std::string, KeptFrame>& frames) {
    // The copy keeps runs apart: frames and objects that one run adds are not seen by the next,
    // while objects already in base.state are shared.
    Context context = base;
    context.backend = backend;
    json run = {{"backend", backend}, {"steps", json::array()}};

    // Declared after the context and so destroyed before it: objects in state that use the
    // renderer must be let go in onRunEnd, while the session still lives.
    std::unique_ptr<BackendSession> session;
    // A "none" run opens no session and keeps the renderer and session of the base context.
    if (backend != "none") {
        std::string reason;
        if (options.openBackend) session = options.openBackend(backendValue(backend), scenario.window, reason);
        if (!session) {
            if (reason.empty()) reason = "no backend factory";
            printLine(fmt::format("[FAIL] {}/{}: cannot open backend: {}\n", scenario.name, backend, reason));
            // The record carries "error" in place of "ok". No frame is kept, which also rules out
            // the comparison.
            run["error"] = reason;
            runs.push_back(std::move(run));
            return false;
        }
        context.renderer = session->renderer();
        context.session = session.get();
    }

    if (options.onRunStart) options.onRunStart(context);
    const bool ok = runSteps(scenario, context, run["steps"]);
    if (options.onRunEnd) options.onRunEnd(context);

    run["ok"] = ok;
    runs.push_back(std::move(run));
    frames[backend] = KeptFrame{std::move(context.lastFrame), context.lastWidth, context.lastHeight};
    return ok;
}

// The OpenGL frame against the Vulkan frame; false when they differ too much.
bool compareBackends(const Scenario& scenario, const std::map<std::string, KeptFrame>& frames, json& report) {
    const KeptFrame& gl = frames.at("opengl");
    const KeptFrame& vk = frames.at("vulkan");
    const ImageDiff diff = compareImages(gl.pixels, gl.width, gl.height, vk.pixels, vk.width, vk.height);
    // sameSize has to be part of the verdict because an incomparable pair leaves rmse at 0, within
    // the bound. It is false for missing pixels as well, so SIZE MISMATCH can also mean that a run
    // read back no frame.
    const bool ok = diff.sameSize && diff.rmse <= scenario.compare->maxRmse && diff.psnr >= scenario.compare->minPsnr;
    printLine(fmt::format("[{}] {} compare opengl vs vulkan: {} rmse {:.3f} psnr {:.2f} dB max {:.0f}\n",
                          ok ? "PASS" : "FAIL", scenario.name, diff.sameSize ? "" : "SIZE MISMATCH", diff.rmse,
                          diff.psnr, diff.maxAbs));
    report["compare_backends"] = {{"ok", ok},
                                  {"rmse", diff.rmse},
                                  {"psnr", std::isinf(diff.psnr) ? 999.0 : diff.psnr},
                                  {"max_abs", diff.maxAbs}};
    return ok;
}

void writeReport(const fs::path& path, const json& report) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) {
        out << report.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
        // Closing flushes, so a full disk shows in the stream's state before the test below, which
        // also catches a failed open. Either is logged without changing the exit code.
        out.close();
    }
    if (!out) core::logError("cannot write self-test report {}", pathText(path));
}

}  // namespace

int runScenario(const fs::path& scenarioPath, const std::optional<fs::path>& reportPath, Context& base,
                const RunnerOptions& options) {
    Scenario scenario;
    if (const int code = readScenario(scenarioPath, scenario); code != 0) return code;
    // Comes after the checks, so a broken scenario returns 2 even without game data. Neither of
    // these exits writes a report.
    if (scenario.requiresGame && !base.vfs) {
        printLine(fmt::format("[SKIP] {}: game data not found\n", scenario.name));
        return kScenarioSkipped;
    }
    // A bare file name has no parent folder, which leaves this empty and input paths relative to
    // the current folder.
    if (base.inputDir.empty()) base.inputDir = scenarioPath.parent_path();

    json report = {{"name", scenario.name}, {"renderer", scenario.renderer}, {"runs", json::array()}};
    bool passed = true;
    std::map<std::string, KeptFrame> frames;
    for (const std::string& backend : scenario.backends) {
        // A failed back end does not keep the next one from running.
        if (!runOne(scenario, backend, base, options, report["runs"], frames)) passed = false;
    }
    // Needs a "both" scenario whose two sessions opened; otherwise "compare_backends" is passed
    // over.
    if (scenario.compare && frames.size() == 2 && frames.count("opengl") && frames.count("vulkan")) {
        if (!compareBackends(scenario, frames, report)) passed = false;
    }

    report["ok"] = passed;
    if (reportPath) writeReport(*reportPath, report);
    printLine(fmt::format("{} {}\n", passed ? "SELFTEST PASSED" : "SELFTEST FAILED", scenario.name));
    return passed ? kScenarioPassed : kScenarioFailed;
}

}  // namespace tvx::devtools
