// The discovery datagrams: the query a host answers and the reply a
// searching player reads.

#include "fuzz_support.h"
#include "net/wire.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const net::ByteView datagram(data, size);
    // Covers both decoders and the copies encoded for comparison.
    const fuzz::HeapWatch heap;
    if (net::isDiscoveryQuery(datagram)) {
        // An accepted query has one form only, byte for byte.
        fuzz::require(net::encodeDiscoveryQuery() == net::Bytes(data, data + size), "a query unlike the one we send");
    }
    // Tried on queries as well, since the input is not sorted by kind.
    const auto reply = net::decodeDiscoveryReply(datagram);
    if (reply) {
        fuzz::require(size <= net::kMaxDiscoveryReplyBytes, "a reply longer than any host sends");
        // Comparing whole datagrams also catches trailing bytes that decoding ignored.
        fuzz::require(net::encodeDiscoveryReply(*reply) == net::Bytes(data, data + size), "a reply that writes back otherwise");
    }
    heap.requireAtMost(fuzz::inputBound(size), "reading a datagram");
    return 0;
}
