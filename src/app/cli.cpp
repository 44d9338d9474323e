/*
 * Turns the argument vector into a `Cli` by looking each argument up in one table, whose entries
 * say how many values follow and hold the function that checks and stores them. The parser makes
 * sure the values exist before it calls that function, steps over them afterwards, and stops at
 * the first argument that fails. The renderer and log level are stored as plain text and checked
 * once the whole line is read. A strict decimal reader serves the numeric options. The usage and
 * version texts are built separately and need no parsed state.
 */
#include "app/cli.h"

#include <array>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "core/log.h"
#include "core/path_text.h"
#include "core/user_dirs.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;

// What became of an option's values.
enum class Outcome {
    Taken,     // stored
    Rejected,  // a value failed its check: the option counts as not recognised
    Failed,    // the parse ends at once without a message
};

using Values = const char* const*;

// One row of the table. `apply` receives a pointer to the first value after the option's name and
// may read exactly `values` entries from it, so the number here and the indices used in the
// function must agree.
struct Option {
    std::string_view name;
    int values;
    Outcome (*apply)(Cli& cli, Values values);
};

// Shared by the options whose number must be at least 1. The field is written only after the
// check, so "0", "-5" or "12x" leave it as it was.
Outcome positive(Values values, std::optional<std::int32_t>& field) {
    std::int32_t value = 0;
    if (!parseDecimal(values[0], value) || value <= 0) return Outcome::Rejected;
    field = value;
    return Outcome::Taken;
}

// The three mode switches write the same field, so the last one on the command line wins:
// "--windowed --fullscreen" leaves "fullscreen".
Outcome windowMode(Cli& cli, const char* mode) {
    cli.windowMode = mode;
    return Outcome::Taken;
}

// The size must match the number of rows. A row too many does not compile, but a size too large
// adds an empty row with a null `apply`, which an empty argument would then find. Options may be
// repeated; a later one overwrites the earlier value.
const std::array<Option, 22> kOptions{{
    {"--renderer", 1, [](Cli& c, Values v) { c.renderer = v[0]; return Outcome::Taken; }},
    {"--game-dir", 1, [](Cli& c, Values v) { c.gameDir = core::pathFromUtf8(v[0]); return Outcome::Taken; }},
    {"--self-test", 1, [](Cli& c, Values v) { c.selfTest = core::pathFromUtf8(v[0]); return Outcome::Taken; }},
    {"--self-test-report", 1, [](Cli& c, Values v) { c.selfTestReport = core::pathFromUtf8(v[0]); return Outcome::Taken; }},
    {"--settings", 1, [](Cli& c, Values v) { c.settings = core::pathFromUtf8(v[0]); return Outcome::Taken; }},
    {"--width", 1, [](Cli& c, Values v) { return positive(v, c.width); }},
    {"--height", 1, [](Cli& c, Values v) { return positive(v, c.height); }},
    {"--fullscreen", 0, [](Cli& c, Values) { return windowMode(c, "fullscreen"); }},
    {"--borderless", 0, [](Cli& c, Values) { return windowMode(c, "borderless"); }},
    {"--windowed", 0, [](Cli& c, Values) { return windowMode(c, "windowed"); }},
    {"--vsync", 1,
     [](Cli& c, Values v) {
         // Only the exact lower-case words count. Anything else ends the parse through `Failed`,
         // which prints nothing, unlike the bad numbers of the other options.
         const std::string_view value = v[0];
         if (value != "on" && value != "off") return Outcome::Failed;
         c.vsync = value == "on";
         return Outcome::Taken;
     }},
    {"--fps-limit", 1,
     [](Cli& c, Values v) {
         // Zero is accepted here, unlike in `positive`, so this option has its own check.
         std::int32_t value = 0;
         if (!parseDecimal(v[0], value) || value < 0) return Outcome::Rejected;
         c.fpsLimit = value;
         return Outcome::Taken;
     }},
    {"--validation", 0, [](Cli& c, Values) { c.validation = true; return Outcome::Taken; }},
    {"--screenshot-after", 2,
     [](Cli& c, Values v) {
         // The frame count is checked before either field is written, so a bad count stores no
         // file name either.
         std::int32_t frames = 0;
         if (!parseDecimal(v[0], frames) || frames <= 0) return Outcome::Rejected;
         c.screenshotAfter = frames;
         c.screenshotFile = core::pathFromUtf8(v[1]);
         return Outcome::Taken;
     }},
    {"--log-level", 1, [](Cli& c, Values v) { c.logLevel = v[0]; return Outcome::Taken; }},
    {"--version", 0, [](Cli& c, Values) { c.version = true; return Outcome::Taken; }},
    {"--check-data", 0, [](Cli& c, Values) { c.checkData = true; return Outcome::Taken; }},
    {"--launcher", 0, [](Cli& c, Values) { c.launcher = true; return Outcome::Taken; }},
    {"--input-script", 1, [](Cli& c, Values v) { c.inputScript = core::pathFromUtf8(v[0]); return Outcome::Taken; }},
    {"--new-profile", 1, [](Cli& c, Values v) { c.newProfile = v[0]; return Outcome::Taken; }},
    {"--import-game", 1, [](Cli& c, Values v) { c.importGame = core::pathFromUtf8(v[0]); return Outcome::Taken; }},
    {"--help", 0, [](Cli& c, Values) { c.help = true; return Outcome::Taken; }},
}};

// An exact match over the table; "-h" is the one alias and is renamed before the search. Null
// means the argument is no option, which is also the result for a bare word or an empty argument.
const Option* findOption(std::string_view argument) {
    if (argument == "-h") argument = "--help";
    for (const Option& option : kOptions) {
        if (option.name == argument) return &option;
    }
    return nullptr;
}

