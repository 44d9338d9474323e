// A torvex process hosts from its menus (scenario hostile_host.json) and a
// hostile client of this test's own joins it: a chat flood under the host's
// own name, lines that pose as the game's (the judge's, the system's, a race
// result), a lobby record named "System" whose car names paths, finish
// times that are not numbers, and in the race the host starts a bare reject
// (type 6). The game must stay up with its memory bounded, show the flood
// and the posing lines under the client's handshake name and in the players'
// colour (the game's own lines in a colour of their own), race it with a
// catalogue body, and be back in the lobby still hosting: a real client (the
// test peer) then joins, chats both ways and races it to the end. All in a
// network namespace that the test makes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/image.h"
#include "game_process.h"
#include "net/lobby_state.h"
#include "net/wire.h"
#include "net_fixtures.h"
#include "net_ui/setup_screen.h"
#include "net_ui/test_peer.h"
#include "own_network.h"
#include "temp_dir.h"

namespace tvx::net_ui::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using net::test::frame;
using net::test::RawPeer;
using tvx::test::ChildFolders;
using tvx::test::ChildResult;

// Longer than this the game has hung: two whole races take some minutes on a
// busy machine, also in the sanitizer build.
constexpr double kGameSeconds = 1800;
constexpr double kRaceSeconds = 900;  // a wait for one race and its lobby
constexpr double kMaxGrowthMiB = 64;  // resident growth allowed over the flood
constexpr int kFloodBatches = 20, kFloodLines = 500;
constexpr char kReport[] = "hostile-host.report.json";

