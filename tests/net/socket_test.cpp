// The socket layer on the loopback, as the session and the discovery rely on
// it on every platform: nothing blocks, an oversized datagram is seen as
// such, an unreachable port does not stop later reads, and a connect to a
// port where nobody listens ends as failed.

#include "net/socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace tvx::net {
namespace {

constexpr auto kPatience = std::chrono::seconds(20);

struct Udp {
    SocketHandle fd = openSocket(SocketType::Datagram);
    Udp() { EXPECT_TRUE(fd != kNoSocket && bindTo(fd, ipv4Address(kLoopbackAddress, 0))); }
    ~Udp() { closeSocket(fd); }
    Endpoint at() const { return ipv4Address(kLoopbackAddress, localPort(fd)); }
};

// The next datagram, waiting for it at most kPatience.
DatagramIn receiveWaiting(SocketHandle fd, std::uint8_t* buffer, std::size_t capacity) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    DatagramIn in = receiveDatagram(fd, buffer, capacity);
    while (in.result == IoResult::WouldBlock && std::chrono::steady_clock::now() < deadline) {
        sleepMilliseconds(1);
        in = receiveDatagram(fd, buffer, capacity);
    }
    return in;
}

TEST(SocketTest, DatagramsOnTheLoopback) {
    Udp a, b, gone;
    const Endpoint goneAt = gone.at();
    closeSocket(gone.fd);
    std::uint8_t buffer[16];
    EXPECT_EQ(receiveDatagram(a.fd, buffer, sizeof buffer).result, IoResult::WouldBlock) << "nothing blocks";

    const std::vector<std::uint8_t> small{1, 2, 3}, big(100, 7);
    ASSERT_TRUE(sendDatagram(b.fd, goneAt, small.data(), small.size())) << "a send to a closed port goes out";
    ASSERT_TRUE(sendDatagram(b.fd, a.at(), big.data(), big.size()));
    ASSERT_TRUE(sendDatagram(b.fd, a.at(), small.data(), small.size()));
    sleepMilliseconds(20);
    // The closed port's answer (where the system reports one) is no error
    // for the next read.
    DatagramIn in = receiveDatagram(b.fd, buffer, sizeof buffer);
    EXPECT_EQ(in.result, IoResult::WouldBlock);

    in = receiveWaiting(a.fd, buffer, sizeof buffer);
    ASSERT_EQ(in.result, IoResult::Done);
    EXPECT_TRUE(in.truncated) << "larger than the buffer";
    EXPECT_GT(in.size, sizeof buffer);
    EXPECT_EQ(in.sender, b.at());
    in = receiveWaiting(a.fd, buffer, sizeof buffer);
    ASSERT_EQ(in.result, IoResult::Done);
    EXPECT_FALSE(in.truncated);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + in.size), small);
    EXPECT_EQ(addressText(in.sender), "127.0.0.1");
}

TEST(SocketTest, AConnectWhereNobodyListensFails) {
    Udp placeholder;  // a port that is free for TCP
    const Endpoint nobody = ipv4Address(kLoopbackAddress, localPort(placeholder.fd));
    SocketHandle fd = openSocket(SocketType::Stream);
    ASSERT_NE(fd, kNoSocket);
    ConnectState state = startConnect(fd, nobody) ? ConnectState::Pending : ConnectState::Failed;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (state == ConnectState::Pending && std::chrono::steady_clock::now() < deadline) {
        sleepMilliseconds(5);
        state = connectState(fd);
    }
    EXPECT_EQ(state, ConnectState::Failed);
    closeSocket(fd);
    EXPECT_EQ(fd, kNoSocket);
}

TEST(SocketTest, APortThatIsListenedOnIsRefusedToASecondListener) {
    SocketHandle first = openSocket(SocketType::Stream);
    SocketHandle second = openSocket(SocketType::Stream);
    ASSERT_TRUE(first != kNoSocket && second != kNoSocket);
    enableReuseAddress(first);
    enableReuseAddress(second);
    ASSERT_TRUE(bindTo(first, ipv4Address(kLoopbackAddress, 0)) && listenOn(first, 4));
    const std::uint16_t port = localPort(first);
    EXPECT_FALSE(bindTo(second, ipv4Address(kLoopbackAddress, port)) && listenOn(second, 4));
    closeSocket(first);
    closeSocket(second);
}

TEST(SocketTest, AddressesResolveAndPrint) {
    Endpoint at;
    ASSERT_TRUE(resolveAddress("10.250.0.7", 47630, at));
    EXPECT_EQ(at, ipv4Address(0x0AFA0007, 47630));
    EXPECT_EQ(addressText(at), "10.250.0.7");
    ASSERT_TRUE(resolveAddress("255.255.255.255", 1, at));
    EXPECT_EQ(at.address, kBroadcastAddress);
    EXPECT_FALSE(resolveAddress("no such host.invalid", 1, at));
}

}  // namespace
}  // namespace tvx::net
