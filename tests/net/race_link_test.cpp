// The race link: the rules that turn two finish times into a result, a prize
// and a time text; the link's sends and the events it takes over real
// sessions on the loopback; two network races driven to the finish with real
// cars, each side playing the other's car back; and a peer that floods chat
// lines through a race.

#include "net/race_link.h"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "net/net_session.h"
#include "net_fixtures.h"
#include "raw_socket.h"
#include "race_fixtures.h"

namespace tvx::net {
namespace {

using test::drain;
using test::kindsOf;
using test::pumpUntil;
using K = NetEventKind;
using race::SnapshotBuffer;

constexpr double kTick = 1.0 / 60;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(RaceLinkRulesTest, TwoFinishTimes) {
    struct Case {
        double a, b;
        bool aFirst;  // localFinishedFirst(a, b)
        int winner;   // raceWinner(a, b)
        int outcome;  // raceOutcome(a, b)
    };
    const Case cases[] = {
        {12.0, -1, true, 1, 2},       // the remote time has not come
        {12.0, 11.9, false, 1, 2},
        {12.0, 12.0, false, 1, 2},    // a tie is no win
        {12.0, 12.1, true, 0, 1},
        {10.5, 11.0, true, 0, 1},
        {11.0, 11.0, false, 1, 2},
        {95, 12, false, 1, 2},        // above 90 is no result
        {100, 12, false, 1, 2},
        {12, 100, true, 0, 1},
        {100, 100, false, 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(localFinishedFirst(c.a, c.b), c.aFirst) << c.a << " " << c.b;
        if (c.b < 0) continue;  // the lobby scores only two times above 0
        EXPECT_EQ(raceWinner(c.a, c.b), c.winner) << c.a << " " << c.b;
        EXPECT_EQ(raceOutcome(c.a, c.b), c.outcome) << c.a << " " << c.b;
    }
    EXPECT_EQ(racePrize(0, 4), 25);
    EXPECT_EQ(racePrize(3, 4), 100);
    EXPECT_EQ(racePrize(4, 4), 125);
    EXPECT_EQ(racePrize(4, 2), 75);
}

TEST(RaceLinkRulesTest, TimeTexts) {
    const std::pair<double, const char*> cases[] = {
        {9.87654, " 9.87"},  // truncated, not rounded
        {12.5, "12.50"},
        {100, "100.00"},
        {-1, "30.00"},
        {0, " 0.00"},
        {0.29, " 0.28"},  // 0.29 x 100 falls just below 29
        {kNaN, "30.00"},
        {-kInf, "30.00"},
        {999.99, "999.99"},
        {999.995, "999.99"},
        {1000, "999.99"},
        {21474837, "999.99"},  // x 100 no longer fits 32 bits
        {1e300, "999.99"},
        {kInf, "999.99"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(formatRaceTime(seconds), text) << seconds;
}

TEST(RaceLinkTest, SharesOneOwnershipWithTheRaceSetup) {
    auto link = std::make_shared<RaceLink>(nullptr);
    race::RaceSetup setup;
    setup.link = link;
    EXPECT_EQ(link.use_count(), 2);
    EXPECT_FALSE(link.owner_before(setup.link) || setup.link.owner_before(link));
    EXPECT_EQ(setup.link.get(), link.get());
}

TEST(RaceLinkTest, WithoutASessionThePeerIsGoneAndNothingIsSent) {
    RaceLink link(nullptr);
    race::CarSim car(race::CarSpec{});
    EXPECT_FALSE(link.peerGone());
    EXPECT_FALSE(link.isHost());
    link.sendReady();
    link.sendFinishTime(12.3);
    link.sendForfeit();
    link.update(car, kTick, kTick);
    EXPECT_TRUE(link.peerGone());
    EXPECT_FALSE(link.readySent());
    EXPECT_EQ(link.localFinishTime(), -1);
    EXPECT_EQ(link.remoteFinishTime(), -1);
    EXPECT_EQ(link.sinceLastSnapshot(), 0) << "the playback is not advanced";
    EXPECT_TRUE(link.snapshots().empty());
}

// A host and a client joined on the loopback, their Connected events drained.
class LinkedSessionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::hostOnFreePort(*host, "Hoster"));
        ASSERT_TRUE(client->connect("127.0.0.1", host->port, "Joiner"));
        ASSERT_TRUE(pumpUntil({host.get(), client.get()}, [&] { return host->isConnected() && client->isConnected(); }));
        drain(*host);
        drain(*client);
    }

    // Polls `watched` until `count` events wait there.
    void waitForEvents(NetSession& watched, std::size_t count) {
        EXPECT_TRUE(pumpUntil({&watched}, [&] { return watched.events.size() >= count; }))
            << watched.events.size() << " of " << count << " events";
    }

    std::shared_ptr<NetSession> host = std::make_shared<NetSession>();
    std::shared_ptr<NetSession> client = std::make_shared<NetSession>();
    race::CarSim car{race::CarSpec{}};
};

TEST_F(LinkedSessionsTest, ReadinessAndFinishTimeGoOutOncePerRace) {
    struct Case {
        const char* what;
        std::vector<double> sends;  // 0 for a ready, 100 for a forfeit, else a finish time
        std::vector<K> received;
        double sentTime;
    };
    const Case cases[] = {
        {"ready twice", {0, 0}, {K::PeerReady}, -1},
        {"time, then forfeit", {12.3, 100}, {K::FinishTime}, 12.3},
        {"forfeit, then time", {100, 12.3}, {K::FinishTime}, 100},
        {"two times", {12.3, 11.0}, {K::FinishTime}, 12.3},
    };
    for (const Case& c : cases) {
        RaceLink link(client);
        for (double send : c.sends) {
            if (send == 0) {
                link.sendReady();
            } else if (send == 100) {
                link.sendForfeit();
            } else {
                link.sendFinishTime(send);
            }
        }
        EXPECT_EQ(link.readySent(), c.sends[0] == 0) << c.what;
        EXPECT_EQ(link.localFinishTime(), c.sentTime) << c.what;
        test::pumpFor({host.get()}, 30);
        const auto events = drain(*host);
        EXPECT_EQ(kindsOf(events), c.received) << c.what;
        if (c.sentTime > 0 && !events.empty()) {
            EXPECT_EQ(events[0].time, c.sentTime) << c.what;
        }
    }
}

TEST_F(LinkedSessionsTest, TakesTheRaceEventsOfOneStepAndLeavesTheRestInOrder) {
    RaceLink link(client);
    EXPECT_FALSE(link.isHost());
    race::CarSnapshot snapshot;
    snapshot.time = 3.0;
    snapshot.distance = 12.5f;
    snapshot.eventBits = 0x10;
    LobbyState lobby;
    lobby.name = "Hoster";
    lobby.location = 2;
    host->sendChat({"Hoster", "first"});
    host->sendFinishTime(-1);  // no time yet: the next one counts
    host->sendReady();         // before our own ready
    host->sendSnapshot(snapshot);
    host->sendLobbyState(lobby);
    host->sendFinishTime(12.5);
    host->sendRaceStart();
    host->sendFinishTime(11.0);  // the first time above 0 stands
    host->sendChat({"Hoster", "second"});
    waitForEvents(*client, 9);

    link.update(car, kTick, kTick);
    EXPECT_TRUE(link.remoteReady());
    EXPECT_FALSE(link.readySent());
    EXPECT_EQ(link.remoteFinishTime(), 12.5);
    ASSERT_EQ(link.snapshots().size(), 1u);
    EXPECT_EQ(link.snapshots().current().distance, 12.5f);
    EXPECT_EQ(link.snapshots().takeEventFlags(), 0x10u);
    EXPECT_FALSE(link.peerGone());
    const std::vector<NetEvent> waiting(client->events.begin(), client->events.end());
    ASSERT_EQ(kindsOf(waiting), (std::vector<K>{K::Chat, K::LobbyUpdate, K::RaceStart, K::Chat}));
    EXPECT_EQ(waiting[0].chatText, "first");
    EXPECT_EQ(waiting[1].lobby, lobby);
    EXPECT_EQ(waiting[3].chatText, "second");

    host->sendChat({"Hoster", "third"});
    host->sendFinishTime(10.0);
    waitForEvents(*client, 6);
    link.update(car, 2 * kTick, kTick);
    EXPECT_EQ(link.remoteFinishTime(), 12.5);
    const auto left = drain(*client);
    ASSERT_EQ(kindsOf(left), (std::vector<K>{K::Chat, K::LobbyUpdate, K::RaceStart, K::Chat, K::Chat}));
    EXPECT_EQ(left[4].chatText, "third");

    // The host hears our snapshots, with the brake lights in bit 3.
    link.update(car, 3 * kTick, kTick, true);
    test::pumpFor({host.get()}, 30);
    std::vector<std::uint8_t> brakeBits;
    for (const NetEvent& e : drain(*host)) {
        if (e.kind == K::Snapshot) brakeBits.push_back(e.snapshot.stateBits & race::kSnapBrakeLights);
    }
    EXPECT_EQ(brakeBits, (std::vector<std::uint8_t>{0, 0, race::kSnapBrakeLights}));
}

TEST_F(LinkedSessionsTest, PeerGoneOnceThePeerLeaves) {
    RaceLink link(client);
    host->close();
    for (int i = 0; i < 200 && !link.peerGone(); ++i) {
        link.update(car, i * kTick, kTick);
        sleepMilliseconds(1);
    }
    EXPECT_TRUE(link.peerGone());
    link.update(car, 1, kTick);
    EXPECT_TRUE(link.peerGone()) << "gone stays gone";
    // The client hosts on its own now; the events wait for the lobby.
    EXPECT_EQ(kindsOf(drain(*client)), (std::vector<K>{K::PeerLeft, K::Hosting}));
    EXPECT_TRUE(link.isHost());
}

// ---- network races on the loopback ------------------------------------------

// Waits (bounded) until the session's peer has bytes to read.
void waitReadable(const NetSession& session, int timeoutMs) {
    if (session.peer) test::waitReadable(session.peer->socket, timeoutMs);
}

// One player's side of a network race: its session, link and race, with
// what the test watches of it.
struct RaceSide {
    std::shared_ptr<NetSession> session;
    std::shared_ptr<RaceLink> link;
    race::RaceSession race;
    std::vector<std::pair<double, float>> history;  // the race clock and our car's distance after each step
    int finishTimesReceived = 0;
    std::uint32_t remoteEvents = 0;
    std::uint8_t remoteStates = 0;   // the OR of the remote car's state bits
    bool remoteBrakeLightsOff = false;
    double worstLag = 0;
    double leastLag = 1e9;
    double worstDistanceError = 0;
    int playbackChecks = 0;

