/*
 * Implements the socket calls that differ between systems directly on POSIX descriptors: a
 * SocketHandle is the descriptor itself and errno carries the error. New and accepted sockets get
 * their flags from the call that creates them, and connectState answers for a connect that was
 * started earlier. Nothing is kept between calls.
 */
#include "net/socket.h"

#include <cerrno>
#include <ctime>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include "net/socket_system_posix.h"

namespace tvx::net {

using namespace detail;

SocketHandle openSocket(SocketType type) {
    const int kind = type == SocketType::Stream ? SOCK_STREAM : SOCK_DGRAM;
    // Both flags are set as the descriptor is made, so a child process started meanwhile cannot
    // inherit it. A failure gives -1, which is kNoSocket.
    return ::socket(AF_INET, kind | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

void closeSocket(SocketHandle& socket) {
    if (socket == kNoSocket) return;
    ::close(socket);
    socket = kNoSocket;
}

int lastSocketError() { return errno; }

bool enableReuseAddress(SocketHandle socket) { return setIntOption(socket, SOL_SOCKET, SO_REUSEADDR, 1); }

void setStreamOptions(SocketHandle socket) {
    setIntOption(socket, IPPROTO_TCP, TCP_NODELAY, 1);
    setIntOption(socket, SOL_SOCKET, SO_KEEPALIVE, 1);
    setIntOption(socket, IPPROTO_TCP, TCP_KEEPIDLE, 5);
    setIntOption(socket, IPPROTO_TCP, TCP_KEEPINTVL, 2);
    setIntOption(socket, IPPROTO_TCP, TCP_KEEPCNT, 5);
}

SocketHandle acceptConnection(SocketHandle listener) {
    for (;;) {
        const int socket = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // Only an interruption tries again; with no connection waiting, EAGAIN ends the loop.
        if (socket >= 0 || errno != EINTR) return socket >= 0 ? socket : kNoSocket;
    }
}

ConnectState connectState(SocketHandle socket) {
    pollfd entry{socket, POLLOUT, 0};
    const int ready = ::poll(&entry, 1, 0);
    // An interrupted poll says nothing about the connect, so the caller asks again.
    if (ready == 0 || (ready < 0 && errno == EINTR)) return ConnectState::Pending;
    if (ready < 0) return ConnectState::Failed;
    int error = 0;
    socklen_t size = sizeof error;
    // A failed connect makes the socket writable too; only SO_ERROR tells the two apart.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return ConnectState::Failed;
    return ConnectState::Connected;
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
    // 1500 ms become 1 s and 500000000 ns; nanosleep writes the rest back into left when
    // interrupted.
    timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace tvx::net
