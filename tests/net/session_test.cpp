// Two sessions, or a session and a raw peer of the test's own, on the
// loopback with free ports: the handshake, framing, rejects, time-outs, every
// message kind and the take-over of a game whose host left.

#include "net/net_session.h"

#include <gtest/gtest.h>

#include "net_fixtures.h"

namespace tvx::net {
namespace {

using test::drain;
using test::frame;
using test::helloFrame;
using test::kindsOf;
using test::nextEvents;
using test::pumpUntil;
using test::RawPeer;
using K = NetEventKind;

// Joins two vectors, so that byte streams of several frames and lists of expected kinds can be
// written as sums. The left operand is a copy, which is why stream + stream leaves stream
// unchanged.
template <typename T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Gives each test a host that already listens on a free loopback port. The join helpers drain the
// Connected events they cause, so a test that uses them sees only the events of its own steps.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Short, so that a stalled handshake ends soon; a test that needs another limit overwrites
        // the field, even while the host is running.
        host.handshakeTimeoutMs = 400;
        ASSERT_TRUE(test::hostOnFreePort(host, "Hoster"));
        port = host.port;
    }

    // A real client joined to `host`, both sides' Connected drained.
    void join(NetSession& client, const std::string& name) {
        ASSERT_TRUE(client.connect("127.0.0.1", port, name));
        // The connect above only starts the handshake. Both sessions live in this one thread, so
        // both have to be pumped before either side can finish it.
        ASSERT_TRUE(pumpUntil({&host, &client}, [&] { return client.isConnected() && host.isConnected(); }));
        EXPECT_EQ(kindsOf(drain(client)), std::vector<K>{K::Connected});
        EXPECT_EQ(kindsOf(drain(host)), std::vector<K>{K::Connected});
    }

    // A raw peer whose hello the host accepted; its welcome is read off.
    std::unique_ptr<RawPeer> rawJoin(const std::string& name = "Raw") {
        auto raw = std::make_unique<RawPeer>(port);
        EXPECT_TRUE(raw->connected());
        EXPECT_TRUE(raw->sendAll(helloFrame(name)));
        EXPECT_TRUE(pumpUntil({&host}, [&] { return host.isConnected(); }));
        EXPECT_EQ(kindsOf(drain(host)), std::vector<K>{K::Connected});
        // The welcome is read here and thrown away, so a later read by the test starts behind it.
        host.poll();
        raw->readNow();
        return raw;
    }

    NetSession host;
    std::uint16_t port = 0;
};

TEST_F(SessionTest, HelloAndLobbyStateInOneWrite) {
    LobbyState lobby;
    lobby.name = "Raw";
    lobby.ready = true;
    lobby.location = 2;
    RawPeer raw(port);
    ASSERT_TRUE(raw.connected());
    ASSERT_TRUE(raw.sendAll(helloFrame("Raw") + frame(MsgType::Lobby, encodeLobbyState(lobby))));
    // Stops at the first event, not at two: a lobby frame left over for a later poll would be
    // missing from the drain that follows.
    test::pumpUntil({&host}, [&] { return !host.events.empty(); });
    const auto events = drain(host);
    ASSERT_EQ(kindsOf(events), (std::vector<K>{K::Connected, K::LobbyUpdate})) << "handled in the same poll";
    EXPECT_EQ(events[0].text, "Raw");
    EXPECT_EQ(events[1].text, "Raw");
    EXPECT_EQ(events[1].lobby, lobby);
    EXPECT_EQ(host.peerName, "Raw");

    Bytes welcome;
    // TCP may deliver the welcome some polls later, so the pieces are collected until something
    // has come.
    pumpUntil({&host}, [&] {
        const Bytes got = raw.readNow();
        welcome.insert(welcome.end(), got.begin(), got.end());
        return !welcome.empty();
    });
    const auto frames = test::splitFrames(welcome);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, 0x81);
    const auto w = decodeWelcome(frames[0].payload);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->hostName, "Hoster");
    EXPECT_EQ(w->gameName, "Hoster's Game");
}

