/*
 * Supplies the made-up operations, fake sessions and sample data that the devtools tests run on.
 * registerTestOps() fills the operation registry with handlers whose outcome is set by the step's
 * own JSON, and fakeFactory() stands in for opening a real back end. mountSampleGame() and
 * sampleGameDataSteps() both start from buildSampleGame(), so the sizes and checksums expected by
 * the steps come from the same data that is written to disk and mounted.
 */
#include "test_ops.h"

#include <stdexcept>

#include <fmt/format.h>
#include <zlib.h>

#include "core/game_mount.h"
#include "core/vfs.h"
#include "devtools/registry.h"
#include "sample_game.h"

namespace tvx::devtools::test {

using nlohmann::json;

void registerTestOps() {
    registerOp("test_pass", [](Context&, const json& step) {
        return StepResult{true, step.value("say", std::string())};
    });
    registerOp("test_fail", [](Context&, const json& step) {
        return StepResult{false, step.value("say", std::string("nope"))};
    });
    // The return type is spelled out because the body only throws; a deduced void would not
    // convert to a StepResult.
    registerOp("test_throw", [](Context&, const json& step) -> StepResult {
        throw std::runtime_error(step.value("what", std::string("boom")));
    });
    registerOp("test_args", [](Context&, const json& step) {
        return StepResult{true, std::to_string(step.at("count").get<int>())};
    });
    // Sixteen bytes are 2 x 2 pixels of four bytes, all set to the same value, the fourth byte of
    // each pixel included.
    registerOp("test_paint", [](Context& context, const json& step) {
        context.lastFrame.assign(16, step.at("value").get<std::uint8_t>());
        context.lastWidth = 2;
        context.lastHeight = 2;
        return StepResult{true, "painted"};
    });
    registerOp("test_fail_on", [](Context& context, const json& step) {
        const bool fail = context.backend == step.at("backend").get<std::string>();
        return StepResult{!fail, fail ? "failed on " + context.backend : std::string()};
    });
}

// The lambda holds copies of both strings, so the factory may outlive the caller's arguments. A
// refusal sets the error and returns null; a success leaves the error as it was.
BackendFactory fakeFactory(std::string refuse, std::string reason) {
    return [refuse, reason](render::Backend backend, const WindowConfig&,
                            std::string& error) -> std::unique_ptr<BackendSession> {
        const std::string name = backend == render::Backend::Vulkan ? "vulkan" : "opengl";
        if (name == refuse) {
            error = reason;
            return nullptr;
        }
        return std::make_unique<FakeSession>(backend);
    };
}

std::unique_ptr<core::Vfs> mountSampleGame(const std::filesystem::path& dir) {
    const sampledata::SampleGame game = sampledata::buildSampleGame();
    std::string error;
    if (!sampledata::writeSampleGame(game, dir, error)) throw std::runtime_error(error);
    std::vector<std::filesystem::path> mods;
    for (const std::string& mod : game.modFolders) mods.push_back(dir / mod);
    auto vfs = std::make_unique<core::Vfs>();
    if (!core::mountGameData(*vfs, dir, mods, error)) throw std::runtime_error(error);
    return vfs;
}

namespace {

// The path is compared exactly, case included. The result points into `game`, which must outlive
// it.
const sampledata::GameFile& sampleFile(const sampledata::SampleGame& game, const std::string& path) {
    for (const sampledata::GameFile& file : game.files) {
        if (file.path == path) return file;
    }
    throw std::logic_error("the sample game has no " + path);
}

std::uint32_t crcOf(const sampledata::GameFile& file) {
    return static_cast<std::uint32_t>(crc32_z(0, file.data.data(), file.data.size()));
}

}  // namespace

json sampleGameDataSteps() {
    const sampledata::SampleGame game = sampledata::buildSampleGame();
    const auto& paint = sampleFile(game, "Images/CANDYCOAT_01.TGA");
    const auto& stats = sampleFile(game, "mods/NightPack/cfg/CarStats.ini");  // hides the archive's copy
    // Several paths differ in case from the names above, such as "images/candycoat_01.tga" for
    // "Images/CANDYCOAT_01.TGA", so the steps pass only if lookups ignore case. The first checksum
    // is given as eight hex digits and the second as a number, which covers both ways of writing
    // one.
    return json::array({
        {{"op", "vfs_read"}, {"path", "images/candycoat_01.tga"}, {"size", paint.data.size()},
         {"crc", fmt::format("{:08X}", crcOf(paint))}},
        {{"op", "vfs_read"}, {"path", "cfg/carstats.ini"}, {"crc", crcOf(stats)}},
        {{"op", "vfs_list_count"}, {"prefix", "menu/main"}, {"min", 2}},
        {{"op", "ini_get"}, {"path", "cfg/GameOptions.ini"}, {"key", "datafile"}, {"expect", "Resource.qrx"}},
        {{"op", "ini_get"}, {"path", "cfg/gameoptions.ini"}, {"key", "LANGUAGE"}, {"delimiters", "space_tab"},
         {"lowercase", true}, {"expect", "english"}},
        {{"op", "image_decode"}, {"path", "menu/main/main_background.jpg"}, {"width", 800}, {"height", 600}},
        {{"op", "image_decode"}, {"path", "Images/CANDYCOAT_01.TGA"}},
    });
}

void drawGrey(render::IRenderer& renderer, float grey) {
    // A frame that did not begin must not be ended, so a refusal returns at once.
    if (!renderer.beginFrame({grey, grey, grey, 1.0f})) return;
    renderer.endFrame();
}

}  // namespace tvx::devtools::test
