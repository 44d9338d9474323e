/*
 * Runs the game as a child process on one scenario and lets a test follow it through files: its
 * error output while it runs, its report afterwards. runGame hands back the finished child's
 * result, so a test that watches the run calls it on another thread and polls waitForLine
 * meanwhile.
 */
#include "game_process.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "temp_dir.h"

namespace tvx::net_ui::test {

namespace fs = std::filesystem;

tvx::test::ChildResult runGame(const tvx::test::ChildFolders& folders, const std::string& scenario,
                               const std::string& report, double seconds,
                               std::map<std::string, std::optional<std::string>> env) {
    // emplace keeps an entry that is already there, so a caller's own audio driver wins.
    env.emplace("SDL_AUDIO_DRIVER", "dummy");
    // An absolute `scenario` replaces the folder in this join, which lets a test pass a file it
    // has just written elsewhere.
    const fs::path file = fs::path(TVX_NET_UI_SCENARIOS) / scenario;
    return tvx::test::runChild(TVX_TORVEX_EXE,
                               {"--game-dir", TVX_SCENARIO_GAME, "--self-test", file.string(), "--self-test-report",
                                (fs::path(TVX_NET_UI_OUTPUT) / report).string()},
                               folders, env, seconds);
}

bool waitForLine(const tvx::test::ChildFolders& folders, const std::string& text) {
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < until;) {
        // Searches the whole output each time, so a line written before the call counts too.
        if (tvx::test::readFile(folders.root / "child.err").find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string reportText(const std::string& report) {
    const fs::path file = fs::path(TVX_NET_UI_OUTPUT) / report;
    std::error_code ec;
    return fs::exists(file, ec) ? tvx::test::readFile(file) : std::string();
}

}  // namespace tvx::net_ui::test