// Returns false so that the parser can report and give up in one statement.
bool notRecognised(std::FILE* messages, const char* argument) {
    std::fprintf(messages, "invalid argument: %s\n", argument);
    return false;
}

// {game} and {settings}: the default folders in the platform's words.
constexpr std::string_view kUsage =
    "Usage: torvex [options]\n"
    "  --renderer opengl|vulkan|auto   rendering backend (auto: Vulkan, falls back to OpenGL)\n"
    "  --game-dir <dir>                original game folder (contains resource.qrx)\n"
    "  --width <n> --height <n>        window / fullscreen size\n"
    "  --fullscreen | --borderless | --windowed\n"
    "  --vsync on|off   --fps-limit <n>   --validation\n"
    "  --input-script <file>           feed timed keyboard/mouse events (lines: <s> key <Scancode> down|up|tap,\n"
    "                                  <s> mouse <x> <y>, <s> click, <s> quit; window coordinates)\n"
    "  --screenshot-after <frames> <file.png>   render, save a screenshot and exit\n"
    "  --self-test <scenario.json> [--self-test-report <report.json>]\n"
    "  --check-data                    validate the game folder (full CRC) and exit\n"
    "  --import-game <iso|zip|dir>     set up the game folder from the original CD (.iso, a .zip holding it, the\n"
    "                                  mounted CD) into --game-dir (default {game}), or\n"
    "                                  remember an installed game folder; exit\n"
    "  --launcher                      open the launcher (game folder, renderer, graphics, audio, controls)\n"
    "  --new-profile <name>            create a career profile in the save folder and exit (name cheats apply;\n"
    "                                  \"Unlocked...\": every map location, $1,000,000)\n"
    "  --settings <file>               settings.json to use (default: {settings})\n"
    "  --log-level trace|debug|info|warn|error   --version   --help";

// The text goes through fmt as a format string, so a literal brace added to it would have to be
// doubled.
std::string usage() {
    const char separator = static_cast<char>(fs::path::preferred_separator);
    return fmt::format(kUsage, fmt::arg("game", fmt::format("{}{}game", core::shownDataDir(), separator)),
                       fmt::arg("settings", fmt::format("{}{}settings.json", core::shownConfigDir(), separator)));
}

}  // namespace

// Goes from left to right and gives up at the first failure, keeping what earlier arguments
// stored. "--help" and "--version" only set a flag, so the arguments after them must still be
// valid.
bool parseCommandLine(int argc, const char* const* argv, Cli& cli, std::FILE* messages) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const Option* option = findOption(argument);
        if (!option) return notRecognised(messages, argument);
        // `i` is the option's own index, so its last value sits at `i + values` and must lie below
        // `argc`. With argc 3, "--screenshot-after" at index 1 needs indices 2 and 3 and is
        // refused. A following option is not told apart from a value: in "--renderer --help" the
        // second word becomes the renderer name and fails the check further down.
        if (i + option->values >= argc) {
            std::fprintf(messages, "%s needs %d argument(s)\n", argument, option->values);
            return notRecognised(messages, argument);
        }
        switch (option->apply(cli, argv + i + 1)) {
            case Outcome::Taken:
                break;
            case Outcome::Rejected:
                return notRecognised(messages, argument);
            case Outcome::Failed:
                return false;
        }
        // Skips the values; the loop's own increment then passes the option's name.
        i += option->values;
    }
    // An empty name counts as "not given" and passes, so the caller has to be ready for it.
    if (!cli.renderer.empty() && cli.renderer != "opengl" && cli.renderer != "vulkan" && cli.renderer != "auto") {
        std::fprintf(messages, "--renderer must be opengl, vulkan or auto\n");
        return false;
    }
    // Only the success of the lookup matters here; the parsed level is dropped and `cli` keeps the
    // name.
    if (core::LogLevel level{}; !core::parseLogLevel(cli.logLevel, level)) {
        std::fprintf(messages, "invalid --log-level %s\n", cli.logLevel.c_str());
        return false;
    }
    return true;
}

// Collects the digits as an unsigned magnitude and applies the sign last, because the lowest int32
// has no positive counterpart. Leading zeros and "-0" are accepted; a "+", spaces or a lone "-"
// are not.
bool parseDecimal(const char* text, std::int32_t& value) {
    if (text == nullptr || *text == '\0') return false;
    const bool negative = *text == '-';
    if (negative) ++text;
    if (*text == '\0') return false;
    std::uint32_t magnitude = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return false;
        const auto digit = static_cast<std::uint32_t>(*text - '0');
        // Tests before multiplying, so the unsigned value cannot wrap. With 429496729 collected, a
        // digit 5 gives exactly 4294967295 and passes, while a 6 lowers the bound to 429496728 and
        // is refused.
        if (magnitude > (std::numeric_limits<std::uint32_t>::max() - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    constexpr std::uint32_t kMaxPositive = std::numeric_limits<std::int32_t>::max();
    // The negative side reaches one further: "-2147483648" passes, "2147483648" does not.
    if (magnitude > kMaxPositive + (negative ? 1u : 0u)) return false;
    // Negating in unsigned arithmetic avoids the signed overflow that -2147483648 would cause.
    value = negative ? static_cast<std::int32_t>(0u - magnitude) : static_cast<std::int32_t>(magnitude);
    return true;
}

// The text is built on the first call and kept for the rest of the process, so the returned view
// stays valid.
std::string_view usageText() {
    static const std::string text = usage();
    return text;
}

std::string versionLine() {
    return fmt::format("torvex {} (native reimplementation of Torvex: Velmorine)\n", kProgramVersion);
}

}  // namespace tvx::app
