/*
 * Lets network tests run sessions and bare TCP sockets together in one thread. Sessions move only
 * when polled, so the pump helpers poll them in rounds until a condition holds or time runs out,
 * and the drain helpers then collect the events. RawPeer and RawListener stand at the other end of
 * a connection without any session logic: the frame builders make the bytes they send, well formed
 * or not, and splitFrames takes received bytes apart. Their sockets do not block, so waits are
 * loops of short sleeps with a deadline.
 */
#include "net_fixtures.h"

#include <chrono>
#include <sstream>

#include "net/socket.h"
#include "raw_socket.h"

namespace tvx::net::test {
namespace {

using Clock = std::chrono::steady_clock;

bool bindsAt(SocketType type, std::uint16_t port) {
    SocketHandle s = openSocket(type);
    const bool ok = s != kNoSocket && bindAny(s, port);
    closeSocket(s);
    return ok;
}

}  // namespace

// Binding to port 0 lets the system choose a stream port, which is then tried for datagrams too,
// as a host needs both. The port is not reserved on return, so another process may take it first.
// Returns 0 after 50 failed tries.
std::uint16_t freePort() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        SocketHandle s = openSocket(SocketType::Stream);
        std::uint16_t port = 0;
        if (s != kNoSocket && bindAny(s, 0)) port = localPort(s);
        closeSocket(s);
        if (port != 0 && bindsAt(SocketType::Datagram, port)) return port;
    }
    return 0;
}

// Tries again with another port when the chosen one was taken in the meantime. Hosting without a
// discovery socket counts as a failed try.
bool hostOnFreePort(NetSession& session, const std::string& name) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::uint16_t port = freePort();
        if (port != 0 && session.host(name, port) && session.discoverySocket != kNoSocket) return true;
    }
    return false;
}

// The condition can run twice in a round, the second time to skip the sleep once it holds, so it
// must bear repeated calls. The also callback runs after the sessions have been polled.
bool pumpUntil(std::initializer_list<NetSession*> sessions, const std::function<bool()>& done, int timeoutMs,
               const std::function<void()>& also) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        for (NetSession* s : sessions) s->poll();
        if (also) also();
        if (!done()) sleepMilliseconds(1);
    }
    return true;
}

void pumpFor(std::initializer_list<NetSession*> sessions, int milliseconds) {
    // The condition never holds, so this runs for the full time and the result means nothing.
    pumpUntil(sessions, [] { return false; }, milliseconds);
}

std::vector<NetEvent> drain(NetSession& session) {
    std::vector<NetEvent> out;
    for (NetEvent e; session.pollEvent(e);) out.push_back(e);
    return out;
}

std::vector<NetEventKind> kindsOf(const std::vector<NetEvent>& events) {
    std::vector<NetEventKind> out;
    for (const NetEvent& e : events) out.push_back(e.kind);
    return out;
}

// On a timeout it still returns what has arrived, so the caller's comparison shows what is absent.
std::vector<NetEvent> nextEvents(std::initializer_list<NetSession*> sessions, NetSession& watched,
                                 std::size_t count, int timeoutMs) {
    pumpUntil(sessions, [&] { return watched.events.size() >= count; }, timeoutMs);
    // Three more rounds give surplus events a chance to appear, so the result can hold more than
    // count.
    for (int i = 0; i < 3; ++i) {
        for (NetSession* s : sessions) s->poll();
    }
    return drain(watched);
}

// Writes the length as given, without comparing it to the payload, so tests can build frames that
// lie. The low byte goes first: 1025 is 0x0401 and becomes 01 04.
Bytes rawFrame(std::uint16_t length, std::uint8_t type, ByteView payload) {
    Bytes out;
    out.reserve(3 + payload.size());
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(type);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes frame(MsgType type, ByteView payload) {
    // The length covers the type byte, so an empty payload gives 1. It has 16 bits, so a payload
    // may have at most 65,534 bytes.
    return rawFrame(static_cast<std::uint16_t>(payload.size() + 1), static_cast<std::uint8_t>(type), payload);
}

Bytes helloFrame(const std::string& name, std::uint32_t version) {
    return frame(MsgType::Hello, encodeHello({version, name}));
}

RawPeer::RawPeer(std::uint16_t port, int receiveBuffer) {
    fd_ = openSocket(SocketType::Stream);
    if (fd_ < 0) return;
    // Must come before connecting, because the window offered to the other side is settled while
    // the connection is set up.
    if (receiveBuffer > 0) setReceiveBuffer(fd_, receiveBuffer);
    if (!startConnect(fd_, ipv4Address(kLoopbackAddress, port))) return;
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < deadline) {
        const ConnectState state = connectState(fd_);
        if (state != ConnectState::Pending) {
            connected_ = state == ConnectState::Connected;
            return;
        }
        sleepMilliseconds(1);
    }
}

