// The game run of the torvex executable under Xvfb, on both back ends, with
// the sample game, per-user folders and an X server of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "child_process.h"
#include "core/game_mount.h"
#include "core/image.h"
#include "core/vfs.h"
#include "game/career_records.h"
#include "sample_game.h"
#include "save/profile_manager.h"
#include "temp_dir.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;
using test::ChildFolders;
using test::ChildResult;
using test::readFile;
using test::TempDir;
using test::writeFile;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each line of a script (without its "\n") through `edit`, whose results
// are joined.
template <typename Edit>
std::string editedLines(const std::string& text, Edit edit) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out += edit(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The script with the mouse put at its click's position again at the press
// and at the release (0.05 s later), pushed in the same passes as the
// button. A Windows program shares the test run's one display with the other
// tests' windows: when one of them comes, goes or takes the focus, the game
// can be told of a mouse move to where the display's pointer is, and a click
// after it would land there.
std::string withSteadyClicks(const std::string& text) {
    std::string at = "0 0";
    return editedLines(text, [&at](const std::string& line) {
        std::istringstream words(line);
        words.imbue(std::locale::classic());
        double time = 0;
        std::string command;
        float x = 0, y = 0;
        std::string before;
        if (words >> time >> command) {
            if (command == "mouse" && words >> x >> y) at = fmt::format("{:g} {:g}", x, y);
            if (command == "click") before = fmt::format("{:g} mouse {}\n{:g} mouse {}\n", time, at, time + 0.05, at);
        }
        return before + line + "\n";
    });
}

class GameProcess : public ::testing::TestWithParam<std::string> {
protected:
    GameProcess() : folders(dir.path()), game(dir / "game") {
        std::string error;
        EXPECT_TRUE(sampledata::writeSampleGame(sampledata::buildSampleGame(), game, error)) << error;
    }
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(display.start(error)) << error;
    }

    // torvex on the sample game in a window of the back end under test.
    // A run that lasts `timeoutSeconds` has hung: the longest script ends
    // after a minute and a half, its start-up takes a busy machine half a
    // minute more.
    ChildResult play(std::vector<std::string> args, const char* width = "640", const char* height = "480",
                     int timeoutSeconds = 300) {
        std::vector<std::string> all = {"--game-dir", game.string(), "--renderer", GetParam(),
                                        "--width",    width,         "--height",   height};
        all.insert(all.end(), args.begin(), args.end());
        ChildResult result =
            test::runChild(TVX_TORVEX_EXE, all, folders, {{"DISPLAY", display.name()}}, timeoutSeconds);
        EXPECT_TRUE(contains(result.err, "[info] renderer " + GetParam() + ":"))
            << "no fallback to the other back end:\n" << result.err;
        return result;
    }
    fs::path saves() const { return folders.local / "torvex" / "saves"; }
    // The script, with its clicks steadied, written to `name` in the test's
    // folder; the file's path.
    std::string scriptFile(const char* name, const std::string& text) const {
        const fs::path file = dir / name;
        writeFile(file, withSteadyClicks(text));
        return file.string();
    }
    // A picture of the sample game's menu art, as the game decodes it.
    core::Image menuArt(const char* path) const {
        core::Vfs vfs;
        std::string error;
        EXPECT_TRUE(core::mountGameData(vfs, game, {}, error)) << error;
        const auto bytes = vfs.read(path);
        EXPECT_TRUE(bytes) << path;
        std::optional<core::Image> decoded =
            core::decodeImage(bytes ? *bytes : std::vector<std::uint8_t>{}, path, error);
        EXPECT_TRUE(decoded) << error;
        return decoded.value_or(core::Image{});
    }

    TempDir dir;
    ChildFolders folders;
    fs::path game;
    test::PrivateDisplay display;
};

