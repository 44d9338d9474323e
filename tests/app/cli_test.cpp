/*
 * Runs argument lists through parseCommandLine and compares its verdict, its message text and the
 * filled Cli with a table of expected results. The helper parse gives the parser a temporary file
 * for its messages and reads that file back, so a row can demand the exact wording. A row's own
 * check looks at the parsed fields and runs only once the line was accepted. Two more tests hold
 * the usage text to the folders of the platform they run on, and parseDecimal to whole numbers
 * within 32 bits.
 */
#include "app/cli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "temp_dir.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;

// What one run leaves behind. The messages are the raw bytes written, so a comparison covers line
// ends and the order of several lines too.
struct Parsed {
    bool ok = false;
    Cli cli;
    std::string messages;
};

// The argv entries point into the strings of args and stay valid for the whole call, as args isn't
// changed meanwhile. The program name takes place 0, as it would from a shell.
Parsed parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"torvex"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    const test::TempDir dir;
    // "w+" lets the same stream be written by the parser and then read here. The "b" keeps "\n" a
    // single byte on Windows, so the expected texts are the same on each platform.
    std::FILE* messages = std::fopen((dir / "messages.txt").string().c_str(), "w+b");
    Parsed parsed;
    parsed.ok = parseCommandLine(static_cast<int>(argv.size()), argv.data(), parsed.cli, messages);
    // A stream that was written must be repositioned before it is read. This also brings the
    // reading back to the first message.
    std::rewind(messages);
    char buffer[4096];
    // Appends the count that fread returned, as the buffer has no terminating NUL. A parse without
    // messages gives 0 at once and leaves the text empty.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, messages)) > 0;) parsed.messages.append(buffer, n);
    std::fclose(messages);
    return parsed;
}

// Rows are written in the order of these members. A rejected row has nullptr as its check, which
// makes an empty function.
struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string messages;
    std::function<void(const Cli&)> check;  // only for accepted command lines
};

// What an empty command line must leave. The optional paths are tested for presence, while
// screenshotFile is a plain path and starts out empty.
void defaults(const Cli& cli) {
    EXPECT_EQ(cli.renderer, "");
    EXPECT_FALSE(cli.gameDir || cli.selfTest || cli.selfTestReport || cli.settings || cli.inputScript ||
                 cli.importGame);
    EXPECT_FALSE(cli.width || cli.height || cli.windowMode || cli.vsync || cli.fpsLimit);
    EXPECT_FALSE(cli.validation || cli.version || cli.help || cli.checkData || cli.launcher);
    EXPECT_EQ(cli.screenshotAfter, 0);
    EXPECT_TRUE(cli.screenshotFile.empty());
    EXPECT_EQ(cli.logLevel, "info");
    EXPECT_EQ(cli.newProfile, "");
}

// For an option with a bad value the message names the option, not the value: "--width" "0" gives
// "invalid argument: --width". A word that is no option is named itself, as "bogus" is.
std::string invalid(const std::string& argument) { return "invalid argument: " + argument + "\n"; }

