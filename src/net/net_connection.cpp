/*
 * Moves bytes between one socket and two buffers and knows nothing of what the messages mean. The
 * object owns its socket and closes it when destroyed.
 */
#include "net/net_connection.h"

#include "net/wire.h"

namespace tvx::net {

NetConnection::NetConnection(SocketHandle s) : socket(s) {}

NetConnection::~NetConnection() { closeSocket(socket); }

bool NetConnection::queueMessage(std::uint8_t type, ByteView payload) {
    return appendFrame(sendBuffer, type, payload);
}

bool NetConnection::receive() {
    std::uint8_t scratch[kReadChunkBytes];
    for (std::size_t total = 0; total < kMaxReadPerPoll;) {
        const IoOutcome got = receiveSome(socket, scratch, sizeof scratch);
        if (got.result == IoResult::WouldBlock) return true;
        if (got.result != IoResult::Done) return false;
        // Bytes read before a close or an error stay in recvBuffer, so the caller can still use
        // them.
        recvBuffer.insert(recvBuffer.end(), scratch, scratch + got.bytes);
        total += got.bytes;
    }
    return true;
}

bool NetConnection::flush() {
    std::size_t sent = 0;
    bool ok = true;
    while (!connecting && sent < sendBuffer.size()) {
        const IoOutcome out = sendSome(socket, sendBuffer.data() + sent, sendBuffer.size() - sent);
        if (out.result == IoResult::WouldBlock) break;
        if (out.result != IoResult::Done) {
            ok = false;
            break;
        }
        sent += out.bytes;
    }
    // Removes just what was sent, after an error too: if 600 of 1000 bytes went out, 400 wait for
    // the next call.
    sendBuffer.erase(sendBuffer.begin(), sendBuffer.begin() + static_cast<std::ptrdiff_t>(sent));
    return ok;
}

}  // namespace tvx::net
