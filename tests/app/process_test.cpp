// The torvex executable itself, run as a child process with its own per-user
// folders.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/cli.h"
#include "child_process.h"
#include "core/game_check.h"
#include "core/game_dir.h"
#include "core/game_mount.h"
#include "core/settings.h"
#include "core/vfs.h"
#include "game/game_data.h"
#include "save/new_profile.h"
#include "sample_game.h"
#include "temp_dir.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;
using test::ChildFolders;
using test::ChildResult;
using test::readFile;
using test::TempDir;
using test::writeFile;

class TorvexProcess : public ::testing::Test {
protected:
    // The child's folders are laid out below the temporary directory, so dir must be declared
    // before folders: members are constructed in order of declaration, whatever this list says.
    TorvexProcess() : folders(dir.path()) {}

    ChildResult run(const std::vector<std::string>& args,
                    const std::map<std::string, std::optional<std::string>>& env = {}) {
        return test::runChild(TVX_TORVEX_EXE, args, folders, env);
    }

    // A failure is reported with EXPECT because GoogleTest's ASSERT macros return without a value
    // and cannot be used in a function that returns one. The path comes back even when writing
    // failed.
    fs::path sampleGame() {
        const fs::path game = dir / "game";
        std::string error;
        EXPECT_TRUE(sampledata::writeSampleGame(sampledata::buildSampleGame(), game, error)) << error;
        return game;
    }

    std::string log() const { return test::readTextFile(folders.logFile()); }

    TempDir dir;
    ChildFolders folders;
};

// The program ends the usage text with a line break that usageText() does not include.
std::string usage() { return std::string(usageText()) + "\n"; }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The log's lines without their time stamps ("HH:MM:SS.mmm ").
std::string withoutTimes(const std::string& log) {
    std::string out;
    std::size_t at = 0;
    while (at < log.size()) {
        // When the last line has no line break, find returns npos and the minimum turns that into
        // the end of the log. The position then moves one past the end and the loop stops.
        const std::size_t end = std::min(log.find('\n', at), log.size());
        // The stamp has 12 characters and a space follows, hence 13. A shorter line is clamped to
        // its end and becomes an empty line: with at = 0 and end = 5 this is substr(5, 0). Without
        // the clamp the length would wrap around and text of later lines would be copied.
        out += log.substr(std::min(at + 13, end), end - std::min(at + 13, end)) + "\n";
        at = end + 1;
    }
    return out;
}

