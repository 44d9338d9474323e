// The Windows side of the socket layer: the adapters' broadcast addresses
// against the system's own table of addresses, and sockets that no child
// process inherits.

#include "net/socket.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <iphlpapi.h>
#include <windows.h>

#include <algorithm>
#include <vector>

namespace tvx::net {
namespace {

// The directed broadcast of every address of the system's address table on
// an interface that is up and not the loopback, and whose mask is not /32.
std::vector<std::uint32_t> broadcastsFromTheAddressTable() {
    std::vector<std::uint32_t> out;
    ULONG size = 0;
    GetIpAddrTable(nullptr, &size, FALSE);
    std::vector<std::uint8_t> buffer(size);
    auto* table = reinterpret_cast<MIB_IPADDRTABLE*>(buffer.data());
    if (size == 0 || GetIpAddrTable(table, &size, FALSE) != NO_ERROR) return out;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_IPADDRROW& row = table->table[i];
        MIB_IFROW interfaceRow{};
        interfaceRow.dwIndex = row.dwIndex;
        if (GetIfEntry(&interfaceRow) != NO_ERROR) continue;
        if (interfaceRow.dwType == MIB_IF_TYPE_LOOPBACK) continue;
        if (interfaceRow.dwOperStatus != IF_OPER_STATUS_OPERATIONAL) continue;
        const std::uint32_t address = ntohl(row.dwAddr);
        const std::uint32_t mask = ntohl(row.dwMask);
        if (mask == 0xFFFFFFFFu) continue;
        out.push_back(address | ~mask);
    }
    return out;
}

TEST(SocketWinTest, TheAdaptersBroadcastAddressesAreThoseOfTheAddressTable) {
    std::vector<std::uint32_t> ours = adapterBroadcastAddresses();
    std::vector<std::uint32_t> system = broadcastsFromTheAddressTable();
    for (const std::uint32_t address : ours) {
        EXPECT_NE(address >> 24, 127u) << addressText(ipv4Address(address, 0)) << ": no loopback";
    }
    std::sort(ours.begin(), ours.end());
    std::sort(system.begin(), system.end());
    EXPECT_EQ(ours, system);
}

TEST(SocketWinTest, SocketsAreNotInherited) {
    for (const SocketType type : {SocketType::Stream, SocketType::Datagram}) {
        SocketHandle fd = openSocket(type);
        ASSERT_NE(fd, kNoSocket);
        DWORD flags = 0;
        ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(fd)), &flags));
        EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
        closeSocket(fd);
    }
}

}  // namespace
}  // namespace tvx::net
