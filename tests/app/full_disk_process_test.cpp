// torvex on a full disk, on both back ends: the per-user folders and the game
// folder on a small file system of the test's own (small_disk.h) that it
// fills up. Every save of the game run, the profile creation, the import and
// the launcher fails with a message that names its file, leaves every file
// on the disk as it was (nothing half written, no temporary file) and lets
// the run go on to its normal end; once the space is freed the same runs
// save. A self-test run does the same for the saves of the menus and of the
// launcher's operations in a temporary folder on the full disk.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "launcher_keys.h"
#include "sample_cd.h"
#include "sample_game.h"
#include "small_disk.h"
#include "temp_dir.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;
using test::ChildFolders;
using test::ChildResult;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string kNoSpace = std::string(": ") + std::strerror(ENOSPC);

// Room for the sample game, an imported copy of it and the import's working
// files.
constexpr std::uint64_t kDiskBytes = 48u << 20;

class FullDiskProcess : public ::testing::TestWithParam<std::string> {
protected:
    // The per-user data and config folders on the disk; the child's output,
    // its working folder, HOME (Mesa's shader cache) and the log files stay
    // off it: a log rotation would free room on it.
    FullDiskProcess() : disk(dir / "disk", kDiskBytes), folders(dir / "child"), game(disk / "game") {
        folders.local = disk / "local";
        folders.roaming = disk / "roaming";
    }

    void SetUp() override {
        test::requireSmallDisk(disk);
        if (HasFatalFailure() || IsSkipped()) return;
        std::string error;
        const sampledata::SampleGame sample = sampledata::buildSampleGame();
        ASSERT_TRUE(sampledata::writeSampleGame(sample, game, error)) << error;
        ASSERT_TRUE(sampledata::writeSampleCd(sampledata::buildSampleCd(sample), dir / "cd", error)) << error;
        ASSERT_TRUE(display.start(error)) << error;
        fs::create_directories(folders.local / "torvex");
        fs::create_directories(folders.roaming);
        fs::create_directories(dir / "logs");
        fs::create_directory_symlink(dir / "logs", folders.local / "torvex" / "logs");
    }

