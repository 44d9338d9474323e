#pragma once
// One TCP connection of the network session: its socket and the bytes on
// their way in (not yet split into frames) and out (framed, not yet sent).

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "net/socket.h"
#include "net/wire_bytes.h"

namespace tvx::net {

// Reads stop after this many bytes per connection and poll, so that a peer
// that floods cannot hold a poll for long.
inline constexpr std::size_t kMaxReadPerPoll = 64 * 1024;
inline constexpr std::size_t kReadChunkBytes = 4096;

class NetConnection {
public:
    explicit NetConnection(SocketHandle socket);
    ~NetConnection();
    NetConnection(const NetConnection&) = delete;
    NetConnection& operator=(const NetConnection&) = delete;

    // Appends one frame to sendBuffer; sends nothing. False (nothing queued)
    // for a payload over 1024 bytes.
    bool queueMessage(std::uint8_t type, ByteView payload);
    // Reads what the socket holds, up to kMaxReadPerPoll; false once the other
    // side closed or the read failed.
    bool receive();
    // Sends as much of sendBuffer as the socket takes (nothing while
    // connecting); false on a send error.
    bool flush();

    SocketHandle socket = kNoSocket;
    bool connecting = false;
    Bytes recvBuffer;
    Bytes sendBuffer;
    std::chrono::steady_clock::time_point openedAt = std::chrono::steady_clock::now();
};

}  // namespace tvx::net