    RaceSide(std::shared_ptr<NetSession> s, float tuning) : session(std::move(s)) {
        link = std::make_shared<RaceLink>(session);
        race::RaceSetup setup;
        setup.kind = race::RaceKind::Network;
        setup.carStats = tvx::test::sampleCarStats();
        setup.player.rating = 13;
        setup.player.tuning = {tuning, tuning, tuning, tuning, tuning, tuning, tuning};
        setup.link = link;
        race.start(setup, race::defaultTrackInfo(5));
    }

    // The sender's distance at `time`, between its two samples around it.
    float distanceAt(double time) const {
        auto it = std::lower_bound(history.begin(), history.end(), time,
                                   [](const auto& sample, double t) { return sample.first < t; });
        if (it == history.end()) return history.back().second;
        if (it == history.begin() || it->first == time) return it->second;
        const auto& [t0, d0] = *(it - 1);
        const auto& [t1, d1] = *it;
        return static_cast<float>(d0 + (d1 - d0) * (time - t0) / (t1 - t0));
    }

    // One race step, 1/60 s after the last, with the peer's last step
    // delivered; then the checks of the remote car.
    void step(const RaceSide& other, const race::CarInput& input) {
        waitReadable(*session, 20);
        session->poll();  // the link's own poll finds what this one left
        for (const NetEvent& e : session->events) finishTimesReceived += e.kind == K::FinishTime ? 1 : 0;
        race.tick(input, kTick);
        history.emplace_back(race.clock, static_cast<float>(race.playerCar.distance));
        race::SnapshotBuffer& remote = link->snapshots();
        remoteEvents |= remote.takeEventFlags();
        if (remote.empty() || race.clock <= 1.0) return;
        const race::CarSnapshot& shown = remote.current();
        remoteStates |= shown.stateBits;
        if (!(shown.stateBits & race::kSnapBrakeLights)) remoteBrakeLightsOff = true;
        worstLag = std::max(worstLag, other.race.clock - shown.time);
        leastLag = std::min(leastLag, other.race.clock - shown.time);
        worstDistanceError = std::max(worstDistanceError,
                                      static_cast<double>(std::fabs(shown.distance - other.distanceAt(shown.time))));
        ++playbackChecks;
    }
};

class NetworkRaceTest : public LinkedSessionsTest {
protected:
    // Both races from the start until both are finished (bounded), the host
    // stepping first; `clientInput` may change the client's fixed driver.
    void runRaces(RaceSide& hostSide, RaceSide& clientSide,
              const std::function<void(int, race::CarInput&)>& clientInput = {}) {
        for (int tick = 0; tick < 60 * 60 && !(hostSide.race.finished && clientSide.race.finished); ++tick) {
            hostSide.step(clientSide, tvx::test::fixedDriverInput(hostSide.race));
            race::CarInput in = tvx::test::fixedDriverInput(clientSide.race);
            if (clientInput) clientInput(tick, in);
            clientSide.step(hostSide, in);
            if (tick == 600) {  // the peer's lobby speaks during the race
                client->sendChat({"Joiner", "good luck"});
                LobbyState lobby;
                lobby.name = "Joiner";
                client->sendLobbyState(lobby);
            }
        }
        ASSERT_TRUE(hostSide.race.finished && clientSide.race.finished);
    }

