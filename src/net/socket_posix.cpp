#include "net/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <ctime>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tvx::net {
namespace {

bool isWouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

bool setIntOption(SocketHandle socket, int level, int name, int value) {
    return setsockopt(socket, level, name, &value, sizeof value) == 0;
}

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

SocketHandle openSocket(SocketType type) {
    const int kind = type == SocketType::Stream ? SOCK_STREAM : SOCK_DGRAM;
    return ::socket(AF_INET, kind | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

void closeSocket(SocketHandle& socket) {
    if (socket == kNoSocket) return;
    ::close(socket);
    socket = kNoSocket;
}

int lastSocketError() { return errno; }

Endpoint ipv4Address(std::uint32_t hostOrderAddress, std::uint16_t port) { return {hostOrderAddress, port}; }

bool resolveAddress(const std::string& text, std::uint16_t port, Endpoint& out) {
    out = ipv4Address(0, port);
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) == 1) {
        out.address = ntohl(parsed.s_addr);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    out.address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

std::string addressText(const Endpoint& address) {
    const sockaddr_in system = systemAddress(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &system.sin_addr, text, sizeof text);
    return text;
}

bool enableReuseAddress(SocketHandle socket) { return setIntOption(socket, SOL_SOCKET, SO_REUSEADDR, 1); }
bool enableBroadcast(SocketHandle socket) { return setIntOption(socket, SOL_SOCKET, SO_BROADCAST, 1); }

void setStreamOptions(SocketHandle socket) {
    setIntOption(socket, IPPROTO_TCP, TCP_NODELAY, 1);
    setIntOption(socket, SOL_SOCKET, SO_KEEPALIVE, 1);
    setIntOption(socket, IPPROTO_TCP, TCP_KEEPIDLE, 5);
    setIntOption(socket, IPPROTO_TCP, TCP_KEEPINTVL, 2);
    setIntOption(socket, IPPROTO_TCP, TCP_KEEPCNT, 5);
}

bool bindAny(SocketHandle socket, std::uint16_t port) { return bindTo(socket, ipv4Address(kAnyAddress, port)); }

bool bindTo(SocketHandle socket, const Endpoint& local) {
    const sockaddr_in address = systemAddress(local);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool listenOn(SocketHandle socket, int backlog) { return ::listen(socket, backlog) == 0; }

std::uint16_t localPort(SocketHandle socket) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    return ntohs(address.sin_port);
}

SocketHandle acceptConnection(SocketHandle listener) {
    for (;;) {
        const int socket = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket >= 0 || errno != EINTR) return socket >= 0 ? socket : kNoSocket;
    }
}

bool startConnect(SocketHandle socket, const Endpoint& to) {
    const sockaddr_in address = systemAddress(to);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    return errno == EINPROGRESS || errno == EINTR;
}

ConnectState connectState(SocketHandle socket) {
    pollfd entry{socket, POLLOUT, 0};
    const int ready = ::poll(&entry, 1, 0);
    if (ready == 0 || (ready < 0 && errno == EINTR)) return ConnectState::Pending;
    if (ready < 0) return ConnectState::Failed;
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return ConnectState::Failed;
    return ConnectState::Connected;
}

IoOutcome receiveSome(SocketHandle socket, std::uint8_t* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t got = ::recv(socket, buffer, capacity, 0);
        if (got > 0) return {IoResult::Done, static_cast<std::size_t>(got)};
        if (got == 0) return {IoResult::Closed, 0};
        if (errno == EINTR) continue;
        return {isWouldBlock(errno) ? IoResult::WouldBlock : IoResult::Failed, 0};
    }
}

IoOutcome sendSome(SocketHandle socket, const std::uint8_t* data, std::size_t size) {
    for (;;) {
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent > 0) return {IoResult::Done, static_cast<std::size_t>(sent)};
        if (sent == 0) return {IoResult::Failed, 0};
        if (errno == EINTR) continue;
        return {isWouldBlock(errno) ? IoResult::WouldBlock : IoResult::Failed, 0};
    }
}

DatagramIn receiveDatagram(SocketHandle socket, std::uint8_t* buffer, std::size_t capacity) {
    DatagramIn in;
    for (;;) {
        sockaddr_in sender{};
        socklen_t senderSize = sizeof sender;
        const ssize_t got =
            ::recvfrom(socket, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (got >= 0) {
            in.sender = endpointOf(sender);
            in.result = IoResult::Done;
            in.size = static_cast<std::size_t>(got);
            in.truncated = in.size > capacity;
            return in;
        }
        if (errno == EINTR) continue;
        in.result = isWouldBlock(errno) ? IoResult::WouldBlock : IoResult::Failed;
        return in;
    }
}

bool sendDatagram(SocketHandle socket, const Endpoint& to, const std::uint8_t* data, std::size_t size) {
    const sockaddr_in address = systemAddress(to);
    for (;;) {
        const ssize_t sent =
            ::sendto(socket, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (sent >= 0) return static_cast<std::size_t>(sent) == size;
        if (errno != EINTR) return false;
    }
}

std::vector<std::uint32_t> adapterBroadcastAddresses() {
    std::vector<std::uint32_t> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    constexpr unsigned kUp = IFF_UP | IFF_RUNNING;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_netmask == nullptr) continue;
        if (entry->ifa_addr->sa_family != AF_INET) continue;
        if ((entry->ifa_flags & kUp) != kUp || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const std::uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        const std::uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        if (mask == 0xFFFFFFFFu) continue;
        out.push_back(address | ~mask);
    }
    freeifaddrs(list);
    return out;
}

void sleepMilliseconds(int milliseconds) {
    if (milliseconds <= 0) return;
    timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace tvx::net