TEST_F(SessionTest, EveryMessageKindBetweenTwoSessions) {
    NetSession client;
    // The name is longer than a player name may be: of the 40 letters 31 are kept, both in the
    // client's own playerName and in what the host learns as peerName.
    ASSERT_TRUE(client.connect("127.0.0.1", port, std::string(40, 'c')));
    client.sendReady();  // before the welcome: dropped, not kept for later
    EXPECT_FALSE(client.isConnected());
    ASSERT_TRUE(pumpUntil({&host, &client}, [&] { return client.isConnected(); }));
    const auto joined = drain(client);
    ASSERT_EQ(kindsOf(joined), std::vector<K>{K::Connected});
    EXPECT_EQ(joined[0].text, "Hoster");
    EXPECT_EQ(client.gameName, "Hoster's Game");
    EXPECT_EQ(client.playerName, std::string(31, 'c'));
    EXPECT_EQ(host.peerName, std::string(31, 'c'));
    // Leaves a wrongly queued ready 30 ms to arrive, so that finding Connected alone means
    // something.
    test::pumpFor({&host, &client}, 30);
    EXPECT_EQ(kindsOf(drain(host)), std::vector<K>{K::Connected}) << "the early ready never left";

    LobbyState lobby;
    lobby.name = "Hoster";
    lobby.location = 4;
    lobby.car.decal = "Flames";
    CarSnapshot snap;
    snap.time = 1.25;
    snap.distance = 10.5f;
    snap.gear = 2;
    // One connection carries all six messages, so they must come out in the order of these calls;
    // the expected list below depends on it.
    host.sendLobbyState(lobby);
    host.sendChat({"Hoster", "hi"});
    host.sendSnapshot(snap);
    host.sendReady();
    host.sendFinishTime(11.5);
    host.sendRaceStart();
    const auto got = nextEvents({&host, &client}, client, 6);
    ASSERT_EQ(kindsOf(got), (std::vector<K>{K::LobbyUpdate, K::Chat, K::Snapshot, K::PeerReady, K::FinishTime,
                                            K::RaceStart}));
    for (const NetEvent& e : got) EXPECT_EQ(e.text, "Hoster");
    EXPECT_EQ(got[0].lobby, lobby);
    EXPECT_EQ(got[1].chatSender, "Hoster");
    EXPECT_EQ(got[1].chatText, "hi");
    EXPECT_EQ(got[2].snapshot, snap);
    EXPECT_EQ(got[4].time, 11.5);
    // Sending a lobby state also sets the location the host gives for discovery, here the 4 from
    // the lobby above.
    EXPECT_EQ(host.discoveryLocation, 4);

    client.sendRaceStart();  // a client sends none
    client.sendMessage(3, {});  // and a host ignores one
    // The finish time is a marker. It travels behind the ignored race start on the same stream, so
    // a race start that did raise an event would stand before it in the list.
    client.sendFinishTime(100.0);
    const auto back = nextEvents({&host, &client}, host);
    ASSERT_EQ(kindsOf(back), std::vector<K>{K::FinishTime});
    EXPECT_EQ(back[0].time, 100.0);
}

TEST_F(SessionTest, FramesSplitByteByByteAndCoalesced) {
    auto raw = rawJoin();
    const Bytes stream = frame(MsgType::Chat, encodeChat({"Raw", "one"})) + frame(MsgType::Ready) +
                         frame(MsgType::FinishTime, encodeFinishTime(9.75)) +
                         frame(MsgType::Lobby, encodeLobbyState({}));
    const std::vector<K> want{K::Chat, K::PeerReady, K::FinishTime, K::LobbyUpdate};

    // With one byte for each poll, the host has to keep an unfinished frame from poll to poll,
    // including a length field of which only the first byte has come.
    for (const std::uint8_t byte : stream) {
        ASSERT_TRUE(raw->sendAll(Bytes{byte}));
        host.poll();
    }
    ASSERT_TRUE(pumpUntil({&host}, [&] { return host.events.size() >= 4; }));
    EXPECT_EQ(kindsOf(drain(host)), want) << "byte by byte";

    // The opposite case: eight frames in one write, which the host must cut apart by their lengths
    // alone.
    ASSERT_TRUE(raw->sendAll(stream + stream));
    ASSERT_TRUE(pumpUntil({&host}, [&] { return host.events.size() >= 8; }));
    EXPECT_EQ(kindsOf(drain(host)), want + want) << "coalesced";

    // Two frames and the first half of a third: the half waits for the rest.
    const Bytes third = frame(MsgType::Chat, encodeChat({"Raw", "three"}));
    // Five bytes are the two of the length, the type and two of the payload, so the host already
    // knows the frame's size but lacks its end.
    const Bytes firstHalf(third.begin(), third.begin() + 5);
    ASSERT_TRUE(raw->sendAll(frame(MsgType::Ready) + frame(MsgType::Ready) + firstHalf));
    ASSERT_TRUE(pumpUntil({&host}, [&] { return host.events.size() >= 2; }));
    // Pumps on for 20 ms after the two readies, so that an event made too early from the
    // unfinished chat would show up.
    test::pumpFor({&host}, 20);
    EXPECT_EQ(kindsOf(drain(host)), (std::vector<K>{K::PeerReady, K::PeerReady}));
    ASSERT_TRUE(raw->sendAll(Bytes(third.begin() + 5, third.end())));
    const auto rest = nextEvents({&host}, host);
    ASSERT_EQ(kindsOf(rest), std::vector<K>{K::Chat});
    EXPECT_EQ(rest[0].chatText, "three");
}

