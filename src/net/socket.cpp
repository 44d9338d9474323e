// The socket code that POSIX and Windows sockets share: addresses and names,
// binding, connecting, and the reads and sends with their retries. Built over
// the platform's socket headers (TVX_SOCKET_SYSTEM, socket_system_posix.h or
// socket_system_win.h); what differs beyond that is in socket_posix.cpp and
// socket_win.cpp.
#include "net/socket.h"

#include TVX_SOCKET_SYSTEM

namespace tvx::net {

using namespace detail;

namespace {

sockaddr_in systemAddress(const Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    address.sin_addr.s_addr = htonl(endpoint.address);
    return address;
}

Endpoint endpointOf(const sockaddr_in& address) {
    return {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

}  // namespace

Endpoint ipv4Address(std::uint32_t hostOrderAddress, std::uint16_t port) { return {hostOrderAddress, port}; }

// Tries the text as a dotted address first, which needs no lookup, and then as a name. On failure
// `out` still holds address 0 and the given port.
bool resolveAddress(const std::string& text, std::uint16_t port, Endpoint& out) {
    // Comes first because Windows refuses name lookups until its socket library has been started.
    startSockets();
    out = ipv4Address(0, port);
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) == 1) {
        out.address = ntohl(parsed.s_addr);
        return true;
    }
    addrinfo hints{};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid. The first
    // address found is used.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    out.address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

// Gives the address alone; the port is left out.
std::string addressText(const Endpoint& address) {
    const sockaddr_in system = systemAddress(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &system.sin_addr, text, sizeof text);
    return text;
}

// Without this option the system refuses to send to a broadcast address.
bool enableBroadcast(SocketHandle socket) { return setIntOption(socket, SOL_SOCKET, SO_BROADCAST, 1); }

bool bindAny(SocketHandle socket, std::uint16_t port) { return bindTo(socket, ipv4Address(kAnyAddress, port)); }

bool bindTo(SocketHandle socket, const Endpoint& local) {
    const sockaddr_in address = systemAddress(local);
    return ::bind(systemSocket(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool listenOn(SocketHandle socket, int backlog) { return ::listen(systemSocket(socket), backlog) == 0; }

// After a bind to port 0 this tells which port the system picked; 0 means the query failed or the
// socket has no port yet.
std::uint16_t localPort(SocketHandle socket) {
    sockaddr_in address{};
    AddressLength size = sizeof address;
    if (getsockname(systemSocket(socket), reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    return ntohs(address.sin_port);
}

// True means connected or still connecting, so the caller must wait for the outcome before relying
// on the connection.
bool startConnect(SocketHandle socket, const Endpoint& to) {
    const sockaddr_in address = systemAddress(to);
    if (::connect(systemSocket(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    return isConnectUnderWay(lastSocketError());
}

// The capacity must be above 0: a read of no bytes also returns 0 and would be taken for the peer
// closing.
IoOutcome receiveSome(SocketHandle socket, std::uint8_t* buffer, std::size_t capacity) {
    for (;;) {
        const auto got = ::recv(systemSocket(socket), reinterpret_cast<char*>(buffer), ioLength(capacity), 0);
        if (got > 0) return {IoResult::Done, static_cast<std::size_t>(got)};
        if (got == 0) return {IoResult::Closed, 0};
        // Read straight after the failed call, before another system call can overwrite it.
        const int error = lastSocketError();
        if (isInterrupted(error)) continue;
        return {isWouldBlock(error) ? IoResult::WouldBlock : IoResult::Failed, 0};
    }
}

// May send only part of the data; the caller keeps whatever lies beyond the returned count and
// offers it again later.
IoOutcome sendSome(SocketHandle socket, const std::uint8_t* data, std::size_t size) {
    for (;;) {
        const auto sent = ::send(systemSocket(socket), reinterpret_cast<const char*>(data), ioLength(size), kSendFlags);
        if (sent > 0) return {IoResult::Done, static_cast<std::size_t>(sent)};
        if (sent == 0) return {IoResult::Failed, 0};
        const int error = lastSocketError();
        if (isInterrupted(error)) continue;
        return {isWouldBlock(error) ? IoResult::WouldBlock : IoResult::Failed, 0};
    }
}

DatagramIn receiveDatagram(SocketHandle socket, std::uint8_t* buffer, std::size_t capacity) {
    DatagramIn in;
    for (;;) {
        sockaddr_in sender{};
        // The call overwrites this size, so each retry starts with a fresh one.
        AddressLength senderSize = sizeof sender;
        const auto got = ::recvfrom(systemSocket(socket), reinterpret_cast<char*>(buffer), ioLength(capacity),
                                    kDatagramReadFlags, reinterpret_cast<sockaddr*>(&sender), &senderSize);
        const int error = got < 0 ? lastSocketError() : 0;
        // Zero bytes is a valid empty datagram here, unlike on a stream, where it means closed.
        if (got >= 0 || isDatagramCut(error)) {
            in.result = IoResult::Done;
            in.sender = endpointOf(sender);
            // A datagram cut short can show up as an error without a length, so one more than the
            // capacity stands for it: 513 for a 512-byte buffer. The size can therefore exceed
            // what the buffer holds, and callers must check `truncated` before reading that many
            // bytes.
            in.size = got >= 0 ? static_cast<std::size_t>(got) : capacity + 1;
            in.truncated = in.size > capacity;
            return in;
        }
        if (isInterrupted(error)) continue;
        in.result = isWouldBlock(error) ? IoResult::WouldBlock : IoResult::Failed;
        return in;
    }
}

bool sendDatagram(SocketHandle socket, const Endpoint& to, const std::uint8_t* data, std::size_t size) {
    // A datagram goes out whole or not at all, so a size that ioLength would change is refused
    // before anything is sent.
    if (static_cast<std::size_t>(ioLength(size)) != size) return false;  // more than one call can send
    const sockaddr_in address = systemAddress(to);
    for (;;) {
        const auto sent = ::sendto(systemSocket(socket), reinterpret_cast<const char*>(data), ioLength(size),
                                   kSendFlags, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (sent >= 0) return static_cast<std::size_t>(sent) == size;
        // Only an interrupted call is repeated. A full send buffer on a non-blocking socket counts
        // as failure, and the datagram is not kept for later.
        if (!isInterrupted(lastSocketError())) return false;
    }
}

}  // namespace tvx::net
