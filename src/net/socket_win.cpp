#include "net/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <mstcpip.h>
#include <mswsock.h>
#include <windows.h>

#include <climits>
#include <mutex>
#include <vector>

#include "net/socket_system_win.h"

namespace tvx::net {

using namespace detail;

// Windows sockets 2.2, started once per process; a failure shows in the
// first socket call.
void detail::startSockets() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data{};
        (void)WSAStartup(MAKEWORD(2, 2), &data);
    });
}

namespace {

constexpr ULONG kFirstAdapterBuffer = 16384;
constexpr int kAdapterCalls = 3;
constexpr DWORD kKeepAliveIdleMs = 5000;
constexpr DWORD kKeepAliveIntervalMs = 2000;
constexpr int kKeepAliveProbes = 5;
constexpr int kKeepAliveCountOption = 16;  // TCP_KEEPCNT, where the system knows it

// The system's handles fit in 32 bits; one that does not is refused.
SocketHandle handleOf(SOCKET socket) {
    if (socket == INVALID_SOCKET) return kNoSocket;
    if (socket > static_cast<SOCKET>(INT_MAX)) {
        ::closesocket(socket);
        WSASetLastError(WSAEMFILE);
        return kNoSocket;
    }
    return static_cast<SocketHandle>(socket);
}

bool makeNonBlocking(SOCKET socket) {
    u_long on = 1;
    return ioctlsocket(socket, FIONBIO, &on) == 0;
}

// What a new socket needs before use: not inherited, non-blocking; a
// datagram socket also keeps reading after an unreachable port answered an
// earlier send (POSIX sockets report nothing in that case).
bool prepare(SOCKET socket, bool datagram) {
    SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    if (!makeNonBlocking(socket)) return false;
    if (datagram) {
        BOOL report = FALSE;
        DWORD returned = 0;
        WSAIoctl(socket, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
    }
    return true;
}

std::uint32_t maskOf(unsigned prefixLength) {
    return prefixLength == 0 ? 0u : 0xFFFFFFFFu << (32 - prefixLength);
}

}  // namespace

SocketHandle openSocket(SocketType type) {
    startSockets();
    const bool datagram = type == SocketType::Datagram;
    const SOCKET socket = ::socket(AF_INET, datagram ? SOCK_DGRAM : SOCK_STREAM, 0);
    if (socket == INVALID_SOCKET) return kNoSocket;
    if (!prepare(socket, datagram)) {
        const int error = WSAGetLastError();
        ::closesocket(socket);
        WSASetLastError(error);
        return kNoSocket;
    }
    return handleOf(socket);
}

void closeSocket(SocketHandle& socket) {
    if (socket == kNoSocket) return;
    ::closesocket(systemSocket(socket));
    socket = kNoSocket;
}

int lastSocketError() { return WSAGetLastError(); }

// A listener may take its port again at once after an earlier one closed,
// which Windows allows without asking; its SO_REUSEADDR would instead let
// two listeners share a port. Here the port is kept for this socket alone,
// so that a port in use is refused as on POSIX systems.
bool enableReuseAddress(SocketHandle socket) { return setIntOption(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1); }

void setStreamOptions(SocketHandle socket) {
    setIntOption(socket, IPPROTO_TCP, TCP_NODELAY, 1);
    setIntOption(socket, SOL_SOCKET, SO_KEEPALIVE, 1);
    tcp_keepalive keepAlive{};
    keepAlive.onoff = 1;
    keepAlive.keepalivetime = kKeepAliveIdleMs;
    keepAlive.keepaliveinterval = kKeepAliveIntervalMs;
    DWORD returned = 0;
    WSAIoctl(systemSocket(socket), SIO_KEEPALIVE_VALS, &keepAlive, sizeof keepAlive, nullptr, 0, &returned, nullptr,
             nullptr);
    setIntOption(socket, IPPROTO_TCP, kKeepAliveCountOption, kKeepAliveProbes);
}

SocketHandle acceptConnection(SocketHandle listener) {
    for (;;) {
        const SOCKET socket = ::accept(systemSocket(listener), nullptr, nullptr);
        if (socket == INVALID_SOCKET) {
            if (WSAGetLastError() == WSAEINTR) continue;
            return kNoSocket;
        }
        if (!prepare(socket, false)) {
            ::closesocket(socket);
            return kNoSocket;
        }
        return handleOf(socket);
    }
}

// select, not WSAPoll: the latter does not report every failed connect.
ConnectState connectState(SocketHandle socket) {
    const SOCKET s = systemSocket(socket);
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval zero{0, 0};
    const int ready = ::select(0, nullptr, &writable, &failed, &zero);
    if (ready == 0 || (ready == SOCKET_ERROR && WSAGetLastError() == WSAEINTR)) return ConnectState::Pending;
    if (ready == SOCKET_ERROR || FD_ISSET(s, &failed)) return ConnectState::Failed;
    int error = 0;
    int size = sizeof error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0 || error != 0) {
        return ConnectState::Failed;
    }
    return ConnectState::Connected;
}

// The adapters' list, in a buffer of 16384 bytes first and of the size the
// system asks for when that is too small; three calls at most.
std::vector<std::uint32_t> adapterBroadcastAddresses() {
    std::vector<std::uint32_t> out;
    constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    std::vector<std::uint8_t> buffer;
    ULONG size = kFirstAdapterBuffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int call = 0; call < kAdapterCalls && result == ERROR_BUFFER_OVERFLOW; ++call) {
        buffer.assign(size, 0);
        result = GetAdaptersAddresses(AF_INET, kFlags, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (result != NO_ERROR) return out;
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
         adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
        for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next) {
            const sockaddr* address = unicast->Address.lpSockaddr;
            if (address == nullptr || address->sa_family != AF_INET || unicast->OnLinkPrefixLength >= 32) continue;
            const std::uint32_t host = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
            out.push_back(host | ~maskOf(unicast->OnLinkPrefixLength));
        }
    }
    return out;
}

void sleepMilliseconds(int milliseconds) {
    if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace tvx::net
