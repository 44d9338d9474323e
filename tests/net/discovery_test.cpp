// LAN discovery on the loopback: a host on this machine is found, a typed
// address gets exactly one query, crafted replies show which are listed, and
// a host answers only while it has room, within its reply limits.

#include "net/lan_discovery.h"

#include <gtest/gtest.h>

#include "net/net_session.h"
#include "net/wire.h"
#include "net_fixtures.h"

namespace tvx::net {
namespace {

using test::pumpUntil;

// A UDP socket of the test's own bound to one loopback address.
class UdpEnd {
public:
    // Failure is not reported here but left in bound, which the tests assert. The short-circuit
    // keeps bindTo from being called without a socket. With port 0 the system picks one, so the
    // real number is read back into the member, which the parameter of the same name hides.
    UdpEnd(const std::string& address, std::uint16_t port) {
        fd = openSocket(SocketType::Datagram);
        Endpoint at;
        resolveAddress(address, port, at);
        bound = fd != kNoSocket && bindTo(fd, at);
        this->port = localPort(fd);
    }
    // The object owns fd and must not be copied, or two objects would close the same handle.
    ~UdpEnd() { closeSocket(fd); }

    // Every datagram waiting now, with the sender of the last.
    std::vector<Bytes> receiveAll(Endpoint* lastSender = nullptr) {
        std::vector<Bytes> out;
        std::uint8_t buffer[2048];
        for (;;) {
            const DatagramIn in = receiveDatagram(fd, buffer, sizeof buffer);
            // Anything but a received datagram ends the loop, so an empty queue gives an empty
            // list and leaves lastSender untouched.
            if (in.result != IoResult::Done) return out;
            out.emplace_back(buffer, buffer + in.size);
            if (lastSender != nullptr) *lastSender = in.sender;
        }
    }
    bool sendTo(const Endpoint& to, const Bytes& bytes) { return sendDatagram(fd, to, bytes.data(), bytes.size()); }

    SocketHandle fd = kNoSocket;
    bool bound = false;
    std::uint16_t port = 0;
};

// Whether datagrams travel between loopback addresses other than 127.0.0.1
// with their own sender addresses (not so under every system's sockets).
bool loopbackAliasesWork() {
    // Sends one byte between two alias addresses and checks the sender seen on arrival. A failed
    // bind or send counts as no support.
    UdpEnd from("127.0.0.3", 0), to("127.0.0.2", 0);
    Endpoint toAt;
    resolveAddress("127.0.0.2", to.port, toAt);
    if (!from.bound || !to.bound || !from.sendTo(toAt, Bytes{1})) return false;
    Endpoint sender;
    // Waits about a second at most, 200 rounds of 5 ms.
    for (int i = 0; i < 200; ++i) {
        if (to.receiveAll(&sender).size() == 1) return addressText(sender) == "127.0.0.3";
        sleepMilliseconds(5);
    }
    return false;
}

// This has to be a macro used in the test body itself: GTEST_SKIP returns from the function it
// stands in, so inside a helper it would leave only the helper.
#define REQUIRE_LOOPBACK_ALIASES() \
    if (!loopbackAliasesWork()) GTEST_SKIP() << "this system's sockets keep to 127.0.0.1"

// Describes a game that belongs in the list, with one of two places taken. Tests then spoil one
// property at a time. It holds no address, because the searcher takes that from the datagram's
// sender.
DiscoveryReply replyFor(const std::string& name, int port) {
    DiscoveryReply r;
    r.port = port;
    r.players = 1;
    r.capacity = 2;
    r.location = 3;
    r.gameName = name;
    return r;
}

TEST(LanDiscoveryTest, FindsAHostOnThisMachine) {
    NetSession host;
    ASSERT_TRUE(test::hostOnFreePort(host, "Hoster"));
    LobbyState lobby;
    lobby.location = 4;
    host.sendLobbyState(lobby);  // no peer: only the location it reports changes

    LanDiscovery discovery;
    ASSERT_NE(discovery.socket, kNoSocket);
    ASSERT_TRUE(discovery.sendQuery("127.0.0.1", host.port));
    // The host answers only while it is polled and the list fills only in collectReplies, so both
    // must run in the waiting loop.
    ASSERT_TRUE(pumpUntil({&host}, [&] { return !discovery.hosts.empty(); }, 3000,
                          [&] { discovery.collectReplies(); }));
    ASSERT_EQ(discovery.hosts.size(), 1u);
    const LanHost& found = discovery.hosts[0];
    EXPECT_EQ(found.address, "127.0.0.1");
    EXPECT_EQ(found.port, host.port);
    EXPECT_EQ(found.gameName, "Hoster's Game");
    EXPECT_EQ(found.players, 1);
    EXPECT_EQ(found.capacity, 2);
    EXPECT_EQ(found.location, 4);
}

TEST(LanDiscoveryTest, TypedAddressGetsExactlyOneQuery) {
    REQUIRE_LOOPBACK_ALIASES();
    const std::uint16_t port = test::freePort();
    UdpEnd target("127.0.0.9", port);
    // Same port on another loopback address, to catch a query that strays from the typed one.
    UdpEnd elsewhere("127.0.0.1", port);
    ASSERT_TRUE(target.bound && elsewhere.bound);
    LanDiscovery discovery;
    // The target never replies, so the search runs its 30 ms and returns an empty list.
    EXPECT_TRUE(discovery.search("127.0.0.9", port, 30).empty());
    const auto got = target.receiveAll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], encodeDiscoveryQuery());
    EXPECT_TRUE(elsewhere.receiveAll().empty());