// The first session stays attached through all the cases, yet only the well-formed version 1 hello
// is refused with reason 1. A wrong version still gives 2 and a bad first frame 3, so those checks
// take precedence over the host being occupied.
TEST_F(SessionTest, PendingConnectionsAreJudgedByTheirFirstFrame) {
    NetSession first;
    join(first, "First");
    // A valid version 1 hello with one byte too many: the decoder must refuse what is left over,
    // not skip it.
    Bytes badHello = encodeHello({1, "x"});
    badHello.push_back(0);
    const struct {
        const char* what;
        Bytes bytes;
        std::uint8_t reason;
    } cases[] = {
        {"a hello while a peer is attached", helloFrame("Second"), 1},
        {"a hello of version 2", helloFrame("Old", 2), 2},
        {"a first frame of type 0", frame(MsgType::Lobby, encodeLobbyState({})), 3},
        {"a malformed hello", frame(MsgType::Hello, badHello), 3},
        {"a length of 0, at once", test::rawFrame(0, 0x80, {}), 3},
        {"a length of 1026 before the frame is complete", test::rawFrame(1026, 0x80, Bytes(10, 0)), 3},
    };
    // Each case opens its own connection, since the host closes it after the reject. In the last
    // case only 10 payload bytes follow a length of 1026: the host must judge the length by
    // itself, as waiting for the rest would never end in a reply.
    for (const auto& c : cases) {
        RawPeer raw(port);
        ASSERT_TRUE(raw.connected()) << c.what;
        ASSERT_TRUE(raw.sendAll(c.bytes)) << c.what;
        Bytes reply;
        ASSERT_TRUE(pumpUntil({&host, &first}, [&] {
            const Bytes got = raw.readNow();
            reply.insert(reply.end(), got.begin(), got.end());
            return reply.size() >= 4;
        })) << c.what;
        // The whole reject: a little-endian length of 2, which counts the type and the reason but
        // not itself, then type 0x82 and the reason.
        EXPECT_EQ(reply, (Bytes{2, 0, 0x82, c.reason})) << c.what;
        EXPECT_TRUE(pumpUntil({&host}, [&] { return raw.closedByOtherSide(); })) << c.what;
        EXPECT_TRUE(host.pending.empty()) << c.what;
    }
    EXPECT_TRUE(host.isConnected() && first.isConnected()) << "the attached peer is not disturbed";
    EXPECT_TRUE(drain(host).empty());
    EXPECT_TRUE(drain(first).empty());
}

TEST_F(SessionTest, ClientActsOnRejects) {
    NetSession first;
    join(first, "First");
    NetSession second;
    ASSERT_TRUE(second.connect("127.0.0.1", port, "Second"));
    // The second client gets its refusal as an event of its own and falls back to Idle without a
    // peer; the first is pumped along because it is still attached to the host.
    const auto events = nextEvents({&host, &first, &second}, second);
    ASSERT_EQ(kindsOf(events), std::vector<K>{K::Rejected});
    EXPECT_EQ(events[0].reason, 1);
    EXPECT_EQ(second.role, NetRole::Idle);
    EXPECT_FALSE(second.peer);

    // A raw host: the reason byte, an empty reject and type 6.
    const struct {
        Bytes bytes;
        std::uint8_t reason;
    } cases[] = {
        {frame(MsgType::Reject, Bytes{2}), 2},
        {frame(MsgType::Reject, Bytes{3, 9, 9}), 3},
        {frame(MsgType::Reject), 1},
        {test::rawFrame(1, 6, {}), 1},
    };
    test::RawListener listener;
    // Only the first payload byte counts as the reason, so {3, 9, 9} gives 3. With no payload the
    // reason falls back to 1, and a bare type 6 is taken as a reject with reason 1 too.
    for (const auto& c : cases) {
        NetSession client;
        ASSERT_TRUE(client.connect("127.0.0.1", listener.port(), "C"));
        // The connect has to come first: client and listener share this thread, and the accept
        // needs a connection that is already under way.
        RawPeer raw(RawPeer::Adopt{}, listener.accept());
        ASSERT_TRUE(raw.connected());
        ASSERT_TRUE(raw.sendAll(c.bytes));
        const auto got = nextEvents({&client}, client);
        ASSERT_EQ(kindsOf(got), std::vector<K>{K::Rejected});
        EXPECT_EQ(got[0].reason, c.reason);
        EXPECT_EQ(client.role, NetRole::Idle);
    }
}

