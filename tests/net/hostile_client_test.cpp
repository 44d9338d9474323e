// A host against a client of the test's own that breaks every rule: rejects
// sent to the host, hundreds of silent connections, a flood of the largest
// frames, a peer that never reads, non-finite numbers and a flood of events.
// The host must keep hosting, stay quick and keep its memory bounded, and a
// real client must still be able to join.

#include "net/net_session.h"

#include <gtest/gtest.h>


#include <chrono>
#include <limits>

#include "net_fixtures.h"
#include "raw_socket.h"

namespace tvx::net {
namespace {

using test::frame;
using test::helloFrame;
using test::kindsOf;
using test::RawPeer;
using K = NetEventKind;
using Clock = std::chrono::steady_clock;

// The host and its raw peers share one thread, so the host moves on only while a test polls it.
// Tests go through poll() here instead of calling host.poll() themselves, because the wrapper
// checks the size bounds after each call and records the time for TearDown.
class HostileClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Short, so that silent connections run out of time within the test's own wait.
        host.handshakeTimeoutMs = 300;
        ASSERT_TRUE(test::hostOnFreePort(host, "Hoster"));
    }

    // Judges the slowest single poll of the whole test, so one stall fails it even when the
    // average is quick.
    void TearDown() override {
        EXPECT_LT(longestPoll, std::chrono::milliseconds(250)) << "a poll took too long";
    }

    // One poll, timed, and the bounds every poll must leave.
    void poll() {
        const auto start = Clock::now();
        host.poll();
        longestPoll = std::max(longestPoll, Clock::now() - start);
        EXPECT_LE(host.pending.size(), kMaxPending);
        // The two extra places are for connection events, which are queued even when the queue is
        // at its cap; EventQueueIsBounded sees one of them.
        EXPECT_LE(host.events.size(), kMaxQueuedEvents + 2);
        if (host.peer) {
            // Strictly less than the largest frame: a poll takes out the frames that are complete,
            // so what stays behind is at most part of one.
            EXPECT_LT(host.peer->recvBuffer.size(), kFrameHeaderBytes + kMaxFrameLength);
            EXPECT_LE(host.peer->sendBuffer.size(), kMaxUnsentBytes);
        }
    }

    // Tests the condition before the clock and before the first poll, so a condition that already
    // holds succeeds without polling. Returns false once the time is up.
    bool pollUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (Clock::now() >= deadline) return false;
            poll();
            sleepMilliseconds(1);
        }
        return true;
    }

    // Joins with a valid hello and takes the Connected event off the queue, so the caller starts
    // with an empty one. A receiveBuffer of 0 leaves the system's size. The checks are EXPECT
    // because ASSERT needs a function that returns void.
    std::unique_ptr<RawPeer> rawJoin(int receiveBuffer = 0) {
        auto raw = std::make_unique<RawPeer>(host.port, receiveBuffer);
        EXPECT_TRUE(raw->sendAll(helloFrame("Mallory")));
        EXPECT_TRUE(pollUntil([&] { return host.isConnected(); }));
        EXPECT_EQ(kindsOf(test::drain(host)), std::vector<K>{K::Connected});
        return raw;
    }

    void expectARealClientJoins() {
        // Throws away what the test left queued, which may be a queue already past its cap.
        test::drain(host);
        NetSession client;
        ASSERT_TRUE(client.connect("127.0.0.1", host.port, "Alice"));
        EXPECT_TRUE(pollUntil([&] {
            // pollUntil polls the host alone, so the client has to be moved along inside the
            // condition.
            client.poll();
            return client.isConnected();
        })) << "a real client still joins";
        EXPECT_EQ(host.peerName, "Alice");
        EXPECT_EQ(host.role, NetRole::Host);
    }

    NetSession host;
    Clock::duration longestPoll{};
};

TEST_F(HostileClientTest, RejectsFromThePeerDropOnlyThatPeer) {
    // Two reject types, one of them with the high bit set. The second round also shows that the
    // seat was freed after the first drop, since rawJoin must succeed again.
    for (const std::uint8_t type : {std::uint8_t{6}, std::uint8_t{0x82}}) {
        auto raw = rawJoin();
        // The length 2 counts the type byte and the one payload byte.
        ASSERT_TRUE(raw->sendAll(test::rawFrame(2, type, Bytes{2})));
        ASSERT_TRUE(pollUntil([&] { return !host.events.empty(); }));
        EXPECT_EQ(kindsOf(test::drain(host)), std::vector<K>{K::PeerLeft}) << int{type};
        EXPECT_EQ(host.role, NetRole::Host) << "the host keeps hosting";
        EXPECT_NE(host.listenSocket, kNoSocket);
        // The drop must also reach the wire: the peer sees its connection closed, not just
        // forgotten by the host.
        EXPECT_TRUE(pollUntil([&] { return raw->closedByOtherSide(); }));
    }
    expectARealClientJoins();
}

