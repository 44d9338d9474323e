#pragma once
// Finds the games a player can join: sends the discovery query over UDP to
// one address (for the limited broadcast address also to every local
// network's directed broadcast and to this machine) and collects the replies
// of the hosts that have room. No thread: search waits on its caller's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/socket.h"

namespace tvx::net {

struct LanHost {
    std::string gameName;
    std::string address;  // dotted IPv4 text of the reply's sender
    std::uint16_t port = 0;
    std::int32_t players = 0;
    std::int32_t capacity = 0;
    std::int32_t location = 0;
};

inline constexpr std::size_t kMaxLanHosts = 32;
inline constexpr std::size_t kMaxRepliesPerCollect = 64;

class LanDiscovery {
public:
    LanDiscovery();
    ~LanDiscovery();
    LanDiscovery(const LanDiscovery&) = delete;
    LanDiscovery& operator=(const LanDiscovery&) = delete;

    // Empties hosts and sends the query; true when at least one datagram went
    // out whole.
    bool sendQuery(const std::string& address, std::uint16_t port);
    // Reads the waiting replies (at most 64) into hosts (at most 32).
    void collectReplies();
    // Query, then collect until the time-out has passed.
    std::vector<LanHost> search(const std::string& address, std::uint16_t port, std::int64_t timeoutMs);

    SocketHandle socket = kNoSocket;
    std::vector<LanHost> hosts;

private:
    void addHost(LanHost host);
};

}  // namespace tvx::net