TEST_F(SessionTest, ClientIgnoresSessionMessagesBeforeItsWelcome) {
    test::RawListener listener;
    NetSession client;
    ASSERT_TRUE(client.connect("127.0.0.1", listener.port(), "C"));
    RawPeer raw(RawPeer::Adopt{}, listener.accept());
    // All four frames go out in one write, so the client meets them in this order. The ready
    // before the welcome and the one after it are identical, and only their place decides which
    // one counts.
    ASSERT_TRUE(raw.sendAll(frame(MsgType::Ready) + frame(MsgType::Chat, encodeChat({"H", "early"})) +
                            frame(MsgType::Welcome, encodeWelcome({"H", "H's Game"})) + frame(MsgType::Ready)));
    const auto got = nextEvents({&client}, client);
    // The first wait may end with Connected alone; the extra 20 ms collect what follows, and both
    // parts are compared as one list.
    test::pumpFor({&client}, 20);
    const auto later = drain(client);
    EXPECT_EQ(kindsOf(got) + kindsOf(later), (std::vector<K>{K::Connected, K::PeerReady}));
    EXPECT_EQ(client.gameName, "H's Game");
    Bytes hello = raw.readNow();
    const auto frames = test::splitFrames(hello);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].type, 0x80);
    EXPECT_EQ(decodeHello(frames[0].payload)->name, "C");
}

// The handshake time is a minute while the connection must stay, however
// slowly the polls come, and then far shorter than it has waited.
TEST_F(SessionTest, SilentConnectionIsDroppedWithoutReply) {
    host.handshakeTimeoutMs = 60000;
    RawPeer raw(port);
    ASSERT_TRUE(raw.connected());
    ASSERT_TRUE(pumpUntil({&host}, [&] { return !host.pending.empty(); }));
    test::pumpFor({&host}, 300);
    EXPECT_EQ(host.pending.size(), 1u) << "within its time";
    // The limit is compared afresh while the connection waits, not fixed when it was accepted. It
    // has been silent for about 300 ms by now, so with a limit of 200 it is already overdue.
    host.handshakeTimeoutMs = 200;
    ASSERT_TRUE(pumpUntil({&host}, [&] { return host.pending.empty(); }));
    EXPECT_TRUE(raw.readNow().empty()) << "no reply";
    EXPECT_TRUE(raw.closedByOtherSide());
    EXPECT_TRUE(drain(host).empty());
}

TEST_F(SessionTest, BadLengthFromThePeerDropsIt) {
    // The valid lengths run from 1, a type without payload, to 1025. An attached peer that breaks
    // this is dropped with PeerLeft, and the host goes on hosting, which the rawJoin of the next
    // round relies on.
    for (const std::uint16_t length : {0, 1026, 65535}) {
        auto raw = rawJoin();
        ASSERT_TRUE(raw->sendAll(test::rawFrame(length, 1, {})));
        const auto got = nextEvents({&host}, host);
        EXPECT_EQ(kindsOf(got), std::vector<K>{K::PeerLeft}) << length;
        EXPECT_EQ(host.role, NetRole::Host);
        EXPECT_TRUE(pumpUntil({&host}, [&] { return raw->closedByOtherSide(); }));
    }
    auto raw = rawJoin();
    // The largest valid frame: one type byte and 1024 of payload make 1025. The ready behind it is
    // only found if the host skips exactly that many bytes.
    ASSERT_TRUE(raw->sendAll(test::rawFrame(1025, 1, Bytes(1024, 'x')) + frame(MsgType::Ready)));
    EXPECT_EQ(kindsOf(nextEvents({&host}, host)), std::vector<K>{K::PeerReady})
        << "length 1025 is a frame; its chat does not decode and is dropped";
}

