/*
 * Sends one discovery query by UDP and gathers the answers into hosts. sendQuery starts a fresh
 * list, collectReplies adds what has arrived, and addHost keeps repeats out. A caller can run the
 * first two itself from its own loop or let search block until the time-out.
 */
#include "net/lan_discovery.h"

#include <algorithm>
#include <chrono>

#include "net/wire.h"

namespace tvx::net {
namespace {

constexpr std::size_t kReplyBufferBytes = 512;
constexpr int kCollectSleepMs = 5;

}  // namespace

LanDiscovery::LanDiscovery() {
    socket = openSocket(SocketType::Datagram);
    if (socket == kNoSocket) return;
    // Port 0 lets the system choose a free port; the replies come back to it.
    if (!enableBroadcast(socket) || !bindAny(socket, 0)) closeSocket(socket);
}

LanDiscovery::~LanDiscovery() { closeSocket(socket); }

bool LanDiscovery::sendQuery(const std::string& address, std::uint16_t port) {
    hosts.clear();
    if (socket == kNoSocket) return false;
    Endpoint target;
    if (!resolveAddress(address, port, target)) return false;
    const Bytes query = encodeDiscoveryQuery();
    auto sendTo = [&](const Endpoint& to) { return sendDatagram(socket, to, query.data(), query.size()); };
    bool sent = sendTo(target);
    if (target.address == kBroadcastAddress) {
        for (const std::uint32_t broadcast : adapterBroadcastAddresses()) {
            // The call stands left of || so that it runs even when an earlier send succeeded.
            sent = sendTo(ipv4Address(broadcast, port)) || sent;
        }
        sent = sendTo(ipv4Address(kLoopbackAddress, port)) || sent;
    }
    return sent;
}

void LanDiscovery::collectReplies() {
    if (socket == kNoSocket) return;
    std::uint8_t buffer[kReplyBufferBytes];
    for (std::size_t n = 0; n < kMaxRepliesPerCollect; ++n) {
        const DatagramIn in = receiveDatagram(socket, buffer, sizeof buffer);
        if (in.result != IoResult::Done) return;
        if (in.truncated) continue;
        const auto reply = decodeDiscoveryReply(ByteView(buffer, in.size));
        // Skips hosts of another protocol version and full games, such as 2 players of 2.
        if (!reply || reply->version != kProtocolVersion || reply->players >= reply->capacity) continue;
        addHost({reply->gameName, addressText(in.sender), static_cast<std::uint16_t>(reply->port), reply->players,
                 reply->capacity, reply->location});
    }
}

void LanDiscovery::addHost(LanHost host) {
    const bool duplicate = std::any_of(hosts.begin(), hosts.end(), [&](const LanHost& known) {
        // A broadcast query can reach one host by several routes and be answered from different
        // addresses, so the same game name on the same port also counts as known. The first reply
        // stays.
        return known.port == host.port && (known.address == host.address || known.gameName == host.gameName);
    });
    if (!duplicate && hosts.size() < kMaxLanHosts) hosts.push_back(std::move(host));
}

std::vector<LanHost> LanDiscovery::search(const std::string& address, std::uint16_t port,
                                                 std::int64_t timeoutMs) {
    if (!sendQuery(address, port)) return hosts;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        collectReplies();
        sleepMilliseconds(kCollectSleepMs);
    }
    // Picks up replies that came during the last sleep.
    collectReplies();
    return hosts;
}

}  // namespace tvx::net