    // The ending .invalid is reserved and never resolves, so the query fails before anything is
    // sent.
    EXPECT_FALSE(discovery.sendQuery("no.such.host.invalid", port));
    EXPECT_TRUE(discovery.search("no.such.host.invalid", port, 5000).empty()) << "returns at once";
}

TEST(LanDiscoveryTest, CraftedRepliesAndTheListingRules) {
    REQUIRE_LOOPBACK_ALIASES();
    const std::uint16_t port = test::freePort();
    UdpEnd two("127.0.0.2", port);
    // This end was never queried and sits on a port of its own. Its good reply is listed all the
    // same, under the port written in the reply and not the one it was sent from.
    UdpEnd three("127.0.0.3", 0);
    ASSERT_TRUE(two.bound && three.bound);
    LanDiscovery discovery;
    ASSERT_TRUE(discovery.sendQuery("127.0.0.2", port));
    Endpoint searcher;
    // The query reveals the address and port the searcher listens on, which the crafted replies
    // need as their target.
    ASSERT_EQ(two.receiveAll(&searcher).size(), 1u);

    DiscoveryReply v2 = replyFor("Gamma", 5000);
    v2.version = 2;
    DiscoveryReply full = replyFor("Delta", 5000);
    // As many players as places, so there is no room to join.
    full.players = 2;
    Bytes trailing = encodeDiscoveryReply(replyFor("Epsilon", 5000));
    trailing.push_back(0);
    Bytes oversized = encodeDiscoveryReply(replyFor("Zeta", 5000));
    oversized.resize(600, 'z');
    // The order matters, since of two replies that clash the earlier one stays. "Alpha two" loses
    // to the first entry by address and port, and the third reply loses to it by name and port.
    // The next five are refused for their content. Ten datagrams therefore leave three games.
    const struct {
        UdpEnd* from;
        Bytes bytes;
    } sent[] = {
        {&two, encodeDiscoveryReply(replyFor("Alpha", 5000))},
        {&two, encodeDiscoveryReply(replyFor("Alpha two", 5000))},  // same address and port
        {&three, encodeDiscoveryReply(replyFor("Alpha", 5000))},    // same name and port
        {&three, encodeDiscoveryReply(v2)},
        {&three, encodeDiscoveryReply(full)},
        {&three, trailing},
        {&three, oversized},
        {&three, encodeDiscoveryQuery()},
        {&three, encodeDiscoveryReply(replyFor("Beta", 5000))},
        {&two, encodeDiscoveryReply(replyFor("Alpha", 5001))},  // another port
    };
    for (const auto& s : sent) ASSERT_TRUE(s.from->sendTo(searcher, s.bytes));
    // One call without a wait, which relies on loopback datagrams being queued as soon as they are
    // sent.
    discovery.collectReplies();
    ASSERT_EQ(discovery.hosts.size(), 3u);
    EXPECT_EQ(discovery.hosts[0].gameName, "Alpha");
    EXPECT_EQ(discovery.hosts[0].address, "127.0.0.2");
    EXPECT_EQ(discovery.hosts[0].location, 3);
    EXPECT_EQ(discovery.hosts[1].gameName, "Beta");
    EXPECT_EQ(discovery.hosts[1].address, "127.0.0.3");
    // Same name and same address as the first entry, but port 5001 makes it a game of its own.
    EXPECT_EQ(discovery.hosts[2].gameName, "Alpha");
    EXPECT_EQ(discovery.hosts[2].port, 5001);

    ASSERT_TRUE(discovery.sendQuery("127.0.0.2", port));
    EXPECT_TRUE(discovery.hosts.empty()) << "a new query starts a new list";
}

