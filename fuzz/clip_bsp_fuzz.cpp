// Clip trees: a node array and a plane array with the counts the chunk
// states. The input: a flag byte, the node array's size (u16,
// little-endian), a node and a plane count (u16 each), then the node bytes
// and the plane bytes. Flags 1 and 2 take the counts from the arrays' sizes
// instead (so that the arrays' contents are checked rather than their
// sizes), flags 4 and 8 leave the node or the plane array out.

#include <optional>

#include "asset_checks.h"
#include "core/little_endian.h"
#include "fuzz_support.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 7) return 0;
    const std::uint8_t flags = data[0];
    const std::size_t nodeSize = std::min<std::size_t>(core::readLe16(data + 1), size - 7);
    const fuzz::ByteSpan nodes(data + 7, nodeSize);
    const fuzz::ByteSpan planes(data + 7 + nodeSize, size - 7 - nodeSize);
    const auto nodeCount = static_cast<std::uint32_t>((flags & 1) ? nodes.size() / 12 : core::readLe16(data + 3));
    const auto planeCount = static_cast<std::uint32_t>((flags & 2) ? planes.size() / 20 : core::readLe16(data + 5));
    std::optional<fuzz::ByteSpan> nodeArray, planeArray;
    if (!(flags & 4)) nodeArray = nodes;
    if (!(flags & 8)) planeArray = planes;
    const auto tree = fuzz::readWithin(fuzz::inputBound(size), "making a clip tree", [&](std::string& error) {
        return assets::makeClipBsp(1, 0, {}, {}, nodeCount, nodeArray, planeCount, planeArray, error);
    });
    if (tree) fuzz::requireWalkable(*tree);
    return 0;
}