TEST_F(HostileClientTest, HoldsTwoHundredSilentConnections) {
    std::vector<SocketHandle> silent;
    for (int batch = 0; batch < 20; ++batch) {
        for (int i = 0; i < 10; ++i) {
            SocketHandle s = openSocket(SocketType::Stream);
            ASSERT_NE(s, kNoSocket);
            ASSERT_TRUE(startConnect(s, ipv4Address(kLoopbackAddress, host.port)));
            silent.push_back(s);
        }
        // Polling after each ten lets the host accept and displace connections as they come,
        // instead of finding all 200 in the listen queue at once.
        for (int i = 0; i < 3; ++i) poll();
    }
    // Every one is closed by the host: the oldest when a ninth waits, the last
    // eight when their time is up. None gets a byte.
    std::vector<bool> closed(silent.size(), false);
    EXPECT_TRUE(pollUntil(
        [&] {
            bool all = true;
            for (std::size_t i = 0; i < silent.size(); ++i) {
                std::uint8_t byte = 0;
                if (!closed[i]) {
                    const IoOutcome in = receiveSome(silent[i], &byte, 1);
                    EXPECT_NE(in.result, IoResult::Done) << "no reply to a silent connection";
                    // A reset shows up as Failed and an orderly close as Closed; either means the
                    // host let go. WouldBlock leaves the connection open for the next round.
                    closed[i] = in.result == IoResult::Closed || in.result == IoResult::Failed;
                }
                all = all && closed[i];
            }
            return all;
        },
        8000));
    EXPECT_TRUE(host.pending.empty());
    EXPECT_TRUE(test::drain(host).empty());
    expectARealClientJoins();
    for (SocketHandle& s : silent) closeSocket(s);
}

TEST_F(HostileClientTest, ReadsAtMost64KiBPerPoll) {
    auto raw = rawJoin();
    // The host's kernel buffer must hold the whole flood, or the wait below could not see all of
    // it arrive before the first poll.
    test::setReceiveBuffer(host.peer->socket, 1 << 20);
    // 256 frames of the largest length: a chat payload that does not decode.
    Bytes flood;
    const Bytes junk(1024, 'x');
    for (int i = 0; i < 256; ++i) {
        // 1025 is the type byte plus 1024 of payload, so each frame takes 1027 bytes and the flood
        // 262,912. That is 768 more than four reads of 65,536, so emptying it takes a fifth poll.
        const Bytes one = test::rawFrame(1025, 1, junk);
        flood.insert(flood.end(), one.begin(), one.end());
    }
    ASSERT_TRUE(raw->sendAll(flood));
    std::size_t waiting = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    // Waits without polling the host, so that nothing is read before the one poll being measured.
    while (Clock::now() < deadline) {
        waiting = test::bytesWaiting(host.peer->socket);
        if (waiting >= flood.size()) break;
        sleepMilliseconds(1);
    }
    ASSERT_EQ(waiting, flood.size());
    poll();
    const std::size_t left = test::bytesWaiting(host.peer->socket);
    EXPECT_EQ(waiting - left, kMaxReadPerPoll) << "one poll reads 64 KiB and stops";
    EXPECT_TRUE(pollUntil([&] { return test::bytesWaiting(host.peer->socket) == 0; }));
    // Frames are handled in order, so a Ready sent last marks the end of the flood. If PeerReady
    // is the only event, the junk made none and the stream is still in step.
    ASSERT_TRUE(raw->sendAll(frame(MsgType::Ready)));
    ASSERT_TRUE(pollUntil([&] { return !host.events.empty(); }));
    EXPECT_EQ(kindsOf(test::drain(host)), std::vector<K>{K::PeerReady}) << "the flood made no event";
}