    // Each side showed the other's car about 0.05 s behind its clock (never
    // more than 0.07 s), at its distance, through the launch, the shifts and the finish.
    static void expectPlayback(const RaceSide& side, const char* who) {
        EXPECT_GT(side.playbackChecks, 1000) << who;
        EXPECT_LE(side.worstLag, 0.07) << who;
        // the playback delay, less the step that follows the first sample at once
        EXPECT_GE(side.leastLag, SnapshotBuffer::kPlaybackDelay - kTick - 1e-9) << who;
        EXPECT_LE(side.worstDistanceError, 1e-3) << who;
        EXPECT_EQ(side.remoteEvents & 0x11u, 0x11u) << who << ": the launch and an upshift";
        EXPECT_EQ(side.remoteStates & (race::kSnapLaunched | race::kSnapFinished),
                  race::kSnapLaunched | race::kSnapFinished)
            << who;
        EXPECT_EQ(side.finishTimesReceived, 1) << who;
    }

    // The lobby's chat line and update are still waiting, in order.
    void expectLobbyEventsWaitAtTheHost() {
        const auto events = drain(*host);
        ASSERT_EQ(kindsOf(events), (std::vector<K>{K::Chat, K::LobbyUpdate}));
        EXPECT_EQ(events[0].chatText, "good luck");
        EXPECT_EQ(events[1].lobby.name, "Joiner");
        EXPECT_TRUE(drain(*client).empty());
    }
};

TEST_F(NetworkRaceTest, BothCarsRaceToTheFinishAndAgreeOnTheResult) {
    RaceSide h(host, 0.8f), c(client, 0.3f);
    EXPECT_EQ(h.race.laneSwap, 0);
    EXPECT_EQ(c.race.laneSwap, 1) << "the client takes the other lane";
    runRaces(h, c);
    expectPlayback(h, "host");
    expectPlayback(c, "client");
    for (const RaceSide* side : {&h, &c}) {  // held at the line, then driven
        EXPECT_NE(side->remoteStates & race::kSnapBrakeLights, 0);
        EXPECT_TRUE(side->remoteBrakeLightsOff);
    }
    EXPECT_GT(h.race.playerEt, 5);
    EXPECT_LT(h.race.playerEt, c.race.playerEt) << "the better tuned car is quicker";
    EXPECT_EQ(h.link->localFinishTime(), h.race.playerEt);
    EXPECT_EQ(c.link->remoteFinishTime(), h.race.playerEt);
    EXPECT_EQ(h.link->remoteFinishTime(), c.race.playerEt);
    EXPECT_EQ(h.race.opponentEt, c.race.playerEt);
    EXPECT_EQ(c.race.opponentEt, h.race.playerEt);
    EXPECT_EQ(h.race.outcome, race::RaceOutcome::Won);
    EXPECT_EQ(c.race.outcome, race::RaceOutcome::Lost);
    EXPECT_FALSE(h.link->peerGone() || c.link->peerGone());
    expectLobbyEventsWaitAtTheHost();
}

TEST_F(NetworkRaceTest, AJumpStartForfeitsOnce) {
    RaceSide h(host, 0.55f), c(client, 0.55f);
    runRaces(h, c, [](int tick, race::CarInput& in) {
        if (tick == 30) in.brake = false;  // in first gear before the green
    });
    expectPlayback(h, "host");
    EXPECT_EQ(c.finishTimesReceived, 1);
    EXPECT_EQ(c.race.outcome, race::RaceOutcome::Foul);
    EXPECT_EQ(c.link->localFinishTime(), kForfeitTime);
    EXPECT_EQ(h.race.opponentEt, 100.0f);
    EXPECT_EQ(h.race.outcome, race::RaceOutcome::Won);
    EXPECT_EQ(raceOutcome(h.link->localFinishTime(), h.link->remoteFinishTime()), 1);
    EXPECT_EQ(raceOutcome(c.link->localFinishTime(), c.link->remoteFinishTime()), 2);
    expectLobbyEventsWaitAtTheHost();
}

// ---- a chatty peer ------------------------------------------------------------

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kSlowdown = 5;  // the sanitizers' instrumented code
#else
constexpr double kSlowdown = 1;
#endif

// A minute of race steps of a link whose peer sends 2,000 chat lines a
// second of race time (and reads what it gets), each update timed.
struct ChatFlood {
    std::vector<double> stepSeconds;  // sorted
    std::size_t longestQueue = 0;
    int linesSent = 0;
    bool peerGone = true;
    std::vector<NetEvent> left;  // what the lobby finds afterwards

