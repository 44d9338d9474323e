/*
 * Implements the built-in steps of the self-test scenarios. Each handler reads its parameters from
 * the step's JSON, works on the shared Context and returns a pass flag with a message;
 * registerBuiltinOps binds the handlers to their names. The file steps need context.vfs, while the
 * picture steps need a renderer and share the frame kept in lastFrame. Required keys are fetched
 * with at, which throws when one is missing, and the handlers leave that exception to their
 * caller.
 */
#include "devtools/builtin_ops.h"

#include <cmath>
#include <system_error>

#include <fmt/format.h>
#include <zlib.h>

#include "core/image.h"
#include "core/ini_table.h"
#include "core/vfs.h"
#include "devtools/frame_capture.h"
#include "devtools/registry.h"
#include "render/renderer.h"

namespace tvx::devtools {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// crc32_z takes a size_t length, so the size is not narrowed to 32 bits as it would be for crc32.
// No bytes give 0.
std::uint32_t crc32Of(const std::vector<std::uint8_t>& bytes) {
    return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

// "n" wins over "count"; one frame by default.
std::int32_t frameCount(const json& step) {
    if (step.contains("n")) return step.at("n").get<std::int32_t>();
    return step.value("count", 1);
}

// The last frame read back, drawing and reading one when the run has none yet.
StepResult ensureFrame(Context& context) {
    // A frame from an earlier step is reused as it is, so a screenshot followed directly by a
    // comparison works on the same picture.
    if (!context.lastFrame.empty()) return {true, {}};
    return renderFrames(context, 1);
}

// Copies the pixels into an Image and leaves the context unchanged, so the same frame can be
// written or compared again.
StepResult writeLastFrame(const Context& context, const fs::path& path) {
    core::Image image;
    image.width = context.lastWidth;
    image.height = context.lastHeight;
    image.pixels = context.lastFrame;
    std::string error;
    if (!core::writePng(path, image, error)) return {false, error};
    return {true, {}};
}

// size and crc are optional; without them the step only proves that the file can be read. The size
// is compared first, so a shortened file is reported by its length and not by its checksum.
StepResult opVfsRead(Context& context, const json& step) {
    if (StepResult need = requireVfs(context.vfs); !need.ok) return need;
    const std::string path = step.at("path").get<std::string>();
    const auto bytes = context.vfs->read(path);
    if (!bytes) return {false, path + ": not found or unreadable"};
    if (step.contains("size")) {
        const auto expected = step.at("size").get<std::uint64_t>();
        if (bytes->size() != expected) return {false, fmt::format("{}: size {} != expected {}", path, bytes->size(), expected)};
    }
    const std::uint32_t crc = crc32Of(*bytes);
    if (step.contains("crc")) {
        const std::uint32_t expected = jsonToU32(step.at("crc"));
        if (crc != expected) return {false, fmt::format("{}: crc {:08x} != expected {:08x}", path, crc, expected)};
    }
    return {true, fmt::format("{} bytes crc {:08x}", bytes->size(), crc)};
}

StepResult opVfsListCount(Context& context, const json& step) {
    if (StepResult need = requireVfs(context.vfs); !need.ok) return need;
    const bool recursive = step.value("recursive", true);
    // The default, an empty prefix, counts the files of all mounts, each path once.
    const std::string prefix = step.value("prefix", std::string());
    const std::uint64_t n = context.vfs->list(prefix, recursive).size();
    // The limits are optional, can be combined and include their own value: min 10 passes with 10
    // entries and fails with 9.
    if (step.contains("expect")) {
        const auto expected = step.at("expect").get<std::uint64_t>();
        if (n != expected) return {false, fmt::format("{} entries, expected {}", n, expected)};
    }
    if (step.contains("min") && n < step.at("min").get<std::uint64_t>()) return {false, fmt::format("{} entries < min", n)};
    if (step.contains("max") && n > step.at("max").get<std::uint64_t>()) return {false, fmt::format("{} entries > max", n)};
    return {true, fmt::format("{} entries", n)};
}

// Parses the table anew on each call and checks one cell of it. The expectations can be combined:
// text, integer and float are tested in that order against the same cell, and the first mismatch
// ends the step.
StepResult opIniGet(Context& context, const json& step) {
    if (StepResult need = requireVfs(context.vfs); !need.ok) return need;
    const std::string path = step.at("path").get<std::string>();
    const auto text = context.vfs->readText(path);
    if (!text) return {false, path + ": not found"};
    // Any value other than space_tab, a misspelt one included, means tab alone.
    const bool spaceAndTab = step.value("delimiters", std::string("tab")) == "space_tab";
    core::IniTable table;
    table.parse(*text, spaceAndTab ? " \t" : "\t", step.value("lowercase", false));

    const std::string key = step.at("key").get<std::string>();
    const std::uint64_t index = step.value("index", std::uint64_t{1});
    const auto cell = table.lookup(key, static_cast<std::size_t>(index));
    if (!cell) return {false, fmt::format("{}: key {} (token {}) not found", path, key, static_cast<std::int32_t>(index))};

    if (step.contains("expect")) {
        const std::string expected = step.at("expect").get<std::string>();
        if (*cell != expected) return {false, fmt::format("{} = '{}', expected '{}'", key, *cell, expected)};
    }
    if (step.contains("expect_int")) {
        const auto expected = step.at("expect_int").get<std::int32_t>();
        const std::int32_t actual = core::toInt(*cell);
        if (actual != expected) return {false, fmt::format("{} = {}, expected {}", key, actual, expected)};
    }
    if (step.contains("expect_float")) {
        const auto expected = step.at("expect_float").get<float>();
        const float actual = core::toFloat(*cell);
        // The tolerance is absolute, not relative: when 0.5 is expected, 0.50005 passes and 0.5002
        // fails.
        if (std::fabs(actual - expected) > 0.0001) return {false, fmt::format("{} = {}, expected {}", key, actual, expected)};
    }
    return {true, fmt::format("{} = '{}'", key, *cell)};
}

// width and height are optional and independent; with neither given, decoding the file is the
// whole test.
StepResult opImageDecode(Context& context, const json& step) {
    if (StepResult need = requireVfs(context.vfs); !need.ok) return need;
    const std::string path = step.at("path").get<std::string>();
    const auto bytes = context.vfs->read(path);
    if (!bytes) return {false, path + ": not found"};
    std::string error;
    const auto image = core::decodeImage(*bytes, path, error);
    if (!image) return {false, path + ": " + error};
    const bool wrongWidth = step.contains("width") && step.at("width").get<std::int32_t>() != image->width;
    const bool wrongHeight = step.contains("height") && step.at("height").get<std::int32_t>() != image->height;
    if (wrongWidth || wrongHeight) return {false, fmt::format("{}x{} differs from expected", image->width, image->height)};
    return {true, fmt::format("{}x{}", image->width, image->height)};
}

StepResult opRenderFrames(Context& context, const json& step) { return renderFrames(context, frameCount(step)); }

// "frame_seconds" lets each of these frames advance that much simulated time
// instead of the run's own step, so a long wait (a race left to run out)
// takes fewer frames; the run's step is back once the wait is over.
StepResult opSleepFrames(Context& context, const json& step) {
    const std::int32_t count = frameCount(step);
    // Without a renderer there is nothing to wait for, so the step passes, unlike screenshot,
    // which fails. This comes before frame_seconds is checked.
    if (!context.renderer || !context.drawFrame) return {true, "no renderer"};
    const double frameSeconds = step.value("frame_seconds", context.frameSeconds);
    // Only a value given in the step is checked. The negated form refuses NaN as well, since it
    // compares false with everything.
    if (step.contains("frame_seconds") && !(frameSeconds > 0.0)) {
        return {false, fmt::format("frame_seconds {} is not above 0", frameSeconds)};
    }
    // Takes the old value before it is overwritten and puts it back in the destructor, so the
    // early return in the loop and an exception from a callback restore it too. With 0.02 in the
    // context and frame_seconds 0.5, the frames see 0.5 and later steps see 0.02 again.
    struct StepRestore {
        Context& context;
        double seconds;
        ~StepRestore() { context.frameSeconds = seconds; }
    } restore{context, context.frameSeconds};
    context.frameSeconds = frameSeconds;
    // A count of zero or less draws nothing and passes.
    for (std::int32_t i = 0; i < count; ++i) {
        if (context.pumpEvents) context.pumpEvents();
        // Drawing may replace the renderer or leave none (a failed change of
        // the display settings): read it anew before every frame.
        render::IRenderer* renderer = context.renderer;
        if (!renderer) return {false, fmt::format("no renderer after {} of {} frames", i, count)};
        context.drawFrame(*renderer);
    }
    return {true, {}};
}

StepResult opScreenshot(Context& context, const json& step) {
    if (!context.renderer) return {false, "screenshot needs a renderer"};
    // The frame comes before the path is resolved, so a step with a refused path may still have
    // drawn one.
    if (StepResult frame = ensureFrame(context); !frame.ok) return frame;
    fs::path path;
    // A refused path becomes a failed step with its own message; other exceptions, such as that
    // for a missing key, pass through.
    try {
        path = resolveOutputPath(context, step.at("path").get<std::string>());
    } catch (const PathRefused& e) {
        return {false, e.what()};
    }
    if (StepResult written = writeLastFrame(context, path); !written.ok) return written;
    return {true, pathText(path)};
}

// Writes a missing reference from the last frame, but only inside the output
// folder: a shared scenario must not make the program write elsewhere.
StepResult createReference(const Context& context, const fs::path& path) {
    if (!isInsideFolder(path, context.outputDir)) {
        // An empty outputDir is shown as the current folder, so that the message does not end in
        // nothing.
        const std::string folder = context.outputDir.empty() ? std::string("the current folder") : pathText(context.outputDir);
        return {false, fmt::format("refused to create reference {}: it lies outside the output folder {}",
                                   pathText(path), folder)};
    }
    if (StepResult written = writeLastFrame(context, path); !written.ok) return written;
    return {true, "reference created: " + pathText(path)};
}

StepResult opCompareScreenshot(Context& context, const json& step) {
    if (!context.renderer) return {false, "compare_screenshot needs a renderer"};
    if (StepResult frame = ensureFrame(context); !frame.ok) return frame;
    fs::path path;
    try {
        path = resolveInputPath(context, step.at("reference").get<std::string>());
    } catch (const PathRefused& e) {
        return {false, e.what()};
    }
    std::error_code ec;
    // With ec given, a path that cannot be examined counts as missing and does not throw.
    if (!fs::exists(path, ec)) {
        // update only fills in a missing reference; one that exists is compared and not
        // overwritten here.
        if (step.value("update", false)) return createReference(context, path);
        return {false, "reference missing: " + pathText(path)};
    }
    std::string error;
    const auto reference = core::loadImageFile(path, error);
    if (!reference) return {false, error};

    const ImageDiff diff = compareImages(context.lastFrame, context.lastWidth, context.lastHeight, reference->pixels,
                                         reference->width, reference->height);
    // Pictures of different sizes end the step before the difference figures are used.
    if (!diff.sameSize) {
        return {false, fmt::format("size {}x{} != reference {}x{}", context.lastWidth, context.lastHeight,
                                   reference->width, reference->height)};
    }
    const std::string message = fmt::format("rmse {:.3f} psnr {:.2f} dB max {:.0f}", diff.rmse, diff.psnr, diff.maxAbs);
    const double tolerance = step.value("tolerance", 2.0);
    // max_rmse wins over tolerance, and 2.0 applies when neither is given. Both limits include
    // their own value: with max_rmse 1.5 and min_psnr 40, a result of 1.5 and 40 passes, while an
    // RMSE of 1.6 fails whatever the PSNR.
    const double maxRmse = step.value("max_rmse", tolerance);
    const double minPsnr = step.value("min_psnr", 0.0);
    const bool ok = diff.rmse <= maxRmse && !(diff.psnr < minPsnr);
    return {ok, message};
}

}  // namespace

// The handlers are local to this file, so they are reached only through this list: a new one needs
// a line here, and changing a name breaks the scenarios that use it.
void registerBuiltinOps() {
    registerOp("vfs_read", opVfsRead);
    registerOp("vfs_list_count", opVfsListCount);
    registerOp("ini_get", opIniGet);
    registerOp("image_decode", opImageDecode);
    registerOp("render_frames", opRenderFrames);
    registerOp("sleep_frames", opSleepFrames);
    registerOp("screenshot", opScreenshot);
    registerOp("compare_screenshot", opCompareScreenshot);
}

}  // namespace tvx::devtools
