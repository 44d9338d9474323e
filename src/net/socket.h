#pragma once
// The operating system's sockets, as the network session and the discovery
// use them: non-blocking IPv4 TCP and UDP, never inherited by a child
// process, sends that never raise SIGPIPE, and the broadcast addresses of
// the machine's adapters. Every call returns at once; only sleepMilliseconds
// waits. What both platforms' sockets share is in socket.cpp; the rest once
// per platform: socket_posix.cpp (POSIX sockets, getifaddrs) and
// socket_win.cpp (Windows sockets, started once per process,
// GetAdaptersAddresses), whose error codes map to the same results.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvx::net {

using SocketHandle = std::int32_t;
inline constexpr SocketHandle kNoSocket = -1;

enum class SocketType { Stream, Datagram };

// An IPv4 address and port, both in host byte order.
struct Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    bool operator==(const Endpoint&) const = default;
};
inline constexpr std::uint32_t kAnyAddress = 0;
inline constexpr std::uint32_t kLoopbackAddress = 0x7F000001;   // 127.0.0.1
inline constexpr std::uint32_t kBroadcastAddress = 0xFFFFFFFF;  // 255.255.255.255

// A non-blocking IPv4 socket that no child process inherits; kNoSocket on
// failure (lastSocketError tells why).
SocketHandle openSocket(SocketType type);
// Closes the socket (when open) and sets it to kNoSocket.
void closeSocket(SocketHandle& socket);
// The system's code of the last failed socket call on this thread.
int lastSocketError();

// Fills an IPv4 address: a dotted address as it stands, else the first IPv4
// result of a host-name look-up. False when both fail.
bool resolveAddress(const std::string& text, std::uint16_t port, Endpoint& out);
std::string addressText(const Endpoint& address);  // dotted, without the port
Endpoint ipv4Address(std::uint32_t hostOrderAddress, std::uint16_t port);

// Socket options. Each returns false when the system refuses it.
bool enableReuseAddress(SocketHandle socket);
bool enableBroadcast(SocketHandle socket);
// No-delay on, keep-alive on with 5 s idle, 2 s interval, 5 probes; a refused
// option is skipped.
void setStreamOptions(SocketHandle socket);

bool bindAny(SocketHandle socket, std::uint16_t port);  // any local address
bool bindTo(SocketHandle socket, const Endpoint& local);
bool listenOn(SocketHandle socket, int backlog);
std::uint16_t localPort(SocketHandle socket);  // 0 when unknown

// A waiting connection, already non-blocking and not inherited; kNoSocket
// when none waits or the accept failed.
SocketHandle acceptConnection(SocketHandle listener);

// Starts a non-blocking connect; true when it is under way or done.
bool startConnect(SocketHandle socket, const Endpoint& address);
enum class ConnectState { Pending, Connected, Failed };
// Asks with a zero wait whether a started connect completed, then its error.
ConnectState connectState(SocketHandle socket);

enum class IoResult { Done, WouldBlock, Closed, Failed };
struct IoOutcome {
    IoResult result = IoResult::Failed;
    std::size_t bytes = 0;
};
// One read or one send; interruptions are retried, a send never raises
// SIGPIPE. A read of 0 bytes is Closed; a send of 0 bytes is Failed.
IoOutcome receiveSome(SocketHandle socket, std::uint8_t* buffer, std::size_t capacity);
IoOutcome sendSome(SocketHandle socket, const std::uint8_t* data, std::size_t size);

struct DatagramIn {
    IoResult result = IoResult::Failed;  // Done, WouldBlock or Failed
    std::size_t size = 0;                // the datagram's whole size
    bool truncated = false;              // larger than the buffer (its bytes are lost)
    Endpoint sender;
};
DatagramIn receiveDatagram(SocketHandle socket, std::uint8_t* buffer, std::size_t capacity);
// True when the whole datagram went out.
bool sendDatagram(SocketHandle socket, const Endpoint& to, const std::uint8_t* data, std::size_t size);

// The directed broadcast address (host order) of every IPv4 address on an
// adapter that is up and running and not the loopback, whose mask is not /32,
// in the system's order; duplicates are kept. Empty when the list fails.
std::vector<std::uint32_t> adapterBroadcastAddresses();

// Sleeps the whole time, resuming after an interruption.
void sleepMilliseconds(int milliseconds);

}  // namespace tvx::net
