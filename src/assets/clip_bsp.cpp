/*
 * Builds a clip tree from raw node and plane records and sorts points into its leaves. makeClipBsp
 * checks the array sizes, copies the records out and then checks the indices, so a tree it returns
 * has no reference outside its arrays, though it may hold a cycle. classify stops on a cycle by
 * counting steps, and repeats the index checks, which matter for trees filled in by other means.
 */
#include "assets/clip_bsp.h"

#include <cstring>

#include <fmt/format.h>

namespace tvx::assets {

namespace {

constexpr std::uint64_t kNodeSize = 12;
constexpr std::uint64_t kPlaneSize = 20;

// memcpy lets a record start at any alignment; the value is taken in the host's byte order.
template <class T>
T at(const std::uint8_t* data, std::uint64_t offset) {
    T out;
    std::memcpy(&out, data + offset, sizeof out);
    return out;
}

bool childOk(std::int32_t child, std::uint32_t nodeCount) {
    return child < 0 || static_cast<std::uint32_t>(child) < nodeCount;
}

}  // namespace

std::optional<ClipBsp> makeClipBsp(std::uint32_t chunkId, std::uint32_t valueF001, const Float3& vectorF002,
                                   const Float3& vectorF003, std::uint32_t nodeCount,
                                   std::optional<std::span<const std::uint8_t>> nodeBytes, std::uint32_t planeCount,
                                   std::optional<std::span<const std::uint8_t>> planeBytes, std::string& error) {
    // The products are 64-bit, so a large count cannot wrap to a matching size. Empty arrays with
    // zero counts pass and give a tree on which classify returns -1.
    if (!nodeBytes || !planeBytes || nodeBytes->size() != kNodeSize * nodeCount ||
        planeBytes->size() != kPlaneSize * planeCount) {
        error = fmt::format("zrClipBSP 0x{:x}: node/plane array size mismatch", chunkId);
        return std::nullopt;
    }
    ClipBsp tree{chunkId, valueF001, vectorF002, vectorF003, {}, {}};
    tree.nodes.resize(nodeCount);
    for (std::uint64_t i = 0; i < nodeCount; ++i) {
        const std::uint8_t* p = nodeBytes->data() + kNodeSize * i;
        tree.nodes[i] = {at<std::int32_t>(p, 0), at<std::int32_t>(p, 4), at<std::int32_t>(p, 8)};
    }
    tree.planes.resize(planeCount);
    for (std::uint64_t i = 0; i < planeCount; ++i) {
        const std::uint8_t* p = planeBytes->data() + kPlaneSize * i;
        tree.planes[i] = {at<std::uint32_t>(p, 0), at<float>(p, 4), at<float>(p, 8), at<float>(p, 12), at<float>(p, 16)};
    }
    for (const ClipBspNode& n : tree.nodes) {
        const bool planeOk = n.plane >= 0 && static_cast<std::uint32_t>(n.plane) < planeCount;
        if (!planeOk || !childOk(n.front, nodeCount) || !childOk(n.back, nodeCount)) {
            error = fmt::format("zrClipBSP 0x{:x}: node index out of range", chunkId);
            return std::nullopt;
        }
    }
    return tree;
}

std::int32_t ClipBsp::classify(const Float3& point) const {
    if (nodes.empty()) return -1;
    std::size_t current = 0;
    for (std::size_t steps = 0;;) {
        if (current >= nodes.size()) return -1;
        const ClipBspNode& n = nodes[current];
        if (n.plane < 0 || static_cast<std::size_t>(n.plane) >= planes.size()) return -1;
        const ClipBspPlane& p = planes[static_cast<std::size_t>(n.plane)];
        const float s = p.b * point[1] + p.a * point[0] + p.c * point[2] - p.d;
        // A NaN sum fails the comparison and takes the back child.
        const std::int32_t next = s >= 0 ? n.front : n.back;
        if (next < 0) return next;
        // A walk without repeats moves between nodes at most nodes.size() - 1 times. With one node
        // whose front is 0, the second step makes steps 2 > 1 and returns 0.
        if (++steps > nodes.size()) return next;
        current = static_cast<std::size_t>(next);
    }
}

}  // namespace tvx::assets
