#pragma once
// The POSIX side of what socket.cpp, the socket code both platforms share,
// builds on: the system's socket headers and the few names whose types or
// codes differ from Windows sockets. Chosen by the build (TVX_SOCKET_SYSTEM).

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

#include "net/socket.h"

namespace tvx::net::detail {

using AddressLength = socklen_t;
// The length argument of one receive or send.
using IoLength = std::size_t;
// A send never raises SIGPIPE when the peer is gone.
inline constexpr int kSendFlags = MSG_NOSIGNAL;
// A datagram's read gives its whole size, also when the buffer is smaller.
inline constexpr int kDatagramReadFlags = MSG_TRUNC;

inline int systemSocket(SocketHandle socket) { return socket; }
inline IoLength ioLength(std::size_t size) { return size; }
// Nothing to start before the first call.
inline void startSockets() {}

inline bool isInterrupted(int error) { return error == EINTR; }
inline bool isWouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
// A non-blocking connect that has not failed yet.
inline bool isConnectUnderWay(int error) { return error == EINPROGRESS || error == EINTR; }
// A datagram read never fails for a datagram larger than the buffer here.
inline bool isDatagramCut(int) { return false; }

inline bool setIntOption(SocketHandle socket, int level, int name, int value) {
    return setsockopt(socket, level, name, &value, sizeof value) == 0;
}

}  // namespace tvx::net::detail