TEST_F(SessionTest, UnknownTypeIsLoggedAndIgnored) {
    auto raw = rawJoin();
    // The message is logged at debug level, so the capture has to go down to Debug to see it.
    test::LogCapture log(core::LogLevel::Debug);
    // The length tells the host how far to skip a type it does not know, so the ready right behind
    // the three payload bytes must still be read.
    ASSERT_TRUE(raw->sendAll(frame(static_cast<MsgType>(7), Bytes{1, 2, 3}) + frame(MsgType::Ready)));
    EXPECT_EQ(kindsOf(nextEvents({&host}, host)), std::vector<K>{K::PeerReady});
    EXPECT_TRUE(host.isConnected());
    EXPECT_EQ(log.count("[debug] net: ignoring message type 7"), 1);
}

TEST_F(SessionTest, ClientTakesOverTheGameWhenItsHostLeaves) {
    NetSession client;
    join(client, "Bee");
    // On one machine both sessions want the same port, so the client can listen on it only after
    // this close has released it.
    host.close();
    const auto events = nextEvents({&client}, client, 2);
    EXPECT_EQ(kindsOf(events), (std::vector<K>{K::PeerLeft, K::Hosting}));
    EXPECT_EQ(client.role, NetRole::Host);
    EXPECT_EQ(client.port, port);
    // The new game is named after the client's own player name; the old host's game name is not
    // carried over.
    EXPECT_EQ(client.gameName, "Bee's Game");
    EXPECT_EQ(client.playerName, "Bee");
    EXPECT_EQ(host.role, NetRole::Idle);
    EXPECT_EQ(host.playerName, "Hoster") << "close keeps the player name";

    // A newcomer at the old address and port shows that the take-over really listens and does not
    // just change its role.
    NetSession third;
    ASSERT_TRUE(third.connect("127.0.0.1", port, "Cee"));
    ASSERT_TRUE(pumpUntil({&client, &third}, [&] { return third.isConnected(); }));
    EXPECT_EQ(third.gameName, "Bee's Game");
}

TEST_F(SessionTest, JoiningWhereNobodyListens) {
    const std::uint16_t nobody = test::freePort();
    NetSession client;
    client.handshakeTimeoutMs = 300;
    // Systems differ in when they report the refusal: connect may fail at once, without an event,
    // or start and end later in an Error event. Both ways must leave the client Idle.
    if (client.connect("127.0.0.1", nobody, "C")) {
        const auto events = nextEvents({&client}, client);
        EXPECT_EQ(kindsOf(events), std::vector<K>{K::Error});
    } else {
        EXPECT_TRUE(client.events.empty());
    }
    EXPECT_EQ(client.role, NetRole::Idle);
    // A name that does not resolve fails in the call itself.
    EXPECT_FALSE(client.connect("no.such.host.invalid", port, "C"));
}

TEST_F(SessionTest, HostingOnATakenPortFails) {
    test::LogCapture log(core::LogLevel::Info);
    // The system's code for a port in use, as a socket of the test's own meets it.
    SocketHandle probe = openSocket(SocketType::Stream);
    enableReuseAddress(probe);
    // Either step may be the one that meets the taken port, depending on the system, so the two
    // are judged together.
    ASSERT_FALSE(bindAny(probe, port) && listenOn(probe, 4));
    // Read before closeSocket, since a further system call may overwrite the last error.
    const int inUse = lastSocketError();
    closeSocket(probe);
    NetSession other;
    EXPECT_FALSE(other.host("Other", port));
    EXPECT_EQ(other.role, NetRole::Idle);
    EXPECT_EQ(log.count(fmt::format("[warn] net: cannot listen on TCP {}: error {}", port, inUse)), 1);
}

TEST_F(SessionTest, OversizedPayloadIsRefusedAndTheConnectionStays) {
    NetSession client;
    join(client, "C");
    test::LogCapture log(core::LogLevel::Info);
    client.sendMessage(1, Bytes(1025, 'x'));
    // With its type byte this payload would need a length of 65536, which a 16-bit field wraps to
    // 0, a length that makes the receiver drop the connection. The size must therefore be checked
    // before the length is written.
    client.sendMessage(1, Bytes(65535, 'x'));
    // Sent last as a marker: if it arrives alone, neither refused message put bytes on the stream.
    client.sendReady();
    EXPECT_EQ(kindsOf(nextEvents({&host, &client}, host)), std::vector<K>{K::PeerReady});
    EXPECT_TRUE(host.isConnected());
    EXPECT_EQ(log.count("[warn] net: not sending message type 1: 1025 bytes is over the 1024-byte limit"), 1);
}

}  // namespace
}  // namespace tvx::net
