#pragma once
// Shared pieces of the network tests: free ports, polling sessions with a
// bound, raw frames and a raw TCP peer that speaks whatever a test wants,
// and a log file to read back. Everything stays on the loopback.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/log.h"
#include "net/net_session.h"
#include "temp_dir.h"

namespace tvx::net::test {

// A port whose TCP and UDP numbers were both free a moment ago.
std::uint16_t freePort();
// Hosts on a free port (a few tries, since another test may take one first).
bool hostOnFreePort(NetSession& session, const std::string& name);

// Polls the sessions (and runs `also`, when given) every millisecond until
// `done` answers true or `timeoutMs` have passed; returns done().
bool pumpUntil(std::initializer_list<NetSession*> sessions, const std::function<bool()>& done,
               int timeoutMs = 15000, const std::function<void()>& also = {});
// Polls for a while, whatever happens: at least `milliseconds` rounds (a
// millisecond apart) and at least that long, however busy the machine.
void pumpFor(std::initializer_list<NetSession*> sessions, int milliseconds);

std::vector<NetEvent> drain(NetSession& session);
std::vector<NetEventKind> kindsOf(const std::vector<NetEvent>& events);
// Polls until `count` events wait in `watched` (or the time runs out), a few
// more polls for any that follow at once, then drains them all.
std::vector<NetEvent> nextEvents(std::initializer_list<NetSession*> sessions, NetSession& watched,
                                 std::size_t count = 1, int timeoutMs = 15000);

// A frame with the length field as given (any value, for broken frames).
Bytes rawFrame(std::uint16_t length, std::uint8_t type, ByteView payload);
Bytes frame(MsgType type, ByteView payload = {});
Bytes helloFrame(const std::string& name, std::uint32_t version = kProtocolVersion);

// A TCP connection of the test's own to 127.0.0.1, non-blocking.
class RawPeer {
public:
    // Connects and waits (bounded) until the connect completes; receiveBuffer
    // above 0 shrinks the socket's receive buffer first.
    explicit RawPeer(std::uint16_t port, int receiveBuffer = 0);
    // Takes over a connection accepted by a RawListener.
    struct Adopt {};
    RawPeer(Adopt, int fd) : fd_(fd), connected_(fd >= 0) {}
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connected() const { return connected_; }
    // Sends everything, waiting at most a second for room.
    bool sendAll(ByteView bytes);
    // Sends what the socket takes now; returns the bytes sent.
    std::size_t sendSome(ByteView bytes);
    // What has arrived so far (read now, without waiting).
    Bytes readNow();
    // True once the other side has closed (or reset) the connection.
    bool closedByOtherSide();
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// A TCP listener of the test's own on a free port, for a raw "host".
class RawListener {
public:
    RawListener();
    ~RawListener();
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    std::uint16_t port() const { return port_; }
    // Waits (bounded) for the next connection; fd -1 when none came.
    int accept(int timeoutMs = 15000);

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// The frames in `bytes`, as (type, payload); stops at an incomplete frame.
struct Frame {
    std::uint8_t type = 0;
    Bytes payload;
};
std::vector<Frame> splitFrames(const Bytes& bytes);

// Routes the log to a file in a temporary folder at `level` while it lives.
class LogCapture {
public:
    explicit LogCapture(core::LogLevel level);
    ~LogCapture();
    std::string text() const;
    int count(const std::string& line) const;  // lines that end with `line`

private:
    tvx::test::TempDir dir_;
};

}  // namespace tvx::net::test
