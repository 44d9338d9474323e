// The byte stream of a session's TCP connection, split into frames and
// dispatched: as a host's established peer, as a connection still to send
// its hello, or as the host a joining player waits to be welcomed by. The
// first byte picks the role, the second the size of the pieces the stream
// arrives in; the rest is the stream.
//
// The stream comes through a socket pair. A client that loses its host
// hosts a game itself, so the client role runs only in a network namespace
// of the target's own, where that listener meets nobody.

#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "net/net_session.h"

using namespace tvx;

namespace {

bool ownNetwork = false;

// Reads and drops what the session sent.
void drain(int fd) {
    std::uint8_t buffer[4096];
    while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

}  // namespace

extern "C" void tvxFuzzPrepare() {
    ownNetwork = ::unshare(::geteuid() == 0 ? CLONE_NEWNET : CLONE_NEWUSER | CLONE_NEWNET) == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int role = data[0] % (ownNetwork ? 3 : 2);
    const std::size_t piece = std::size_t{data[1]} + 1;
    int fds[2];
    fuzz::require(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) == 0, "no socket pair");
    const fuzz::HeapWatch heap;
    {
        net::NetSession session;
        session.playerName = "Fuzz";
        auto connection = std::make_unique<net::NetConnection>(fds[0]);
        if (role == 0) {
            session.role = net::NetRole::Host;
            session.peer = std::move(connection);
        } else if (role == 1) {
            session.role = net::NetRole::Host;
            session.pending.push_back(std::move(connection));
        } else {
            session.role = net::NetRole::Client;
            session.peer = std::move(connection);
        }
        for (std::size_t at = 2; at < size; at += piece) {
            const std::size_t n = std::min(piece, size - at);
            fuzz::require(::send(fds[1], data + at, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n), "the stream did not go in whole");
            session.poll();
            drain(fds[1]);
            if (session.peer) {
                fuzz::require(session.peer->recvBuffer.size() < net::kFrameHeaderBytes + net::kMaxFrameLength,
                              "a whole frame left unsplit");
            }
            fuzz::require(session.events.size() <= net::kMaxQueuedEvents + 8, "events beyond the queue's bound");
            for (net::NetEvent event; session.pollEvent(event);) {
            }
            if (!session.peer && session.pending.empty()) break;
        }
    }
    ::close(fds[1]);
    heap.requireAtMost(fuzz::inputBound(size), "a session's stream");
    return 0;
}
