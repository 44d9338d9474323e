#pragma once
// The Windows side of what socket.cpp, the socket code both platforms share,
// builds on: the Windows sockets headers and the few names whose types or
// codes differ from POSIX sockets. Chosen by the build (TVX_SOCKET_SYSTEM).

#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>
#include <cstddef>
#include <cstdint>

#include "net/socket.h"

namespace tvx::net::detail {

using AddressLength = int;
// The length argument of one receive or send.
using IoLength = int;
inline constexpr int kSendFlags = 0;
inline constexpr int kDatagramReadFlags = 0;

inline SOCKET systemSocket(SocketHandle socket) { return static_cast<SOCKET>(static_cast<std::uint32_t>(socket)); }
inline IoLength ioLength(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }
// Starts Windows sockets once per process (socket_win.cpp).
void startSockets();

inline bool isInterrupted(int error) { return error == WSAEINTR; }
inline bool isWouldBlock(int error) { return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS; }
// A non-blocking connect that has not failed yet.
inline bool isConnectUnderWay(int error) { return isWouldBlock(error) || error == WSAEINTR; }
// A datagram larger than the buffer fails with WSAEMSGSIZE; its first bytes
// are in the buffer and the rest is lost, which the caller sees as
// truncated (its whole size is not known here).
inline bool isDatagramCut(int error) { return error == WSAEMSGSIZE; }

inline bool setIntOption(SocketHandle socket, int level, int name, int value) {
    return setsockopt(systemSocket(socket), level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

}  // namespace tvx::net::detail