TEST_F(HostileClientTest, FloodOfLargestFramesKeepsPollsShort) {
    auto raw = rawJoin();
    Bytes chunk;
    const Bytes junk(1024, 0xFF);
    for (int i = 0; i < 64; ++i) {
        const Bytes one = test::rawFrame(1025, static_cast<std::uint8_t>(i % 2 == 0 ? 1 : 0), junk);
        chunk.insert(chunk.end(), one.begin(), one.end());
    }
    std::size_t sent = 0;
    const auto until = Clock::now() + std::chrono::milliseconds(1500);
    while (Clock::now() < until && sent < (64u << 20)) {
        sent += raw->sendSome(chunk);
        poll();
    }
    // The host must have faced more than four polls' worth of data, or the short polls would prove
    // little.
    EXPECT_GT(sent, 4u * kMaxReadPerPoll) << sent;
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(host.isConnected());
    raw.reset();  // the flooder leaves; its seat is free again
    ASSERT_TRUE(pollUntil([&] { return !host.peer; }));
    expectARealClientJoins();
}

TEST_F(HostileClientTest, PeerThatNeverReadsIsDropped) {
    // A small receive buffer fills soon, which makes the unsent bytes pile up on the host's side.
    auto raw = rawJoin(4096);
    const Bytes payload(1024, 'p');
    bool dropped = false;
    for (int i = 0; i < 20000 && !dropped; ++i) {
        host.sendMessage(7, payload);
        if (host.peer) {
            EXPECT_LE(host.peer->sendBuffer.size(), kMaxUnsentBytes);
        }
        // Polling on one message in sixteen lets the backlog grow between polls, so the limit
        // checked above is tested right after sendMessage too.
        if (i % 16 == 0) poll();
        dropped = !host.peer;
    }
    ASSERT_TRUE(dropped);
    EXPECT_EQ(kindsOf(test::drain(host)), std::vector<K>{K::PeerLeft});
    expectARealClientJoins();
}

TEST_F(HostileClientTest, NonFiniteNumbersMakeNoEvents) {
    auto raw = rawJoin();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    LobbyState colour, tuning, rating;
    // Each record below has a single bad number, so every field has to be refused on its own
    // account.
    colour.car.color[1] = nan;
    tuning.car.tuning.wt = -inf;
    rating.car.rating = inf;
    CarSnapshot time, speed;
    time.time = std::numeric_limits<double>::infinity();
    speed.speedMph = nan;
    Bytes bytes;
    // Ready comes last as a marker: once its event is there, the bad frames before it have been
    // handled.
    for (const Bytes& f : {frame(MsgType::Lobby, encodeLobbyState(colour)), frame(MsgType::Lobby, encodeLobbyState(tuning)),
                           frame(MsgType::Lobby, encodeLobbyState(rating)),
                           frame(MsgType::Snapshot, encodeCarSnapshot(time)),
                           frame(MsgType::Snapshot, encodeCarSnapshot(speed)),
                           frame(MsgType::FinishTime, encodeFinishTime(std::numeric_limits<double>::quiet_NaN())),
                           frame(MsgType::FinishTime, encodeFinishTime(-std::numeric_limits<double>::infinity())),
                           frame(MsgType::Ready)}) {
        bytes.insert(bytes.end(), f.begin(), f.end());
    }
    ASSERT_TRUE(raw->sendAll(bytes));
    ASSERT_TRUE(pollUntil([&] { return !host.events.empty(); }));
    EXPECT_EQ(kindsOf(test::drain(host)), std::vector<K>{K::PeerReady});
    EXPECT_TRUE(host.isConnected());
}

TEST_F(HostileClientTest, EventQueueIsBounded) {
    auto raw = rawJoin();
    Bytes readies;
    for (int i = 0; i < 600; ++i) {
        const Bytes one = frame(MsgType::Ready);
        readies.insert(readies.end(), one.begin(), one.end());
    }
    ASSERT_TRUE(raw->sendAll(readies));
    ASSERT_TRUE(pollUntil([&] { return host.events.size() >= kMaxQueuedEvents; }));
    // Gives the host time to go through the rest of the 600 frames; the full queue must not grow.
    for (int i = 0; i < 20; ++i) poll();
    EXPECT_EQ(host.events.size(), kMaxQueuedEvents);
    // A length counts the type byte, so 0 cannot be a real frame and the host drops the peer.
    ASSERT_TRUE(raw->sendAll(test::rawFrame(0, 0, {})));
    ASSERT_TRUE(pollUntil([&] { return !host.peer; }));
    ASSERT_EQ(host.events.size(), kMaxQueuedEvents + 1) << "a connection event is queued all the same";
    EXPECT_EQ(host.events.back().kind, K::PeerLeft);
    expectARealClientJoins();
}

}  // namespace
}  // namespace tvx::net
