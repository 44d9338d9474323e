#pragma once
// What the network tests ask of a socket beyond the network layer's own
// calls: its receive buffer, the bytes waiting in it, and a bounded wait for
// bytes (raw_socket_posix.cpp, raw_socket_win.cpp).

#include <cstddef>

#include "net/socket.h"

namespace tvx::net::test {

// Sets the socket's receive buffer; false when the system refuses.
bool setReceiveBuffer(SocketHandle socket, int bytes);
// The bytes that a read would get now (0 when the system cannot tell).
std::size_t bytesWaiting(SocketHandle socket);
// Waits at most `timeoutMs` until the socket has bytes (or an end) to read.
void waitReadable(SocketHandle socket, int timeoutMs);

}  // namespace tvx::net::test
