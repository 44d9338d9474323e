/*
 * Does the three jobs through Winsock; each handle is first widened to a SOCKET by way of 32
 * unsigned bits, so its upper half is zero on 64-bit Windows.
 */
#include "raw_socket.h"

#include <winsock2.h>

#include <cstdint>

namespace tvx::net::test {
namespace {

// The network layer's handles hold the system's SOCKET values.
SOCKET systemSocket(SocketHandle socket) { return static_cast<SOCKET>(static_cast<std::uint32_t>(socket)); }

}  // namespace

bool setReceiveBuffer(SocketHandle socket, int bytes) {
    return ::setsockopt(systemSocket(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
                        sizeof bytes) == 0;
}

std::size_t bytesWaiting(SocketHandle socket) {
    u_long waiting = 0;
    // The count is unsigned here, so only the call's own failure needs a check.
    if (::ioctlsocket(systemSocket(socket), FIONREAD, &waiting) != 0) return 0;
    return waiting;
}

void waitReadable(SocketHandle socket, int timeoutMs) {
    WSAPOLLFD p{systemSocket(socket), POLLRDNORM, 0};
    ::WSAPoll(&p, 1, timeoutMs);
}

}  // namespace tvx::net::test