TEST(LanDiscoveryTest, CollectingIsBounded) {
    REQUIRE_LOOPBACK_ALIASES();
    const std::uint16_t port = test::freePort();
    UdpEnd two("127.0.0.2", port);
    LanDiscovery discovery;
    ASSERT_TRUE(discovery.sendQuery("127.0.0.2", port));
    Endpoint searcher;
    ASSERT_EQ(two.receiveAll(&searcher).size(), 1u);
    // 64 replies that are refused, then 40 good ones.
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(two.sendTo(searcher, encodeDiscoveryQuery()));
    // Ports 6000 to 6039 differ, so the rules against duplicates drop none of them and only the
    // cap on the list can.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(two.sendTo(searcher, encodeDiscoveryReply(replyFor("G", 6000 + i))));
    discovery.collectReplies();
    // Refused datagrams use up the allowance too: the first 64 of 104 are all refused, which
    // leaves the 40 good ones for the next call.
    EXPECT_TRUE(discovery.hosts.empty()) << "one collection reads 64 datagrams";
    discovery.collectReplies();
    EXPECT_EQ(discovery.hosts.size(), kMaxLanHosts) << "at most 32 games are listed";
}

// The client takes the only free place, so the host ignores queries until that client has left.
TEST(LanDiscoveryTest, HostWithAPeerStaysSilent) {
    NetSession host;
    ASSERT_TRUE(test::hostOnFreePort(host, "Hoster"));
    NetSession client;
    ASSERT_TRUE(client.connect("127.0.0.1", host.port, "C"));
    ASSERT_TRUE(pumpUntil({&host, &client}, [&] { return client.isConnected(); }));

    LanDiscovery discovery;
    ASSERT_TRUE(discovery.sendQuery("127.0.0.1", host.port));
    // Gives the host many polls in which it could have answered, so that an empty list proves
    // silence and not just a lack of time.
    test::pumpFor({&host, &client}, 100);
    discovery.collectReplies();
    EXPECT_TRUE(discovery.hosts.empty());

    client.close();
    // The host notices the departure only while polled. Asking before the peer is gone would have
    // the query ignored, and it is sent just once.
    ASSERT_TRUE(pumpUntil({&host}, [&] { return !host.peer; }));
    ASSERT_TRUE(discovery.sendQuery("127.0.0.1", host.port));
    EXPECT_TRUE(pumpUntil({&host}, [&] { return !discovery.hosts.empty(); }, 3000,
                          [&] { discovery.collectReplies(); }))
        << "room again: found again";
}

TEST(LanDiscoveryTest, HostAnswersWithinItsLimits) {
    REQUIRE_LOOPBACK_ALIASES();
    NetSession host;
    ASSERT_TRUE(test::hostOnFreePort(host, "Hoster"));
    const Endpoint hostAt = ipv4Address(kLoopbackAddress, host.port);
    const Bytes query = encodeDiscoveryQuery();

    // One source: 20 queries, 8 replies in the second.
    UdpEnd one("127.0.0.5", 0);
    // All 20 come from one address, so the limit per source applies before the overall one.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(one.sendTo(hostAt, query));
    // Short enough to stay within the second for which the replies are counted.
    test::pumpFor({&host}, 50);
    const auto replies = one.receiveAll();
    ASSERT_EQ(replies.size(), 8u);
    EXPECT_TRUE(decodeDiscoveryReply(replies[0]));

    // Oversized and malformed datagrams get nothing.
    UdpEnd other("127.0.0.6", 0);
    // A correct query padded with zeros to 100 bytes, so only its length can be the reason for
    // refusal. It comes from a fresh address, because the first source has used up its replies.
    Bytes longQuery = query;
    longQuery.resize(100, 0);
    ASSERT_TRUE(other.sendTo(hostAt, longQuery));
    // The same query with its last byte missing.
    ASSERT_TRUE(other.sendTo(hostAt, Bytes(query.begin(), query.end() - 1)));
    test::pumpFor({&host}, 20);
    EXPECT_TRUE(other.receiveAll().empty());

    // 70 sources: 32 queries read per poll, 64 replies in the second in all
    // (8 went out above).
    std::vector<std::unique_ptr<UdpEnd>> sources;
    for (int i = 0; i < 70; ++i) {
        sources.push_back(std::make_unique<UdpEnd>("127.0.1." + std::to_string(i + 1), 0));
        ASSERT_TRUE(sources.back()->sendTo(hostAt, query));
    }
    // Exactly one poll, so that the cap on queries read per poll shows by itself.
    host.poll();
    // Receiving empties the sockets, so each call counts only the replies that arrived since the
    // one before.
    auto answered = [&] {
        std::size_t n = 0;
        for (auto& s : sources) n += s->receiveAll().size();
        return n;
    };
    EXPECT_EQ(answered(), kMaxDiscoveryQueriesPerPoll);
    test::pumpFor({&host}, 50);
    // Of the 64 replies allowed, 8 went to the first source and 32 out in the single poll, which
    // leaves 24. The other 14 of the 38 queries still waiting get no answer. This holds only while
    // the whole test stays within the same second.
    EXPECT_EQ(answered(), 64u - 8 - kMaxDiscoveryQueriesPerPoll);
}

}  // namespace
}  // namespace tvx::net
