/*
 * Does the three jobs with plain POSIX calls, using the handle directly as a file descriptor.
 */
#include "raw_socket.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace tvx::net::test {

bool setReceiveBuffer(SocketHandle socket, int bytes) {
    return ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

std::size_t bytesWaiting(SocketHandle socket) {
    int waiting = 0;
    // A failed query or a negative count reads as nothing waiting, so the cast cannot wrap.
    if (::ioctl(socket, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
    return static_cast<std::size_t>(waiting);
}

void waitReadable(SocketHandle socket, int timeoutMs) {
    pollfd p{socket, POLLIN, 0};
    ::poll(&p, 1, timeoutMs);
}

}  // namespace tvx::net::test
