#pragma once
// Clip trees: the space-partition trees of a level, a node array and a plane
// array from one zrClipBSP chunk. A walk from node 0 goes to a node's front
// child when the point lies in front of its plane, else to its back child,
// until it reaches a negative child (a leaf).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assets/param_block.h"

namespace tvx::assets {

inline constexpr std::uint32_t kClassClipBsp = 0x60000;

struct ClipBspNode {
    std::int32_t plane = 0;  // index into ClipBsp::planes
    std::int32_t front = 0;  // a node index, or a negative leaf value
    std::int32_t back = 0;
};

// A point lies in front when a*x + b*y + c*z - d >= 0.
struct ClipBspPlane {
    std::uint32_t word0 = 0;
    float a = 0, b = 0, c = 0, d = 0;
};

struct ClipBsp {
    std::uint32_t chunkId = 0;
    std::uint32_t valueF001 = 0;
    Float3 vectorF002{0, 0, 0};
    Float3 vectorF003{0, 0, 0};
    std::vector<ClipBspNode> nodes;
    std::vector<ClipBspPlane> planes;

    // The negative leaf value the point reaches; -1 when the tree cannot be
    // walked; a node index when the walk takes more steps than there are
    // nodes (a tree with a cycle).
    std::int32_t classify(const Float3& point) const;
};

// Builds a tree from the arrays as stored (12 bytes a node, 20 a plane);
// `nodeBytes` and `planeBytes` are none when the chunk lacks them. Fails,
// with the reason in `error` (replaced), when an array is missing or of the
// wrong size, or a node names a plane or child outside the arrays.
std::optional<ClipBsp> makeClipBsp(std::uint32_t chunkId, std::uint32_t valueF001, const Float3& vectorF002,
                                   const Float3& vectorF003, std::uint32_t nodeCount,
                                   std::optional<std::span<const std::uint8_t>> nodeBytes, std::uint32_t planeCount,
                                   std::optional<std::span<const std::uint8_t>> planeBytes, std::string& error);

}  // namespace tvx::assets