    double median() const { return stepSeconds[stepSeconds.size() / 2]; }
    double p99() const { return stepSeconds[stepSeconds.size() * 99 / 100]; }
};

ChatFlood floodARace() {
    ChatFlood run;
    auto host = std::make_shared<NetSession>();
    if (!test::hostOnFreePort(*host, "Hoster")) return run;
    test::RawPeer mallory(host->port);
    if (!mallory.sendAll(test::helloFrame("Mallory")) || !pumpUntil({host.get()}, [&] { return host->isConnected(); })) {
        return run;
    }
    drain(*host);
    RaceLink link(host);
    race::CarSpec carSpec;
    carSpec.gearRates = race::carStatsFor(tvx::test::sampleCarStats(), 13);
    carSpec.isPlayer = true;
    race::CarSim car(carSpec);
    constexpr int kSteps = 60 * 60;
    constexpr int kLinesPerSecond = 2000;
    run.stepSeconds.reserve(kSteps);
    for (int step = 1; step <= kSteps; ++step) {
        Bytes burst;
        for (; run.linesSent < kLinesPerSecond * step / 60; ++run.linesSent) {
            const Bytes line =
                test::frame(MsgType::Chat, encodeChat({"Mallory", fmt::format("line {}", run.linesSent)}));
            burst.insert(burst.end(), line.begin(), line.end());
        }
        if (!mallory.sendAll(burst)) break;
        car.motionStep(kTick);
        const double start = threadSeconds();
        link.update(car, step * kTick, kTick);
        run.stepSeconds.push_back(threadSeconds() - start);
        run.longestQueue = std::max(run.longestQueue, host->events.size());
        mallory.readNow();  // our snapshots
    }
    std::sort(run.stepSeconds.begin(), run.stepSeconds.end());
    run.peerGone = link.peerGone();
    run.left = drain(*host);
    return run;
}

TEST(RaceLinkFloodTest, ChatFloodKeepsTheQueueBoundedAndTheStepQuick) {
    ChatFlood run = floodARace();
    ASSERT_EQ(run.linesSent, 2000 * 60);
    EXPECT_FALSE(run.peerGone);
    EXPECT_LE(run.longestQueue, kMaxQueuedEvents);
    // The lobby finds the first lines, in order; the rest were never queued.
    ASSERT_EQ(run.left.size(), kMaxQueuedEvents);
    for (std::size_t i = 0; i < run.left.size(); ++i) {
        EXPECT_EQ(run.left[i].kind, K::Chat);
        EXPECT_EQ(run.left[i].chatText, fmt::format("line {}", i));
    }
    // Processor time per step within the goal (a median of 20 us, a 99th
    // percentile of 100 us); a busy machine may spoil a run, so up to two
    // more runs may show it.
    for (int again = 0; again < 2 && (run.median() > 20e-6 * kSlowdown || run.p99() > 100e-6 * kSlowdown); ++again) {
        run = floodARace();
        ASSERT_FALSE(run.stepSeconds.empty());
    }
    EXPECT_LE(run.median(), 20e-6 * kSlowdown) << "median step " << run.median() * 1e6 << " us";
    EXPECT_LE(run.p99(), 100e-6 * kSlowdown) << "99th percentile " << run.p99() * 1e6 << " us";
}

}  // namespace
}  // namespace tvx::net
