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

namespace tvx::net {
namespace {

constexpr ULONG kFirstAdapterBuffer = 16384;
constexpr int kAdapterCalls = 3;
constexpr DWORD kKeepAliveIdleMs = 5000;
constexpr DWORD kKeepAliveIntervalMs = 2000;
constexpr int kKeepAliveProbes = 5;
constexpr int kKeepAliveCountOption = 16;  // TCP_KEEPCNT, where the system knows it

SOCKET systemSocket(SocketHandle socket) { return static_cast<SOCKET>(static_cast<std::uint32_t>(socket)); }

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

bool isWouldBlock(int error) { return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS; }

bool setIntOption(SocketHandle socket, int level, int name, int value) {
    return setsockopt(systemSocket(socket), level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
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

// Windows sockets 2.2, started once per process; a failure shows in the
// first socket call.
void startWindowsSockets() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data{};
        (void)WSAStartup(MAKEWORD(2, 2), &data);
    });
}

std::uint32_t maskOf(unsigned prefixLength) {
    return prefixLength == 0 ? 0u : 0xFFFFFFFFu << (32 - prefixLength);
}

}  // namespace

SocketHandle openSocket(SocketType type) {
    startWindowsSockets();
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

Endpoint ipv4Address(std::uint32_t hostOrderAddress, std::uint16_t port) { return {hostOrderAddress, port}; }

bool resolveAddress(const std::string& text, std::uint16_t port, Endpoint& out) {
    startWindowsSockets();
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

// A listener may take its port again at once after an earlier one closed,
// which Windows allows without asking; its SO_REUSEADDR would instead let
// two listeners share a port. Here the port is kept for this socket alone,
// so that a port in use is refused as on POSIX systems.
bool enableReuseAddress(SocketHandle socket) { return setIntOption(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1); }
bool enableBroadcast(SocketHandle socket) { return setIntOption(socket, SOL_SOCKET, SO_BROADCAST, 1); }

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

bool bindAny(SocketHandle socket, std::uint16_t port) { return bindTo(socket, ipv4Address(kAnyAddress, port)); }

bool bindTo(SocketHandle socket, const Endpoint& local) {
    const sockaddr_in address = systemAddress(local);
    return ::bind(systemSocket(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool listenOn(SocketHandle socket, int backlog) { return ::listen(systemSocket(socket), backlog) == 0; }

std::uint16_t localPort(SocketHandle socket) {
    sockaddr_in address{};
    int size = sizeof address;
    if (getsockname(systemSocket(socket), reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    return ntohs(address.sin_port);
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

bool startConnect(SocketHandle socket, const Endpoint& to) {
    const sockaddr_in address = systemAddress(to);
    if (::connect(systemSocket(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    const int error = WSAGetLastError();
    return isWouldBlock(error) || error == WSAEINTR;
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

IoOutcome receiveSome(SocketHandle socket, std::uint8_t* buffer, std::size_t capacity) {
    const int room = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
    for (;;) {
        const int got = ::recv(systemSocket(socket), reinterpret_cast<char*>(buffer), room, 0);
        if (got > 0) return {IoResult::Done, static_cast<std::size_t>(got)};
        if (got == 0) return {IoResult::Closed, 0};
        const int error = WSAGetLastError();
        if (error == WSAEINTR) continue;
        return {isWouldBlock(error) ? IoResult::WouldBlock : IoResult::Failed, 0};
    }
}

IoOutcome sendSome(SocketHandle socket, const std::uint8_t* data, std::size_t size) {
    const int length = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    for (;;) {
        const int sent = ::send(systemSocket(socket), reinterpret_cast<const char*>(data), length, 0);
        if (sent > 0) return {IoResult::Done, static_cast<std::size_t>(sent)};
        if (sent == 0) return {IoResult::Failed, 0};
        const int error = WSAGetLastError();
        if (error == WSAEINTR) continue;
        return {isWouldBlock(error) ? IoResult::WouldBlock : IoResult::Failed, 0};
    }
}

// A datagram larger than the buffer fails with WSAEMSGSIZE; its first bytes
// are in the buffer and the rest is lost, which the caller sees as
// truncated (its whole size is not known here).
DatagramIn receiveDatagram(SocketHandle socket, std::uint8_t* buffer, std::size_t capacity) {
    DatagramIn in;
    const int room = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
    for (;;) {
        sockaddr_in sender{};
        int senderSize = sizeof sender;
        const int got = ::recvfrom(systemSocket(socket), reinterpret_cast<char*>(buffer), room, 0,
                                   reinterpret_cast<sockaddr*>(&sender), &senderSize);
        const int error = got == SOCKET_ERROR ? WSAGetLastError() : 0;
        if (got >= 0 || error == WSAEMSGSIZE) {
            in.result = IoResult::Done;
            in.sender = endpointOf(sender);
            in.truncated = error == WSAEMSGSIZE;
            in.size = in.truncated ? capacity + 1 : static_cast<std::size_t>(got);
            return in;
        }
        if (error == WSAEINTR) continue;
        in.result = isWouldBlock(error) ? IoResult::WouldBlock : IoResult::Failed;
        return in;
    }
}

bool sendDatagram(SocketHandle socket, const Endpoint& to, const std::uint8_t* data, std::size_t size) {
    if (size > INT_MAX) return false;
    const sockaddr_in address = systemAddress(to);
    for (;;) {
        const int sent = ::sendto(systemSocket(socket), reinterpret_cast<const char*>(data), static_cast<int>(size), 0,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (sent >= 0) return static_cast<std::size_t>(sent) == size;
        if (WSAGetLastError() != WSAEINTR) return false;
    }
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