TEST_F(TorvexProcess, HelpAndVersionPrintTheirTextsAndStartNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // With both options given, --help wins although --version comes first. A valid option beside
    // --version changes nothing in the output.
    const std::vector<Case> cases = {
        {{"--help"}, usage()},
        {{"-h"}, usage()},
        {{"--version", "--help"}, usage()},
        {{"--version"}, "torvex 0.4.1 (native reimplementation of Torvex: Velmorine)\n"},
        {{"--version", "--log-level", "warn"}, "torvex 0.4.1 (native reimplementation of Torvex: Velmorine)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const ChildResult result = run(c.args);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
    // Checked once after all the runs, so it covers every case above.
    EXPECT_FALSE(fs::exists(folders.local / "torvex")) << "no log folder before logging starts";
}

// The whole command line is checked before --help or --version act on it.
TEST_F(TorvexProcess, RejectedCommandLinesExitWithTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The usage goes to standard output and the reason to standard error. A bad --vsync value
    // gives the usage without a reason. The bad argument stands before --version in one case and
    // after it in another, and is rejected both times.
    const std::vector<Case> cases = {
        {{"--bogus"}, "invalid argument: --bogus\n"},
        {{"--vsync", "maybe"}, ""},
        {{"--log-level", "bogus"}, "invalid --log-level bogus\n"},
        {{"--log-level", "loud", "--version"}, "invalid --log-level loud\n"},
        {{"--help", "--log-level", "loud"}, "invalid --log-level loud\n"},
        {{"--version", "--bogus"}, "invalid argument: --bogus\n"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& arg : c.args) line += " " + arg;
        SCOPED_TRACE("torvex" + line);
        const ChildResult result = run(c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, usage());
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_FALSE(fs::exists(folders.local / "torvex")) << "no log file";
}

TEST_F(TorvexProcess, CheckDataChecksAndMountsTheSampleGame) {
    const fs::path game = sampleGame();
    const ChildResult result = run({"--check-data", "--game-dir", game.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string text = log();
    EXPECT_TRUE(contains(text, "[info] torvex 0.4.1 starting; log " + folders.logFile().string())) << text;
    EXPECT_TRUE(contains(text, "[info] game dir " + game.string() + " (from --game-dir)")) << text;
    // The same check is run in this process on the same folder, and its lines must appear in the
    // child's log. The test therefore does not repeat their wording.
    const core::GameFolderCheck check = core::checkGameFolder(game, true);
    ASSERT_TRUE(check.ok);
    // An empty list would let the loop below pass without checking a line.
    ASSERT_FALSE(check.info.empty());
    // The line break at the end makes the match reach the end of the log line, so a line with
    // extra text after it does not count.
    for (const std::string& line : check.info) EXPECT_TRUE(contains(text, "[info] " + line + "\n")) << line;
    for (const std::string& line : check.warnings) EXPECT_TRUE(contains(text, "[warn] " + line + "\n")) << line;
    EXPECT_TRUE(contains(text, "CRC32")) << "the full check:\n" << text;
    EXPECT_FALSE(contains(text, "shutdown rc")) << "the data check ends without the shutdown line";
    EXPECT_EQ(result.err, text) << "every log line is echoed to standard error";
}

TEST_F(TorvexProcess, CheckDataWithoutAnArchiveExitsWithOne) {
    fs::create_directories(dir / "empty");
    // The folder exists but holds no archive. The log must name both the folder and the option it
    // came from, so that the user can see which choice failed.
    const ChildResult result = run({"--check-data", "--game-dir", (dir / "empty").string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(contains(log(), "--game-dir = " + (dir / "empty").string())) << log();
}

TEST_F(TorvexProcess, NoGameDataAnywhereListsEveryCandidateAndExitsWithOne) {
    const ChildResult result = run({}, {{"TVX_GAME_DIR", ""}});
    EXPECT_EQ(result.exitCode, 1);
    const std::string text = log();
    EXPECT_TRUE(contains(text, "[error] Torvex game data not found. Install the original game (e.g. with Wine) and "
                               "pass --game-dir <folder containing resource.qrx>, or set TVX_GAME_DIR. Searched:\n"))
        << text;
    // These places mirror the folders given to the child. Resolving them here, with neither a
    // command-line folder nor an environment one, gives the list the child should have tried.
    core::GameDirPlaces places;
    places.dataDir = folders.local / "torvex";
    places.home = folders.home;
    places.driveRoot = folders.home / ".wine" / "drive_c";
    places.currentDir = folders.cwd;
    const core::GameDirChoice expected = core::resolveGameDir(std::nullopt, std::nullopt, places);
    ASSERT_FALSE(expected.tried.empty());
    std::string listed;
    // The candidates are joined into one block, so the search below checks their order and that no
    // other line comes between them. The time stamps have to be removed first because they stand
    // between the lines.
    for (const std::string& candidate : expected.tried) listed += "[error]   " + candidate + "\n";
    EXPECT_TRUE(contains(withoutTimes(text), listed)) << "every candidate, in order:\n" << listed << "in\n" << text;
    EXPECT_FALSE(contains(text, "picker")) << "an empty TVX_GAME_DIR counts as set: no picker";
    EXPECT_TRUE(contains(text, "[info] shutdown rc=1\n")) << text;
}

TEST_F(TorvexProcess, ImportGameRemembersAnInstalledFolder) {
    const fs::path game = sampleGame();
    const fs::path settingsFile = folders.settingsFile();
    // A setting unrelated to the game folder, to show that saving the folder does not reset the
    // rest of the file.
    core::Settings mine;
    mine.display.width = 1600;
    std::string error;
    ASSERT_TRUE(core::saveSettingsJson(settingsFile, mine, error)) << error;

    // Relative to the child's working folder, with a detour.
    const ChildResult result = run({"--import-game", "../cwd/../game"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The relative path must come out absolute and without its detour. An installed folder is used
    // where it is, so the output is this single line, with no import phases or file count.
    EXPECT_EQ(result.out, "Game folder: " + game.string() + " (saved in " + settingsFile.string() + ")\n");
    core::Settings stored;
    ASSERT_TRUE(core::loadSettingsJson(settingsFile, stored, error)) << error;
    // With the one expected change applied, comparing the whole structures covers every other
    // setting too.
    mine.gameDir = game.string();
    EXPECT_EQ(stored, mine);
}

TEST_F(TorvexProcess, ImportGameLeavesASettingsFileWithATypoAlone) {
    const fs::path game = sampleGame();
    const fs::path settingsFile = dir / "my-settings.json";
    // The comma before the closing brace makes the JSON invalid. The file is the user's own and
    // must survive byte for byte, so the run fails instead of replacing it.
    const std::string text = R"({"display": {"width": 1600,}})";
    writeFile(settingsFile, text);

    const ChildResult result = run({"--settings", settingsFile.string(), "--import-game", game.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "") << "nothing claims the folder was saved";
    EXPECT_TRUE(contains(result.err, "not remembered: " + settingsFile.string())) << result.err;
    EXPECT_EQ(readFile(settingsFile), text);
}

TEST_F(TorvexProcess, ImportGameOfAMissingPathFails) {
    const fs::path missing = dir / "no-such-cd.iso";
    const ChildResult result = run({"--import-game", missing.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(contains(result.err, "Import failed: " + missing.string())) << result.err;
    EXPECT_TRUE(contains(log(), "[error] import failed: " + missing.string())) << log();
    // A failed import must not leave a settings file behind, not even one with defaults.
    EXPECT_FALSE(fs::exists(folders.settingsFile()));
}

TEST_F(TorvexProcess, ModesNotInThisBuildSaySo) {
    const std::string game = sampleGame().string();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string line;  // logged at error; empty for none
    };
    // No s.json exists in the child's working folder, so the self-test ends with 2 when it tries
    // to open it. The data check succeeds with 0 and needs no error line.
    const std::vector<Case> cases = {
        {{"--game-dir", game, "--self-test", "s.json"}, 2, "self-test: cannot open s.json"},
        // Neither the data check nor the self-test run opens the launcher.
        {{"--game-dir", game, "--check-data", "--launcher"}, 0, ""},
        {{"--game-dir", game, "--self-test", "s.json", "--launcher"}, 2, "self-test: cannot open s.json"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& arg : c.args) line += " " + arg;
        SCOPED_TRACE("torvex" + line);
        const ChildResult result = run(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        if (!c.line.empty()) {
            EXPECT_TRUE(contains(result.err, "[error] " + c.line)) << result.err;
        }
        // The launcher's log lines start with this prefix, so its absence shows that the launcher
        // did not run.
        EXPECT_FALSE(contains(result.err, "launcher:")) << result.err;
    }
}

// Without a game folder the first-launch picker asks; a box that cannot be
// shown (SDL's dummy driver) counts as "Quit", and the run ends listing the
// places it searched.
TEST_F(TorvexProcess, ThePickerThatCannotAskEndsTheRun) {
    // TVX_GAME_DIR is not passed here, unlike in the test that sets it to an empty string; an
    // empty value would already keep the picker from asking.
    const ChildResult result = run({}, {{"SDL_VIDEO_DRIVER", "dummy"}});
    EXPECT_EQ(result.exitCode, 1);
    const std::string text = log();
    EXPECT_TRUE(contains(text, "[warn] first launch: cannot show message box: ")) << text;
    EXPECT_TRUE(contains(text, "or set TVX_GAME_DIR. Searched:\n")) << text;
    EXPECT_FALSE(contains(text, "launcher:")) << text;
    EXPECT_FALSE(fs::exists(folders.settingsFile()));
}

// Every file below `root`, relative to it, leaving out the folders given.
std::vector<std::string> filesBelow(const fs::path& root, const std::vector<fs::path>& skip) {
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // Whole paths are compared, so a skipped folder must be spelled with the same root as the
        // search. Disabling the recursion keeps the iterator from entering it, and the loop's
        // increment then moves on to the next entry.
        if (std::find(skip.begin(), skip.end(), it->path()) != skip.end()) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_directory()) files.push_back(fs::relative(it->path(), root).string());
    }
    // Directory iteration has no defined order; sorting lets callers compare the result with a
    // fixed list.
    std::sort(files.begin(), files.end());
    return files;
}

TEST_F(TorvexProcess, NewProfileWritesAProfileAndItsMasterRecord) {
    const fs::path game = sampleGame();
    const fs::path saves = folders.local / "torvex" / "saves";
    const ChildResult result = run({"--game-dir", game.string(), "--new-profile", "Ann"});
    EXPECT_EQ(result.exitCode, 0) << result.err;

    // The same creation in this process gives the same line for another folder.
    game::GameData data;
    core::Vfs vfs;
    std::string error;
    ASSERT_TRUE(core::mountGameData(vfs, game, {}, error)) << error;
    ASSERT_TRUE(game::GameData::load(data, vfs, error)) << error;
    // The profile is made from the same game data, number and name as the child's, so the two
    // messages should differ in nothing but the path of the profile file.
    const save::NewProfileResult mine = save::createNewProfile(data, 1, dir / "mine", "Ann");
    ASSERT_TRUE(mine.ok) << mine.reason;
    std::string expected = mine.message;
    const std::string theirs = (saves / "PlayerProfile00.cfg").string();
    // The search finds where the path starts, and the length is that of the whole path with its
    // file name. The local path is thus swapped for the child's and the rest of the message stays
    // as it is.
    expected.replace(expected.find((dir / "mine").string()), (dir / "mine" / "PlayerProfile00.cfg").string().size(),
                     theirs);
    EXPECT_EQ(result.out, expected);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(result.out.rfind("profile 1 \"Ann\": $", 0), 0u) << result.out;
    EXPECT_TRUE(fs::is_regular_file(theirs));
    // The length is given because the text contains zero bytes; without it the string would end at
    // the first zero and hold one byte instead of eight.
    EXPECT_EQ(readFile(saves / "ProfileMaster.cfg"), std::string("\x01\0\0\0\0\0\0\0", 8));
    EXPECT_FALSE(contains(log(), "shutdown rc")) << "the profile mode ends without the shutdown line";
    EXPECT_FALSE(contains(log(), "SDL")) << "nor starts the platform layer";
}

TEST_F(TorvexProcess, NewProfileRefusesANinthProfile) {
    const std::string game = sampleGame().string();
    // All runs share the same per-user folders, so each one takes the next free slot. A failure
    // ends the test at once, since the ninth run means something only when eight profiles exist.
    for (int n = 1; n <= 8; ++n) {
        const ChildResult result = run({"--game-dir", game, "--new-profile", "P" + std::to_string(n)});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out.rfind("profile " + std::to_string(n) + " \"P", 0), 0u) << result.out;
    }
    const ChildResult ninth = run({"--game-dir", game, "--new-profile", "P9"});
    EXPECT_EQ(ninth.exitCode, 1);
    EXPECT_EQ(ninth.out, "");
    EXPECT_TRUE(contains(ninth.err, "[error] --new-profile: all 8 profile slots are used\n")) << ninth.err;
}

TEST_F(TorvexProcess, NewProfileNamesCannotLeaveTheSaveFolder) {
    const fs::path game = sampleGame();
    for (const std::string name : {"../../escape", "/tmp/x", "..", "a\\..\\..\\b"}) {
        SCOPED_TRACE(name);
        const ChildResult result = run({"--game-dir", game.string(), "--new-profile", name});
        // Such names are accepted rather than refused; the checks below show that they do not
        // influence where the files go.
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    const fs::path saves = folders.local / "torvex" / "saves";
    // Joined to the save folder, "../../escape" would land in the local data folder, which this
    // listing covers. The game, the saves and the logs are left out, so what remains is the
    // child's captured output.
    EXPECT_EQ(filesBelow(dir.path(), {game, saves, folders.local / "torvex" / "logs"}),
              (std::vector<std::string>{"child.err", "child.out"}))
        << "nothing written outside the save folder";
    for (const std::string& file : filesBelow(saves, {})) {
        // The file names are built from the slot number and not from the player's name, so four
        // odd names still give the usual files.
        EXPECT_TRUE(file.rfind("PlayerProfile0", 0) == 0 || file == "ProfileMaster.cfg") << file;
    }
}

TEST_F(TorvexProcess, NewProfileWithoutGameDataFails) {
    fs::create_directories(dir / "empty");
    const ChildResult result = run({"--game-dir", (dir / "empty").string(), "--new-profile", "Ann"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    // The run must fail before it creates the save folder, so no empty folder is left behind.
    EXPECT_FALSE(fs::exists(folders.local / "torvex" / "saves"));
}

}  // namespace
}  // namespace tvx::app