    ChildResult run(const fs::path& program, const std::vector<std::string>& args) {
        return test::runChild(program, args, folders, {{"DISPLAY", display.name()}}, 120);
    }
    // The arguments of a game run in a window of the back end under test.
    std::vector<std::string> windowed(std::vector<std::string> args) const {
        std::vector<std::string> all = {"--game-dir", game.string(), "--renderer", GetParam(),
                                        "--width",    "640",         "--height",   "480"};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    // Everything on the disk but the filler.
    std::map<std::string, std::string> contents() const {
        std::map<std::string, std::string> all = test::snapshot(disk.path());
        all.erase(".filler");
        return all;
    }
    // What is new, changed or gone on the disk since `before`.
    std::vector<std::string> changesSince(const std::map<std::string, std::string>& before) const {
        const std::map<std::string, std::string> now = contents();
        std::vector<std::string> changes;
        for (const auto& [name, content] : now) {
            const auto was = before.find(name);
            if (was == before.end()) changes.push_back("new " + name);
            else if (was->second != content) changes.push_back("changed " + name);
        }
        for (const auto& [name, content] : before) {
            if (!now.contains(name)) changes.push_back("gone " + name);
        }
        return changes;
    }

    fs::path saves() const { return folders.local / "torvex" / "saves"; }
    fs::path settingsFile() const { return folders.settingsFile(); }

    test::TempDir dir;
    test::SmallDisk disk;
    ChildFolders folders;
    fs::path game;
    test::PrivateDisplay display;
};

// One run on the full disk and, with the space freed, again.
struct Case {
    const char* what;
    fs::path program;
    std::vector<std::string> args;
    int fullExit;
    std::vector<std::string> fullLines;  // each in the output of the run on the full disk
    std::vector<std::string> freedLines;  // each in the output of the run with room
};

TEST_P(FullDiskProcess, EverySaveNamesItsFileKeepsTheOldOneAndSucceedsOnceThereIsRoom) {
    // The player's files first, written by torvex itself while there is room:
    // an imported game (remembered in settings.json), a profile, a picture,
    // and the record files and settings of a run's end.
    const fs::path imported = folders.local / "torvex" / "game";
    const fs::path shot = disk / "shot.png";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--import-game", (dir / "cd" / sampledata::kCdDiscFolder).string()},
          std::vector<std::string>{"--game-dir", game.string(), "--new-profile", "Ann"}}) {
        const ChildResult seeded = run(TVX_TORVEX_EXE, args);
        ASSERT_EQ(seeded.exitCode, 0) << seeded.err;
    }
    const ChildResult seeded = run(TVX_TORVEX_EXE, windowed({"--screenshot-after", "1", shot.string()}));
    ASSERT_EQ(seeded.exitCode, 0) << seeded.err;
    fs::create_directories(saves() / "ScreenShots");  // as an earlier F12 leaves it

    test::writeFile(dir / "f12.txt", std::string("1 key F12 down\n1.5 key F12 up\n2.5 quit\n"));
    const std::vector<std::string> shutdownSaves = {
        "[error] cannot write ProfileMaster.cfg: cannot write " + (saves() / "ProfileMaster.cfg.*.tmp").string() +
            kNoSpace,
        "[error] ui: cannot write " + (saves() / "SETTINGS.CFG").string() + ": cannot write " +
            (saves() / "SETTINGS.CFG.*.tmp").string() + kNoSpace,
        "[error] cannot write HiScores.cfg: cannot write " + (saves() / "HiScores.cfg.*.tmp").string() + kNoSpace,
        "[error] ui: settings: cannot write " + settingsFile().string() + ".*.tmp" + kNoSpace,
        "[info] shutdown rc=",
    };
    const auto withShutdown = [&](std::vector<std::string> lines) {
        lines.insert(lines.end(), shutdownSaves.begin(), shutdownSaves.end());
        return lines;
    };
    const Case cases[] = {
        {"a new profile", TVX_TORVEX_EXE, {"--game-dir", game.string(), "--new-profile", "Bob"}, 1,
         {"[error] --new-profile: cannot write " + saves().string() + ": cannot write " +
          (saves() / "PlayerProfile01.cfg.*.tmp").string() + kNoSpace},
         {"profile 2 \"Bob\": "}},
        {"--screenshot-after", TVX_TORVEX_EXE, windowed({"--screenshot-after", "2", shot.string()}), 1,
         withShutdown({"[error] screenshot: cannot write " + shot.string() + ".*.tmp" + kNoSpace}),
         {"[info] screenshot 640x480 -> " + shot.string() + "\n"}},
        {"F12 in the menus", TVX_TORVEX_EXE, windowed({"--input-script", (dir / "f12.txt").string()}), 0,
         withShutdown({"[error] screenshot: cannot write " + (saves() / "ScreenShots" / "shot0000.png.*.tmp").string() +
                           kNoSpace,
                       "[info] exit after "}),
         {"[info] screenshot 640x480 -> " + (saves() / "ScreenShots" / "shot0000.png").string() + "\n"}},
        {"the CD import", TVX_TORVEX_EXE, {"--import-game", (dir / "cd" / sampledata::kCdDiscFolder).string()}, 1,
         {"Import failed: Not enough disk space in " + imported.string() + " for resource.qrx\n"},
         {"Game folder: " + imported.string()}},
        {"the launcher", "/bin/sh", {"-c", test::kLauncherVsyncOffScript, "sh", TVX_TORVEX_EXE}, 0,
         {"[error] launcher: settings not saved: cannot write " + settingsFile().string() + ".*.tmp" + kNoSpace,
          "[info] launcher: quit"},
         {"[info] launcher: quit"}},
    };

    disk.fill();
    const auto before = contents();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " on the full disk");
        const ChildResult result = run(c.program, c.args);
        EXPECT_EQ(result.exitCode, c.fullExit) << result.out << result.err;
        const std::string output = test::maskTemporaryNames(result.out + result.err);
        for (const std::string& line : c.fullLines) EXPECT_TRUE(contains(output, line)) << line;
        EXPECT_EQ(changesSince(before), std::vector<std::string>{}) << "every file as it was, and no new one";
    }

    disk.free();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " with room");
        const ChildResult result = run(c.program, c.args);
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        for (const std::string& line : c.freedLines) EXPECT_TRUE(contains(result.out + result.err, line)) << line;
        EXPECT_FALSE(contains(result.err, "cannot write")) << result.err;
    }
    EXPECT_EQ(disk.temporaryFiles(), std::vector<std::string>{});
    EXPECT_TRUE(contains(test::readFile(settingsFile()), "\"vsync\": false")) << "the launcher's change is saved";
}

// Whether one line of `text` holds `head` and, after it, `tail` (the part
// between is a folder of a random name).
bool hasLine(const std::string& text, const std::string& head, const std::string& tail) {
    for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        const std::size_t end = text.find('\n', at);
        if (text.substr(at, end - at).find(tail) != std::string::npos) return true;
    }
    return false;
}