// Messages are compared whole. A missing value gives two lines, first the count needed and then
// the invalid argument, while "--vsync maybe" is refused without a word. With both a bad renderer
// and a bad log level, only the renderer is reported.
TEST(CommandLine, AcceptsAndRejectsAsTheTableSays) {
    const std::string rendererMessage = "--renderer must be opengl, vulkan or auto\n";
    const std::vector<Case> cases = {
        {{}, true, "", defaults},
        {{"--width", "007"}, true, "", [](const Cli& c) { EXPECT_EQ(c.width, 7); }},
        {{"--width", "0"}, false, invalid("--width"), nullptr},
        {{"--width", "-5"}, false, invalid("--width"), nullptr},
        {{"--width", "12x"}, false, invalid("--width"), nullptr},
        {{"--width", ""}, false, invalid("--width"), nullptr},
        {{"--width", "-2147483648"}, false, invalid("--width"), nullptr},
        {{"--height", "2147483648"}, false, invalid("--height"), nullptr},
        {{"--height", "2147483647"}, true, "", [](const Cli& c) { EXPECT_EQ(c.height, 2147483647); }},
        {{"--width"}, false, "--width needs 1 argument(s)\n" + invalid("--width"), nullptr},
        {{"--fps-limit", "0"}, true, "", [](const Cli& c) { EXPECT_EQ(c.fpsLimit, 0); }},
        {{"--fps-limit", "-1"}, false, invalid("--fps-limit"), nullptr},
        {{"--screenshot-after", "5"}, false,
         "--screenshot-after needs 2 argument(s)\n" + invalid("--screenshot-after"), nullptr},
        {{"--screenshot-after", "0", "a.png"}, false, invalid("--screenshot-after"), nullptr},
        {{"--screenshot-after", "30", "shot.png"}, true, "",
         [](const Cli& c) {
             // One option fills two fields. The rows before this one show that neither a missing
             // file name nor a frame count of 0 is accepted.
             EXPECT_EQ(c.screenshotAfter, 30);
             EXPECT_EQ(c.screenshotFile, fs::path("shot.png"));
         }},
        {{"--vsync", "maybe"}, false, "", nullptr},
        {{"--vsync", "off"}, true, "", [](const Cli& c) { EXPECT_EQ(c.vsync, false); }},
        {{"--vsync", "on"}, true, "", [](const Cli& c) { EXPECT_EQ(c.vsync, true); }},
        // The renderer is checked once every argument was read.
        {{"--renderer", "Vulkan", "--width", "640"}, false, rendererMessage, nullptr},
        {{"--renderer", "vulkan", "--renderer", "opengl"}, true, "",
         [](const Cli& c) { EXPECT_EQ(c.renderer, "opengl"); }},
        {{"--game-dir", "--width"}, true, "",
         [](const Cli& c) {
             // An option takes the next word as its value even if that looks like another option.
             // Here "--width" becomes the folder, so no width is set.
             EXPECT_EQ(c.gameDir, fs::path("--width"));
             EXPECT_FALSE(c.width);
         }},
        {{"--fullscreen", "--borderless", "--windowed"}, true, "",
         [](const Cli& c) { EXPECT_EQ(c.windowMode, "windowed"); }},
        {{"--windowed", "--fullscreen"}, true, "", [](const Cli& c) { EXPECT_EQ(c.windowMode, "fullscreen"); }},
        {{"-h"}, true, "", [](const Cli& c) { EXPECT_TRUE(c.help); }},
        {{"-help"}, false, invalid("-help"), nullptr},
        {{"--Help"}, false, invalid("--Help"), nullptr},
        {{"--check-data", "bogus"}, false, invalid("bogus"), nullptr},
        // The level's name is checked with the rest, before --help or --version act.
        {{"--log-level", "warning"}, true, "", [](const Cli& c) { EXPECT_EQ(c.logLevel, "warning"); }},
        {{"--log-level", "bogus"}, false, "invalid --log-level bogus\n", nullptr},
        {{"--log-level", "loud", "--version"}, false, "invalid --log-level loud\n", nullptr},
        {{"--help", "--log-level", "loud"}, false, "invalid --log-level loud\n", nullptr},
        {{"--renderer", "gl", "--log-level", "loud"}, false, rendererMessage, nullptr},
        {{"--renderer", "auto", "--game-dir", "g", "--self-test", "s.json", "--self-test-report", "r.json",
          "--settings", "set.json", "--height", "600", "--validation", "--version", "--check-data", "--launcher",
          "--input-script", "in.txt", "--new-profile", "Unlocked", "--import-game", "cd.iso"},
         true, "",
         [](const Cli& c) {
             // The options of one long line must not disturb each other. --version stands in the
             // middle and doesn't end the reading: --import-game, the last one, is still stored.
             EXPECT_EQ(c.renderer, "auto");
             EXPECT_EQ(c.gameDir, fs::path("g"));
             EXPECT_EQ(c.selfTest, fs::path("s.json"));
             EXPECT_EQ(c.selfTestReport, fs::path("r.json"));
             EXPECT_EQ(c.settings, fs::path("set.json"));
             EXPECT_EQ(c.height, 600);
             EXPECT_TRUE(c.validation && c.version && c.checkData && c.launcher);
             EXPECT_EQ(c.inputScript, fs::path("in.txt"));
             EXPECT_EQ(c.newProfile, "Unlocked");
             EXPECT_EQ(c.importGame, fs::path("cd.iso"));
         }},
    };
    for (const Case& c : cases) {
        std::string line;
        // The brackets make an empty argument visible in a failure: "--width" with "" is shown as
        // "torvex [--width] []".
        for (const std::string& arg : c.args) line += " [" + arg + "]";
        SCOPED_TRACE("torvex" + line);
        const Parsed parsed = parse(c.args);
        EXPECT_EQ(parsed.ok, c.ok);
        EXPECT_EQ(parsed.messages, c.messages);
        // Tests the actual verdict, so the fields of a line that was refused against expectation
        // aren't looked at. Calling an empty std::function would throw, hence the second
        // condition.
        if (parsed.ok && c.check) c.check(parsed.cli);
    }
}

// The default folders that the usage text names are this platform's own, as
// the player's documents name them.
TEST(CommandLine, UsageNamesThisPlatformsDefaultFolders) {
    const bool windows = fs::path::preferred_separator == '\\';
    const std::string game = windows ? "%LOCALAPPDATA%\\torvex\\game" : "~/.local/share/torvex/game";
    const std::string settings =
        windows ? "%APPDATA%\\torvex\\settings.json" : "$XDG_CONFIG_HOME/torvex/settings.json";
    const std::string usage(usageText());
    EXPECT_NE(usage.find(" mounted CD) into --game-dir (default " + game + "), or\n"), std::string::npos) << usage;
    EXPECT_NE(usage.find("\n  --settings <file>               settings.json to use (default: " + settings + ")\n"),
              std::string::npos)
        << usage;
    // and the other platform's nowhere
    for (const char* name : {"%LOCALAPPDATA%", "%APPDATA%", "~/", "$XDG"}) {
        // Both sides must agree: on Windows the names with "%" have to occur and the other two
        // must not, elsewhere the reverse. For "$XDG" on Linux, found is true and false == false
        // is true.
        EXPECT_EQ(usage.find(name) != std::string::npos, (name[0] == '%') == windows) << name;
    }
}

TEST(CommandLine, ParseDecimalTakesWholeInt32TextsOnly) {
    // An empty optional marks a text that must be refused. 4294967296 is 2^32 and would wrap to 0
    // in 32 bits; the row of twenty nines doesn't fit 64 bits either.
    const std::vector<std::pair<const char*, std::optional<std::int32_t>>> cases = {
        {"0", 0},           {"007", 7},
        {"-0", 0},          {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", {}}, {"-2147483649", {}},
        {"4294967296", {}}, {"99999999999999999999", {}},
        {"", {}},           {"-", {}},
        {"+5", {}},         {" 5", {}},
        {"5 ", {}},         {"1e3", {}},
        {"12x", {}},        {"--1", {}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(std::string("'") + text + "'");
        // No row expects 12345, so a value still equal to it shows that nothing was written.
        std::int32_t value = 12345;
        EXPECT_EQ(parseDecimal(text, value), expected.has_value());
        EXPECT_EQ(value, expected.value_or(12345)) << "a failed parse leaves the output alone";
    }
}

}  // namespace
}  // namespace tvx::app