RawPeer::~RawPeer() { closeSocket(fd_); }

std::size_t RawPeer::sendSome(ByteView bytes) {
    // The net:: is needed, as the plain name would find this method itself. A full buffer and a
    // failure both come back as 0.
    const IoOutcome out = net::sendSome(fd_, bytes.data(), bytes.size());
    return out.result == IoResult::Done ? out.bytes : 0;
}

// Carries on after partial writes and gives up when the socket is still full after a second. No
// session is polled meanwhile, so in a single thread the bytes must fit in the socket buffers.
bool RawPeer::sendAll(ByteView bytes) {
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const IoOutcome out = net::sendSome(fd_, bytes.data() + sent, bytes.size() - sent);
        if (out.result == IoResult::Done) {
            sent += out.bytes;
        } else if (out.result != IoResult::WouldBlock || Clock::now() >= deadline) {
            return false;
        } else {
            sleepMilliseconds(1);
        }
    }
    return true;
}

Bytes RawPeer::readNow() {
    Bytes out;
    std::uint8_t buffer[4096];
    for (;;) {
        const IoOutcome in = receiveSome(fd_, buffer, sizeof buffer);
        if (in.result != IoResult::Done) return out;
        out.insert(out.end(), buffer, buffer + in.bytes);
    }
}

// Reads and throws away waiting data to reach the end of the stream, so call readNow first if that
// data matters.
bool RawPeer::closedByOtherSide() {
    std::uint8_t buffer[4096];
    for (;;) {
        const IoOutcome in = receiveSome(fd_, buffer, sizeof buffer);
        if (in.result == IoResult::WouldBlock) return false;
        if (in.result != IoResult::Done) return true;
    }
}

RawListener::RawListener() {
    fd_ = openSocket(SocketType::Stream);
    if (fd_ >= 0 && bindAny(fd_, 0) && listenOn(fd_, 4)) port_ = localPort(fd_);
}

RawListener::~RawListener() { closeSocket(fd_); }

// The accepted socket is not kept here, so the caller has to close it. A timeout of 0 returns -1
// without trying.
int RawListener::accept(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        const int fd = acceptConnection(fd_);
        if (fd >= 0) return fd;
        sleepMilliseconds(1);
    }
    return -1;
}

std::vector<Frame> splitFrames(const Bytes& bytes) {
    std::vector<Frame> out;
    std::size_t at = 0;
    while (bytes.size() - at >= 3) {
        const std::size_t length = bytes[at] | (bytes[at + 1] << 8);
        // Stops at a zero length or an incomplete frame and drops the rest. The bytes 01 00 02
        // give one frame of type 2 with no payload, and the next would start at 3.
        if (length == 0 || bytes.size() - at < 2 + length) break;
        out.push_back({bytes[at + 2], Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at + 3),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(at + 2 + length))});
        at += 2 + length;
    }
    return out;
}

LogCapture::LogCapture(core::LogLevel level) { core::openLogFile({level, dir_.path(), 1, false}); }

// Moves the log elsewhere before dir_ is destroyed. The log is shared by the whole process, so two
// captures must not overlap.
LogCapture::~LogCapture() { core::openLogFile({core::LogLevel::Info, {}, 1, true}); }

std::string LogCapture::text() const {
    core::closeLogFile();  // flushes; later lines are not kept
    return tvx::test::readFile(dir_ / "torvex.log");
}

// Compares line ends, so whatever the logger puts before the message is ignored. It closes the log
// through text(), so count after the logging is done.
int LogCapture::count(const std::string& line) const {
    std::istringstream in(text());
    int n = 0;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();  // a text file's line end
        if (l.size() >= line.size() && l.compare(l.size() - line.size(), line.size(), line) == 0) ++n;
    }
    return n;
}

}  // namespace tvx::net::test