// Polls `done` every 20 ms for at most `seconds`.
bool within(double seconds, const std::function<bool()>& done) {
    for (const auto until = Clock::now() + std::chrono::duration<double>(seconds); Clock::now() < until;) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// In the sanitizer build the game's freed blocks wait in the address
// sanitizer's quarantine (256 MiB by default), which the resident set would
// count as growth: a small quarantine keeps the memory check about the game.
std::map<std::string, std::optional<std::string>> gameEnvironment() {
#if defined(__SANITIZE_ADDRESS__)
    const char* inherited = std::getenv("ASAN_OPTIONS");
    const std::string before = inherited != nullptr && *inherited != 0 ? std::string(inherited) + ":" : "";
    return {{"ASAN_OPTIONS", before + "quarantine_size_mb=16"}};
#else
    return {};
#endif
}

// The raw client's view of what the host sent so far.
struct Inbox {
    RawPeer& peer;
    net::Bytes bytes;

    bool has(net::MsgType type) {
        const net::Bytes more = peer.readNow();
        bytes.insert(bytes.end(), more.begin(), more.end());
        for (const net::test::Frame& f : net::test::splitFrames(bytes)) {
            if (f.type == static_cast<std::uint8_t>(type)) return true;
        }
        return false;
    }
};

net::Bytes hostileRecord() {
    net::LobbyState record;
    record.name = "System";
    record.ready = true;
    record.car.body = "../../x";
    record.car.wheels = "../../../etc/wheels";
    return frame(net::MsgType::Lobby, net::encodeLobbyState(record));
}

// Chat that reads like the game's own lines, sent in the race; back in the
// lobby the scenario finds each behind the client's name.
const net::ChatMessage kPosingLines[] = {
    {"Judge", "ALPHA wins $1000"},
    {"System", "The players are racing."},
    {"ALPHA", "System: 30.00"},
};

// The chat rows (newest first, six of them) of a screenshot of the 400 x 300
// window, and how many of each row's pixels have the colour of the game's
// own lines; empty when the picture cannot be read.
std::vector<int> gameVoiceRows(const fs::path& screenshot) {
    std::string error;
    const std::optional<core::Image> image = core::loadImageFile(screenshot, error);
    if (!image || image->width != 400 || image->height != 300) return {};
    std::vector<int> rows;
    for (int row = 0; row < 6; ++row) {
        int count = 0;
        for (int y = (480 - row * 27) / 2; y < (480 - row * 27 + 27) / 2; ++y) {
            for (int x = 12; x < 288; ++x) {
                const std::uint8_t* p = &image->pixels[static_cast<std::size_t>((y * image->width + x) * 4)];
                count += std::abs(p[0] - 255) < 40 && std::abs(p[1] - 199) < 40 && std::abs(p[2] - 51) < 40 ? 1 : 0;
            }
        }
        rows.push_back(count);
    }
    return rows;
}

net::Bytes nanFinishTime() {
    return frame(net::MsgType::FinishTime, net::encodeFinishTime(std::numeric_limits<double>::quiet_NaN()));
}

// The hostile client's part, then the real client's; the first failure, or
// empty.
std::string playAgainstTheGame(const ChildFolders& folders, tvx::test::ProcessId game) {
    RawPeer evil(kGamePort);
    if (!evil.connected() || !evil.sendAll(net::test::helloFrame("EVIL"))) return "cannot join the game";
    Inbox inbox{evil, {}};
    if (!within(20, [&] { return inbox.has(net::MsgType::Welcome); })) return "no welcome";
    const double before = tvx::test::residentMiB(game);
    if (!(before > 0)) return "cannot read the game's memory";

    for (int batch = 0; batch < kFloodBatches; ++batch) {
        net::Bytes flood;
        for (int i = 0; i < kFloodLines; ++i) {
            const net::Bytes line =
                frame(net::MsgType::Chat, net::encodeChat({"ALPHA", "flood " + std::to_string(batch * kFloodLines + i)}));
            flood.insert(flood.end(), line.begin(), line.end());
        }
        if (!evil.sendAll(flood)) return "the game stopped reading the flood";
        inbox.has(net::MsgType::RaceStart);  // keeps the host's sends moving
    }
    if (!evil.sendAll(nanFinishTime())) return "cannot send";
    // The record goes again now and then, as a real client's does, until the
    // host starts the race.
    Clock::time_point last{};
    const bool started = within(120, [&] {
        if (Clock::now() - last > std::chrono::milliseconds(300)) {
            last = Clock::now();
            evil.sendAll(hostileRecord());
        }
        return inbox.has(net::MsgType::RaceStart);
    });
    if (!started) return "the host never started the race";
    const double after = tvx::test::residentMiB(game);
    std::printf("resident memory over the flood: %.1f -> %.1f MiB\n", before, after);
    if (!(after - before < kMaxGrowthMiB)) {
        return "resident memory grew from " + std::to_string(before) + " to " + std::to_string(after) + " MiB";
    }

    if (!evil.sendAll(frame(net::MsgType::Ready)) || !evil.sendAll(nanFinishTime())) return "cannot send in the race";
    // The race keeps chat for the lobby after it, so these come after the
    // flood whatever the game made of that.
    for (const net::ChatMessage& pose : kPosingLines) {
        if (!evil.sendAll(frame(net::MsgType::Chat, net::encodeChat(pose)))) return "cannot send in the race";
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (!evil.sendAll(net::test::rawFrame(1, net::kBareRejectType, {}))) return "cannot send the reject";
    if (!within(30, [&] { return evil.closedByOtherSide(); })) return "the host kept the rejecting client";

    // The scenario takes a picture once the hostile client is gone and the
    // lobby shows; only then does the real client join.
    const fs::path alone = folders.cwd / "mp-shots" / "hostile-alone_opengl.png";
    if (!within(kRaceSeconds, [&] { return fs::exists(alone); })) return "the game never came back to the lobby alone";
    auto real = std::make_shared<Peer>();
    real->name = "BRAVO";
    real->chat = "still here";
    real->launch();
    const bool finished = within(kRaceSeconds, [&] {
        std::lock_guard lock(real->mutex);
        return real->finished;
    });
    // It stays until the lobby after the race has been checked and pictured,
    // or the game has ended (its own race ends long before the game's, whose
    // last frames a busy machine draws slowly: were it gone by then, the
    // lobby's tally of the race would go with it).
    const fs::path pictured = folders.cwd / "mp-shots" / "hostile-after-race_opengl.png";
    within(kRaceSeconds, [&] { return fs::exists(pictured) || !tvx::test::processRunning(game); });
    std::lock_guard lock(real->mutex);
    if (!real->joined) return "the real client could not join";
    bool greeted = false;
    for (const auto& [sender, text] : real->chatLines) greeted = greeted || (sender == "ALPHA" && text == "hi");
    if (!greeted) return "the host's chat did not reach the real client";
    if (!finished) return "the race with the real client did not finish";
    return {};
}

TEST(HostileClientProcessTest, TheGameHostsThroughAHostileClientAndThenRacesARealOne) {
    if (!enterOwnNetwork() && std::getenv("TVX_REQUIRE_NETNS") != nullptr) FAIL() << "no network namespace";
    tvx::test::TempDir temp;
    const ChildFolders folders(temp / "host");
    tvx::test::PrivateDisplay display;
    std::string error;
    ASSERT_TRUE(display.start(error)) << error;
    auto env = gameEnvironment();
    env.emplace("DISPLAY", display.name());
    ChildResult host;
    std::thread gameThread([&] { host = runGame(folders, "hostile_host.json", kReport, kGameSeconds, env); });
    std::string failure;
    if (!waitForLine(folders, "net: hosting")) {
        failure = "the game never hosted";
    } else {
        failure = playAgainstTheGame(folders, tvx::test::childOfThisProcess());
    }
    if (!failure.empty()) {
        // no waiting for its time-outs
        if (const tvx::test::ProcessId game = tvx::test::childOfThisProcess(); game > 0) tvx::test::stopProcess(game);
    }
    gameThread.join();
    EXPECT_EQ(failure, "") << tvx::test::readFile(folders.root / "child.err");
    EXPECT_EQ(host.exitCode, 0) << host.out << "\n" << host.err;
    EXPECT_NE(tvx::test::readFile(folders.root / "child.err").find("net: race bound, opponent CARA_01"),
              std::string::npos)
        << "the race against the record's car";
    std::vector<std::string> binds;
    const nlohmann::json report = nlohmann::json::parse(reportText(kReport), nullptr, false);
    if (!report.is_discarded() && report.contains("runs") && !report["runs"].empty()) {
        for (const nlohmann::json& step : report["runs"][0]["steps"]) {
            if (step.value("op", "") == "net_race_bind") binds.push_back(step.value("message", ""));
        }
    }
    EXPECT_EQ(binds, (std::vector<std::string>{"track 0", "track 0"}));

    // Before the race every row is the client's flood; back in the lobby the
    // three posing lines (newest) keep the players' colour, the two result
    // lines before them are the game's, and the flood is the players' again.
    const fs::path shots = folders.cwd / "mp-shots";
    const std::vector<int> lobby = gameVoiceRows(shots / "hostile-lobby_opengl.png");
    const std::vector<int> alone = gameVoiceRows(shots / "hostile-alone_opengl.png");
    ASSERT_EQ(lobby.size(), 6u);
    ASSERT_EQ(alone.size(), 6u);
    for (std::size_t row = 0; row < 6; ++row) {
        EXPECT_EQ(lobby[row], 0) << "before the race, row " << row;
        if (row == 3 || row == 4) {
            EXPECT_GT(alone[row], 20) << "after the race, row " << row;
        } else {
            EXPECT_EQ(alone[row], 0) << "after the race, row " << row;
        }
    }
}

}  // namespace
}  // namespace tvx::net_ui::test
