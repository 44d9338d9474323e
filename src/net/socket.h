#pragma once
// The operating system's sockets, as the network session and the discovery
// use them: non-blocking IPv4 TCP and UDP, close-on-exec, sends that never
// raise SIGPIPE, and the broadcast addresses of the machine's adapters.
// Every call returns at once; only sleepMilliseconds waits.

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvx::net {

using SocketHandle = std::int32_t;
inline constexpr SocketHandle kNoSocket = -1;

enum class SocketType { Stream, Datagram };

// A non-blocking, close-on-exec IPv4 socket; kNoSocket on failure (errno set).
SocketHandle openSocket(SocketType type);
// Closes the socket (when open) and sets it to kNoSocket.
void closeSocket(SocketHandle& socket);

// Fills an IPv4 address: a dotted address as it stands, else the first IPv4
// result of a host-name look-up. False when both fail.
bool resolveAddress(const std::string& text, std::uint16_t port, sockaddr_in& out);
std::string addressText(const sockaddr_in& address);  // dotted, without the port
sockaddr_in ipv4Address(std::uint32_t hostOrderAddress, std::uint16_t port);

// Socket options. Each returns false (errno set) when the system refuses it.
bool enableReuseAddress(SocketHandle socket);
bool enableBroadcast(SocketHandle socket);
// No-delay on, keep-alive on with 5 s idle, 2 s interval, 5 probes; a refused
// option is skipped.
void setStreamOptions(SocketHandle socket);

bool bindAny(SocketHandle socket, std::uint16_t port);  // any local address
bool listenOn(SocketHandle socket, int backlog);
std::uint16_t localPort(SocketHandle socket);  // 0 when unknown

// A waiting connection, already non-blocking and close-on-exec; kNoSocket when
// none waits or the accept failed.
SocketHandle acceptConnection(SocketHandle listener);

// Starts a non-blocking connect; true when it is under way or done.
bool startConnect(SocketHandle socket, const sockaddr_in& address);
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
    sockaddr_in sender{};
};
DatagramIn receiveDatagram(SocketHandle socket, std::uint8_t* buffer, std::size_t capacity);
// True when the whole datagram went out.
bool sendDatagram(SocketHandle socket, const sockaddr_in& to, const std::uint8_t* data, std::size_t size);

// The directed broadcast address (host order) of every IPv4 address on an
// adapter that is up and running and not the loopback, whose mask is not /32,
// in the system's order; duplicates are kept. Empty when the list fails.
std::vector<std::uint32_t> adapterBroadcastAddresses();

// Sleeps the whole time, resuming after an interruption.
void sleepMilliseconds(int milliseconds);

}  // namespace tvx::net