TEST_P(GameProcess, ScreenshotAfterWritesAWindowSizedPictureAndEnds) {
    const fs::path shot = dir / "a.png";
    const ChildResult result = play({"--screenshot-after", "3", shot.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(contains(result.err, "[info] screenshot 640x480 -> " + shot.string() + "\n")) << result.err;
    EXPECT_TRUE(contains(result.err, "[info] exit after 3 frames (")) << result.err;
    EXPECT_TRUE(contains(result.err, "[info] shutdown rc=0\n")) << result.err;
    std::string error;
    const std::optional<core::Image> image = core::loadImageFile(shot, error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, 640);
    EXPECT_EQ(image->height, 480);
    // The title video's first pictures: a night sky and the red start light.
    const auto pixel = [&](int x, int y) { return &image->pixels[(static_cast<std::size_t>(y) * 640 + x) * 4]; };
    const std::uint8_t* sky = pixel(40, 8);
    EXPECT_LT(std::max({sky[0], sky[1], sky[2]}), 90) << "dark sky";
    EXPECT_GT(sky[2], sky[1]);
    const std::uint8_t* lamp = pixel(560, 184);
    EXPECT_GT(lamp[0], 180) << "red lamp";
    EXPECT_LT(lamp[1], 90);

    // The shutdown save: the three record files and settings.json.
    for (const fs::path& file : {saves() / "ProfileMaster.cfg", saves() / "SETTINGS.CFG", saves() / "HiScores.cfg",
                                 folders.settingsFile()}) {
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    }
}

TEST_P(GameProcess, FailuresEndTheRunWithOne) {
    writeFile(dir / "walk.txt", std::string("# skip the video\n0.5 key Escape tap\n1 key Escape hold\n"));
    const ChildResult script = play({"--input-script", (dir / "walk.txt").string()});
    EXPECT_EQ(script.exitCode, 1);
    EXPECT_TRUE(contains(script.err, "[error] input script: " + (dir / "walk.txt").string() + ":3: bad key line\n"))
        << script.err;
    EXPECT_FALSE(contains(script.err, "exit after")) << script.err;

    const fs::path unwritable = dir / "walk.txt" / "a.png";  // below a file
    const ChildResult shot = play({"--screenshot-after", "1", unwritable.string()});
    EXPECT_EQ(shot.exitCode, 1);
    EXPECT_TRUE(contains(shot.err, "[error] screenshot: cannot write " + unwritable.string())) << shot.err;
    EXPECT_TRUE(contains(shot.err, "[info] exit after 1 frames (")) << shot.err;
}

TEST_P(GameProcess, SettingsAndBindingsThatCannotBeReadStayAsTheyAre) {
    const std::string settingsText = "{\"display\": {\"width\": 1600,}}";
    const std::string inputText = "{\"bindings\": [";
    writeFile(folders.settingsFile(), settingsText);
    const fs::path inputFile = folders.roaming / "torvex" / "input.json";
    writeFile(inputFile, inputText);
    const ChildResult result = play({"--screenshot-after", "1", (dir / "a.png").string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(folders.settingsFile()), settingsText);
    EXPECT_EQ(readFile(inputFile), inputText);
    EXPECT_TRUE(contains(result.err, "[warn] changes to " + folders.settingsFile().string() + " are not saved\n"))
        << result.err;
    EXPECT_TRUE(contains(result.err, "[warn] changes to " + inputFile.string() + " are not saved\n")) << result.err;
    EXPECT_TRUE(fs::is_regular_file(saves() / "HiScores.cfg")) << "the other files are saved";
}

TEST_P(GameProcess, TheNextRunLoadsANewProfile) {
    const ChildResult made = test::runChild(TVX_TORVEX_EXE, {"--game-dir", game.string(), "--new-profile", "Ann"},
                                            folders, {}, 60);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.out.rfind("profile 1 \"Ann\": ", 0), 0u) << made.out;
    const ChildResult result = play({"--screenshot-after", "1", (dir / "a.png").string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(contains(result.err, "[info] profile 1 \"Ann\" loaded\n")) << result.err;
}

// The pixel at (x, y) of an RGBA picture.
std::array<int, 3> rgbAt(const core::Image& image, int x, int y) {
    const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return {p[0], p[1], p[2]};
}

bool closeTo(const std::array<int, 3>& a, const std::array<int, 3>& b) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(a[i] - b[i]) > 10) return false;
    }
    return true;
}

TEST_P(GameProcess, AScriptReachesTheOptionsScreenAndTakesItsScreenshot) {
    // In an 800x600 window the window's coordinates are the canvas's: the
    // OPTIONS button of the sample main menu is at (170, 305).
    const std::string walkScript = scriptFile("walk.txt", "1 key Space tap\n"
                                                          "1.6 mouse 170 305\n"
                                                          "2 click\n"
                                                          "2.8 key F12 down\n"
                                                          "3.1 key F12 up\n"
                                                          "3.6 quit\n");
    const ChildResult result = play({"--windowed", "--input-script", walkScript}, "800", "600");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const fs::path shot = saves() / "ScreenShots" / "shot0000.png";
    EXPECT_TRUE(contains(result.err, "[info] screenshot 800x600 -> " + shot.string() + "\n")) << result.err;
    EXPECT_FALSE(fs::exists(saves() / "ScreenShots" / "shot0001.png")) << "one press, one picture";
    std::string error;
    const std::optional<core::Image> image = core::loadImageFile(shot, error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->width, 800);

    // Away from its buttons and the cursor the picture is the options page's
    // background, not the main menu's.
    const core::Image options = menuArt("menu\\options\\options_background.jpg");
    const core::Image mainMenu = menuArt("menu\\main\\main_background.jpg");
    ASSERT_EQ(options.width, 800);
    ASSERT_EQ(mainMenu.width, 800);
    for (const auto& [x, y] : {std::pair{700, 300}, std::pair{100, 450}, std::pair{650, 560}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_TRUE(closeTo(rgbAt(*image, x, y), rgbAt(options, x, y)));
        EXPECT_FALSE(closeTo(rgbAt(*image, x, y), rgbAt(mainMenu, x, y)));
    }
}

// The script's lines with every time stretched by `factor`.
std::string stretchedScript(const std::string& text, double factor) {
    return editedLines(text, [factor](const std::string& line) {
        const std::size_t space = line.find(' ');
        if (line.empty() || line[0] == '#' || space == std::string::npos) return line + "\n";
        return fmt::format("{:g}{}\n", std::stod(line.substr(0, space)) * factor, line.substr(space));
    });
}

TEST_P(GameProcess, AQuickRaceFromTheMainMenuPlaysToTheQuickStatsPage) {
    // The same script and time on both back ends: the race's loading screen
    // makes what its frames draw ready on Vulkan too.
    const std::string quickScript = scriptFile("quick.txt", readFile(TVX_QUICK_RACE_SCRIPT));
    const ChildResult result = play({"--windowed", "--input-script", quickScript}, "320", "240");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(contains(result.err, "[error]")) << result.err;
    EXPECT_FALSE(contains(result.err, "not available")) << result.err;
    // The start line, the run and the quick stats page, kept in the test's
    // output as race-quick-<n>-<back end>.png.
    const fs::path shots = saves() / "ScreenShots";
    std::string error;
    int count = 0;
    for (; count < 4 && fs::exists(shots / fmt::format("shot{:04}.png", count)); ++count) {
        const fs::path shot = shots / fmt::format("shot{:04}.png", count);
        const std::optional<core::Image> image = core::loadImageFile(shot, error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->width, 320);
        fs::copy_file(shot, fmt::format("race-quick-{}-{}.png", count, GetParam()),
                      fs::copy_options::overwrite_existing);
    }
    EXPECT_EQ(count, 3) << result.err;
    ASSERT_GE(count, 1);
    // The last one is the quick stats page with its won (green) or lost
    // (red) banner.
    const std::optional<core::Image> stats = core::loadImageFile(shots / fmt::format("shot{:04}.png", count - 1), error);
    ASSERT_TRUE(stats) << error;
    const std::array<int, 3> banner = rgbAt(*stats, 100, 50);
    EXPECT_TRUE(banner[1] > banner[2] + 50 || banner[0] > banner[2] + 50)
        << banner[0] << ", " << banner[1] << ", " << banner[2];
}

// A key held for 0.2 s.
std::string pressed(double at, const std::string& key) {
    return fmt::format("{:g} key {} down\n{:g} key {} up\n", at, key, at + 0.2, key);
}

// Typing a name on the profile screen: every letter held for 0.2 s, left
// shift held. Shift goes down again with every letter, in the same frame, so
// that a focus change (which makes the menus forget held keys) loses no
// capital.
std::string typedName(double at, const std::string& name) {
    std::string lines;
    for (const char c : name) {
        at += 0.3;
        lines += fmt::format("{:g} key Left Shift down\n", at) + pressed(at, std::string(1, c));
    }
    return lines + fmt::format("{:g} key Left Shift up\n", at + 0.3);
}

TEST_P(GameProcess, AProfileMadeInOneRunIsPlayedInTheNext) {
    // Window coordinates are canvas coordinates at 800x600: PLAY (169, 174)
    // and EXIT (169, 499) of the main menu, NEW (139, 471), LOAD (312, 471)
    // and OK (658, 471) of the profile page. The first run ends through
    // EXIT alone: its script has no quit.
    const double stretch = GetParam() == "vulkan" ? 2.0 : 1.0;
    const std::string make = pressed(1, "Space") + "1.6 mouse 169 174\n2 click\n3 mouse 139 471\n3.4 click\n" +
                             typedName(4, "PALKERT") + "7.4 mouse 658 471\n7.8 click\n" + pressed(8.6, "Escape") +
                             "9.4 mouse 169 499\n9.8 click\n";
    const std::string makeScript = scriptFile("make.txt", stretchedScript(make, stretch));
    const ChildResult made = play({"--windowed", "--input-script", makeScript}, "800", "600");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_FALSE(contains(made.err, "[error]")) << made.err;

    const std::string playing = pressed(1, "Space") + "1.6 mouse 169 174\n2 click\n3 mouse 312 471\n3.4 click\n" +
                                "6 key F12 down\n6.6 key F12 up\n7.5 quit\n";
    const std::string playScript = scriptFile("play.txt", stretchedScript(playing, stretch));
    const ChildResult played = play({"--windowed", "--input-script", playScript}, "800", "600");
    ASSERT_EQ(played.exitCode, 0) << played.err;
    EXPECT_TRUE(contains(played.err, "\"PALKERT\" loaded")) << played.err;
    std::string error;
    const std::optional<core::Image> shot = core::loadImageFile(saves() / "ScreenShots" / "shot0000.png", error);
    ASSERT_TRUE(shot) << error;
    fs::copy_file(saves() / "ScreenShots" / "shot0000.png", fmt::format("garage-palkert-{}.png", GetParam()),
                  fs::copy_options::overwrite_existing);

    // Away from the car and the buttons the picture is the garage's page.
    const core::Image garage = menuArt("menu\\garage\\garage_background.jpg");
    ASSERT_EQ(garage.width, 800);
    int same = 0;
    for (int y = 20; y < 600; y += 40) {
        for (int x = 20; x < 800; x += 40) same += closeTo(rgbAt(*shot, x, y), rgbAt(garage, x, y));
    }
    EXPECT_GT(same, 15 * 20 / 3) << same;
}

// Each key's down and up 2 ms apart, a few keys to a frame: at 10 frames a
// second every letter still reaches the name, in the order typed. The way to
// the name leaves a busy machine two seconds for each page.
TEST_P(GameProcess, ANameTypedInTapsFarShorterThanAFrameArrivesWhole) {
    std::string script =
        stretchedScript(pressed(1, "Space") + "1.6 mouse 169 174\n2 click\n3 mouse 139 471\n3.4 click\n", 2);
    double at = 9;
    for (const char c : std::string("QWERTYUIOP")) {
        script += fmt::format("{:g} key {} down\n{:g} key {} up\n", at, c, at + 0.002, c);
        at += 0.03;
    }
    // OK makes the profile.
    script += fmt::format("{:g} mouse 658 471\n{:g} click\n{:g} quit\n", at + 0.5, at + 1, at + 2);
    const std::string typeScript = scriptFile("type.txt", script);
    const ChildResult result =
        play({"--windowed", "--fps-limit", "10", "--input-script", typeScript}, "800", "600");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    save::ProfileManager profiles(saves());
    profiles.open();
    const std::vector<save::ProfileSummary> list = profiles.listProfiles(game::CareerState{});
    ASSERT_EQ(list.size(), 1u) << result.err;
    EXPECT_EQ(list[0].name, "qwertyuiop") << result.err;
}

// A 5-ms tap of E (shift up) at 30 frames a second, during the quick race's
// intro, when the car stands in neutral: it shifts into first gear before
// the green, a jump start, so the race ends at once and the quick stats page
// follows. A lost tap would leave the car in neutral and the race running
// until 30 s after the green.
TEST_P(GameProcess, AShiftTapOfFiveMillisecondsShifts) {
    std::string script = "1 key Space tap\n1.5 mouse 68 96\n1.8 click\n4.5 key E down\n4.505 key E up\n";
    for (const int t : {5, 7, 9, 11, 13, 15}) script += fmt::format("{} key F3 down\n{}.8 key F3 up\n", t, t);
    script += "20 key F12 down\n20.6 key F12 up\n22 quit\n";
    const std::string shiftScript = scriptFile("shift.txt", script);
    const ChildResult result =
        play({"--windowed", "--fps-limit", "30", "--input-script", shiftScript}, "320", "240");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string error;
    const std::optional<core::Image> shot = core::loadImageFile(saves() / "ScreenShots" / "shot0000.png", error);
    ASSERT_TRUE(shot) << error << result.err;
    const core::Image stats = menuArt("menu\\quick stats\\quickstats_background.jpg");
    ASSERT_EQ(stats.width, 800);
    // Away from the texts and buttons, the 320x240 picture is the page's
    // background at 0.4 of its size.
    for (const auto& [x, y] : {std::pair{10, 10}, std::pair{310, 10}, std::pair{10, 170}, std::pair{310, 230}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_TRUE(closeTo(rgbAt(*shot, x, y), rgbAt(stats, x * 5 / 2, y * 5 / 2)));
    }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, GameProcess, ::testing::Values("opengl", "vulkan"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tvx::app