// The menus' saves and the launcher's operations in a self-test run whose
// temporary folders and output folder are on the disk: each failure is
// logged or reported with its file, the scenario goes on to its last step
// (the CD import, which fails it), and nothing but folders is left; with
// room every step passes.
TEST_P(FullDiskProcess, TheMenusAndTheLaunchersOperationsInASelfTestRun) {
    folders.cwd = disk / "output";
    fs::create_directories(folders.cwd);
    fs::create_directories(disk / "tmp");
    // The scenario's inputs lie next to it: the game's Wine prefix, and the
    // CD through a link (its files take no room here).
    fs::create_directory_symlink(dir / "cd", disk / "cd");
    const std::string scenario = R"({
  "name": "saves on a full disk",
  "requires_game": true,
  "renderer": ")" + GetParam() + R"(",
  "window": {"width": 800, "height": 600},
  "steps": [
    {"op": "ui_goto", "screen": "main", "frames": 1},
    {"op": "app_key", "key": "F12", "frames": 2, "frames_after": 1},
    {"op": "ui_click", "button": 2, "frames": 3},
    {"op": "ui_click", "button": 0, "frames": 3},
    {"op": "ui_click", "x": 301, "y": 220, "frames": 3},
    {"op": "ui_click", "button": 28, "frames": 3},
    {"op": "ui_click", "button": 2, "frames": 3},
    {"op": "ui_click", "button": 38, "frames": 3},
    {"op": "ui_click", "button": 4, "frames": 3},
    {"op": "ui_click", "button": 0, "frames": 3},
    {"op": "ui_click", "button": 9, "frames": 2},
    {"op": "ui_key", "text": "Demo"},
    {"op": "ui_click", "button": 13, "frames": 3},
    {"op": "launcher_open", "game_dir": ")" + game.string() + R"("},
    {"op": "launcher_set", "field": "renderer", "value": "OpenGL"},
    {"op": "launcher_import", "from": "game/wineprefix"},
    {"op": "launcher_import_cd", "from": "cd/)" + std::string(sampledata::kCdImageName) + R"(", "dest": "cd"}
  ]
})";
    test::writeFile(disk / "full.json", scenario);
    const auto selfTest = [&] {
        return test::runChild(TVX_TORVEX_EXE,
                              {"--game-dir", game.string(), "--self-test", (disk / "full.json").string(),
                               "--self-test-report", (dir / "report.json").string()},
                              folders, {{"DISPLAY", display.name()}, {"TMPDIR", (disk / "tmp").string()}}, 300);
    };
    const std::string full = "No space left on device";
    const std::string output = folders.cwd.string();
    // Each one line: where it begins, and how it ends after the folder of a
    // random name.
    const std::pair<std::string, std::string> failures[] = {
        {"[error] screenshot: cannot write ", "/saves/ScreenShots/shot0000.png.*.tmp" + kNoSpace},
        {"[error] ui: cannot write ", "/saves/SETTINGS.CFG.*.tmp" + kNoSpace},
        {"[error] controls: cannot write ", "/input.json.*.tmp" + kNoSpace},
        {"[error] profile: save failed: cannot write ", "/saves/PlayerProfile00.cfg.*.tmp" + kNoSpace},
        {"[error] launcher: settings not saved: cannot write " + output + "/launcher_test/settings.json.*.tmp",
         kNoSpace},
        {"#16 launcher_import ", "Cannot import every save: cannot write " + output + "/launcher_test/saves/"},
        {"#17 launcher_import_cd ", "Import failed: Not enough disk space to write " + output + "/cd/"},
    };
    disk.fill();
    const auto before = contents();
    const ChildResult result = selfTest();
    EXPECT_EQ(result.exitCode, 1) << "the CD import, the last step, fails";
    const std::string lines = test::maskTemporaryNames(result.out + result.err);
    for (const auto& [head, tail] : failures) EXPECT_TRUE(hasLine(lines, head, tail)) << head << tail;
    std::vector<std::string> files = changesSince(before);
    std::erase_if(files, [&](const std::string& change) {
        return change.starts_with("new ") && fs::is_directory(disk / change.substr(4));
    });
    EXPECT_EQ(files, std::vector<std::string>{}) << "no file, whole or half";

    disk.free();
    const ChildResult freed = selfTest();
    EXPECT_EQ(freed.exitCode, 0) << freed.out << freed.err;
    EXPECT_FALSE(contains(freed.out + freed.err, full)) << freed.out << freed.err;
    EXPECT_EQ(disk.temporaryFiles(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, FullDiskProcess, ::testing::Values("opengl", "vulkan"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tvx::app
