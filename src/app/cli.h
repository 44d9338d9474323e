#pragma once
// The command line: the run mode and a few settings overridden for one run.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tvx::app {

inline constexpr std::string_view kProgramVersion = TVX_VERSION;

struct Cli {
    std::string renderer;  // empty, "opengl", "vulkan" or "auto"
    std::optional<std::filesystem::path> gameDir;
    std::optional<std::filesystem::path> selfTest;
    std::optional<std::filesystem::path> selfTestReport;
    std::optional<std::filesystem::path> settings;
    std::optional<std::int32_t> width;
    std::optional<std::int32_t> height;
    std::optional<std::string> windowMode;  // "fullscreen", "borderless" or "windowed"
    std::optional<bool> vsync;
    std::optional<std::int32_t> fpsLimit;
    bool validation = false;
    std::int32_t screenshotAfter = 0;  // frames; 0 for no screenshot
    std::filesystem::path screenshotFile;
    std::string logLevel = "info";  // a level's name, checked by the parser
    bool version = false;
    bool help = false;
    bool checkData = false;
    bool launcher = false;
    std::optional<std::filesystem::path> inputScript;
    std::string newProfile;
    std::optional<std::filesystem::path> importGame;
};

// Fills `cli` from argv[1..argc). Complaints go to `messages`. False when any
// argument was rejected, the renderer is none of the three or the log level
// names no level; `cli` may then be partly filled and must not be used.
bool parseCommandLine(int argc, const char* const* argv, Cli& cli, std::FILE* messages = stderr);

// A whole decimal int32: an optional "-", then digits only. The output is
// untouched on failure.
bool parseDecimal(const char* text, std::int32_t& value);

// Without the final line break.
std::string_view usageText();
// "torvex <version> (...)" with the final line break.
std::string versionLine();

}  // namespace tvx::app
