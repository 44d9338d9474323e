#pragma once
// Compact collision surfaces: the packed collision mesh that a physics object
// of a level or package carries as the value bytes of one field. A binary
// ledge tree leads to ledges; each ledge holds triangles whose corners index
// compact points relative to the ledge. The reader checks every offset and
// flattens the structure into unique points and triangles.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assets/param_block.h"

namespace tvx::assets {

struct SurfaceTriangle {
    std::uint16_t point[3] = {0, 0, 0};  // indices into CompactSurface::points, one per edge
    std::uint32_t material = 0;          // 0 to 127
};

struct CompactSurface {
    Float3 vectorA{0, 0, 0};
    Float3 vectorB{0, 0, 0};
    std::uint32_t word24 = 0;
    std::uint32_t lowByte = 0;
    std::uint32_t byteSize = 0;
    std::uint32_t rootOffset = 0;
    std::vector<Float3> points;  // every point a triangle uses, once, in the order of first use
    std::vector<SurfaceTriangle> triangles;
    std::uint32_t ledgeCount = 0;
};

inline constexpr std::uint32_t kMaxCompactPoints = 65536;
// Offsets that may wait on the reader's stack below the node being read.
inline constexpr std::uint64_t kMaxLedgeTreeStack = 4096;

// Reads one surface. On failure returns nothing with the reason in `error`
// (replaced); on success `error` is left as it was.
std::optional<CompactSurface> readCompactSurface(std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace tvx::assets
