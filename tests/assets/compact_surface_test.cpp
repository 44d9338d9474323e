// Compact collision surfaces: every message from a damaged surface, the
// visiting order and point sharing, the limits on the tree walk and the
// number of points, and the guard against ledges laid over one another.

#include "assets/compact_surface.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <cstring>

#include "alloc_counter.h"
#include "level_writer.h"
#include "levels.h"

namespace tvx::assets {
namespace {

namespace qvt = sampledata::qvt;
using sampledata::Bytes;

// A surface of `size` zero bytes with a fitting size word and the root at
// `root`, filled in word by word.
struct Raw {
    Bytes b;
    explicit Raw(std::size_t size, std::uint32_t root = 48) : b(size, 0) {
        qvt::fitSurfaceSize(b);
        put(32, root);
    }
    void put(std::size_t at, std::uint32_t v) { qvt::patch32(b, at, v); }
    void put16(std::size_t at, std::uint16_t v) {
        b.at(at) = static_cast<std::uint8_t>(v);
        b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
    }
    void inner(std::size_t node, std::int32_t right) { put(node, static_cast<std::uint32_t>(right)); }
    void leaf(std::size_t node, std::int32_t ledgeOffset) {
        put(node, 0);
        put(node + 4, static_cast<std::uint32_t>(ledgeOffset));
    }
    void ledge(std::size_t at, std::int32_t pointBase, std::uint16_t triangles) {
        put(at, static_cast<std::uint32_t>(pointBase));
        put16(at + 12, triangles);
    }
    void triangle(std::size_t at, std::uint32_t material, std::array<std::uint32_t, 3> edges) {
        put(at, material << 24);
        for (std::size_t e = 0; e < 3; ++e) put(at + 4 + 4 * e, edges[e]);
    }
    void point(std::size_t at, const Float3& p) {
        for (std::size_t i = 0; i < 3; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, &p[i], 4);
            put(at + 4 * i, bits);
        }
    }
};

std::string failure(const Bytes& bytes) {
    std::string error = "untouched";
    EXPECT_FALSE(readCompactSurface(bytes, error));
    return error;
}

CompactSurface read(const Bytes& bytes) {
    std::string error;
    const auto s = readCompactSurface(bytes, error);
    EXPECT_TRUE(s) << error;
    return s ? *s : CompactSurface{};
}

// One leaf at 48 naming a ledge at 76 of one triangle over points at 108.
Raw oneTriangle() {
    Raw r(156);
    r.leaf(48, 28);
    r.ledge(76, 32, 1);
    r.triangle(92, 9, {0, 1, 2});
    r.point(108, {1, 2, 3});
    r.point(124, {4, 5, 6});
    r.point(140, {7, 8, 9});
    return r;
}

TEST(CompactSurface, EveryMessageHasItsDamagedSurface) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
    };
    std::vector<Case> cases;
    cases.push_back({"35 bytes", Bytes(35, 0), "compact surface header truncated"});
    {
        Raw r(36);  // passes the size test, but no node fits before the end
        cases.push_back({"36 bytes", r.b, "ledgetree node 0x30 out of range"});
    }
    {
        Raw r(120);
        r.put(28, 100 << 8);
        cases.push_back({"size word", r.b, "compact surface byte_size 100 != array size 120"});
    }
    cases.push_back({"root in the header", Raw(120, 0x20).b, "ledgetree node 0x20 out of range"});
    cases.push_back({"root past the end", Raw(120, 113).b, "ledgetree node 0x71 out of range"});
    {
        // 48 -> right 104, left 76 -> right 104 again.
        Raw r(160);
        r.inner(48, 56);
        r.inner(76, 28);
        r.leaf(104, 36);
        cases.push_back({"shared subtree", r.b, "ledgetree node 0x68 reached twice"});
    }
    {
        Raw r(160);
        r.inner(48, -28);
        cases.push_back({"negative right offset", r.b, "ledgetree node 0x30: bad right offset -28"});
    }
    {
        Raw r = oneTriangle();
        r.leaf(48, -10);
        cases.push_back({"ledge in the header", r.b, "ledge at 38 out of range"});
        r.leaf(48, 156 - 13 - 48);
        cases.push_back({"ledge past the end", r.b, "ledge at 143 out of range"});
    }
    {
        Raw r = oneTriangle();
        r.b.resize(76 + 16 + 3);  // the triangle's first word does not fit
        qvt::fitSurfaceSize(r.b);
        cases.push_back({"triangle past the end", r.b, "ledge triangle out of range"});
    }
    {
        Raw r(200);
        r.inner(48, 56);
        r.leaf(76, 80);   // both leaves name the ledge at 156
        r.leaf(104, 52);
        r.ledge(156, 0, 0);
        cases.push_back({"shared ledge", r.b, "ledge at 156 shared by two leaves"});
    }
    {
        Raw r = oneTriangle();
        r.put(76, static_cast<std::uint32_t>(-77));  // point base -1
        cases.push_back({"point before the data", r.b, "compact point out of range"});
        r.put(76, 32);
        r.put(104, 3);  // the third point would start at 156
        cases.push_back({"point past the end", r.b, "compact point out of range"});
    }
    for (const Case& c : cases) EXPECT_EQ(failure(c.bytes), c.message) << c.what;
}

TEST(CompactSurface, HeaderValuesAndOneTriangle) {
    Raw r = oneTriangle();
    r.point(0, {0.5f, 1.5f, 2.5f});
    r.point(12, {3, 4, 5});
    r.put(24, 0xDEADBEEF);
    r.b[28] = 0x7A;
    std::string error = "untouched";
    const auto s = readCompactSurface(r.b, error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(s->vectorA, (Float3{0.5f, 1.5f, 2.5f}));
    EXPECT_EQ(s->vectorB, (Float3{3, 4, 5}));
    EXPECT_EQ(s->word24, 0xDEADBEEFu);
    EXPECT_EQ(s->lowByte, 0x7Au);
    EXPECT_EQ(s->byteSize, 156u);
    EXPECT_EQ(s->rootOffset, 48u);
    EXPECT_EQ(s->ledgeCount, 1u);
    ASSERT_EQ(s->triangles.size(), 1u);
    EXPECT_EQ(s->triangles[0].material, 9u);
    EXPECT_EQ(s->points, (std::vector<Float3>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    // Bit 31 of the first word and the high edge bits are not read.
    r.put(92, 0xFF000000);
    r.put(96, 0xABCD0000);
    const CompactSurface high = read(r.b);
    EXPECT_EQ(high.triangles[0].material, 0x7Fu);
    EXPECT_EQ(high.points[0], (Float3{1, 2, 3}));
}

TEST(CompactSurface, PointsAreSharedByOffsetNotByValue) {
    Raw r(220);
    r.leaf(48, 28);
    r.ledge(76, 48, 2);
    r.triangle(92, 0, {0, 1, 2});
    r.triangle(108, 0, {2, 1, 3});
    for (std::size_t i = 0; i < 4; ++i) r.point(124 + 16 * i, {1, 1, 1});  // equal values, four offsets
    const CompactSurface s = read(r.b);
    ASSERT_EQ(s.points.size(), 4u);
    EXPECT_EQ(s.triangles[1].point[0], 2);
    EXPECT_EQ(s.triangles[1].point[1], 1);
    EXPECT_EQ(s.triangles[1].point[2], 3);
}

TEST(CompactSurface, EdgeWordsPastTheEndNameThePointBase) {
    // The last triangle's first word fits, its edges do not: point index 0.
    Raw r(48 + 28 + 16 + 4);
    r.leaf(48, 28);
    r.ledge(76, -28, 1);  // point base 48: the leaf's own bytes
    const CompactSurface s = read(r.b);
    ASSERT_EQ(s.triangles.size(), 1u);
    EXPECT_EQ(s.points.size(), 1u);
    EXPECT_EQ(s.points[0][0], 0.0f);
}

TEST(CompactSurface, LeafLedgeAtTheNodeItselfAndEmptyLedges) {
    // Ledge offset 0: the ledge is read from the leaf's own bytes (no
    // triangles here), and it still counts.
    Raw r(120);
    r.inner(48, 56);
    r.leaf(76, 0);
    r.leaf(104, 0);
    const CompactSurface s = read(r.b);
    EXPECT_EQ(s.ledgeCount, 2u);
    EXPECT_TRUE(s.triangles.empty());
    EXPECT_TRUE(s.points.empty());
}

TEST(CompactSurface, RightSubtreeIsVisitedFirst) {
    // Inner node 48 with right offset 100: the leaf at 148 before the one at 76.
    Raw r(260);
    r.inner(48, 100);
    r.leaf(76, 104);   // ledge 180, material 1
    r.leaf(148, 64);   // ledge 212, material 2
    r.ledge(180, 32, 1);
    r.triangle(196, 1, {0, 0, 0});
    r.ledge(212, 32, 1);
    r.triangle(228, 2, {0, 0, 0});
    r.point(244, {2, 2, 2});
    const CompactSurface s = read(r.b);
    ASSERT_EQ(s.triangles.size(), 2u);
    EXPECT_EQ(s.triangles[0].material, 2u);
    EXPECT_EQ(s.triangles[1].material, 1u);
    // The ledge at 180 has its point at 212, inside the other ledge's header.
    EXPECT_EQ(s.points.size(), 2u);
}

TEST(CompactSurface, SmallestLegalRightOffsetReadsTheNodeInsideItsParent) {
    // A right offset of 1 puts the right child one byte into its parent;
    // both children lie above the parent, so no walk can return to it (the
    // reached-twice guard stays for shared subtrees). Here the child at 49
    // is a leaf: bytes 49-52 are zero and its ledge offset is bytes 53-56.
    Raw r(228);
    r.inner(48, 1);
    r.put(53, 120 - 49);
    r.leaf(76, 180 - 76);
    r.ledge(120, 32, 1);
    r.triangle(136, 5, {0, 0, 0});
    r.point(152, {1, 0, 0});
    r.ledge(180, 32, 1);
    r.triangle(196, 6, {0, 0, 0});
    r.point(212, {2, 0, 0});
    const CompactSurface s = read(r.b);
    EXPECT_EQ(s.ledgeCount, 2u);
    ASSERT_EQ(s.triangles.size(), 2u);
    EXPECT_EQ(s.triangles[0].material, 5u);  // the right child first
    EXPECT_EQ(s.triangles[1].material, 6u);
    EXPECT_EQ(s.points, (std::vector<Float3>{{1, 0, 0}, {2, 0, 0}}));
}

// A chain of `inner` inner nodes 56 bytes apart, each with its right child
// the next one; every left child and the last right child are leaves whose
// ledge is the leaf itself (no triangles).
Bytes rightChain(std::size_t inner) {
    Raw r(48 + 56 * (inner + 1));
    for (std::size_t k = 0; k < inner; ++k) {
        r.inner(48 + 56 * k, 56);
        r.leaf(48 + 56 * k + 28, 0);
    }
    r.leaf(48 + 56 * inner, 0);
    return r.b;
}

TEST(CompactSurface, TheStackHoldsAtMost4096WaitingOffsets) {
    // 4097 inner nodes: the deepest one has 4096 offsets waiting below it.
    EXPECT_EQ(read(rightChain(4097)).ledgeCount, 4098u);
    const std::uint64_t deepest = 48 + 56 * 4097;
    EXPECT_EQ(failure(rightChain(4098)), fmt::format("ledgetree node 0x{:x}: bad right offset 56", deepest));
}

// Two ledges with `first` and `second` distinct points.
Bytes ledgesWithPoints(std::uint32_t first, std::uint32_t second) {
    std::vector<qvt::SurfaceLedge> ledges(2);
    for (std::size_t l = 0; l < 2; ++l) {
        const std::uint32_t count = l == 0 ? first : second;
        for (std::uint32_t i = 0; i < count; ++i) ledges[l].points.push_back({static_cast<float>(i), 0, 0});
        for (std::uint32_t i = 0; i < count; i += 3) {
            ledges[l].triangles.push_back({i, std::min(i + 1, count - 1), std::min(i + 2, count - 1)});
        }
    }
    return qvt::writeCompactSurface(ledges).bytes;
}

TEST(CompactSurface, AtMost65536Points) {
    EXPECT_EQ(read(ledgesWithPoints(65535, 1)).points.size(), 65536u);
    EXPECT_EQ(failure(ledgesWithPoints(65535, 2)), "too many compact points");
}

TEST(CompactSurface, LedgesLaidOverOneAnotherCannotMultiplyTheTriangles) {
    // 512 leaves name ledges 16 bytes apart in one run of rows; each ledge
    // counts 4096 triangles over the rows after it. Read as they stand, a
    // 120 kB surface would give two million triangles (24 MB).
    constexpr std::uint32_t kLeaves = 512, kTriangles = 4096;
    qvt::SurfaceLayout layout = qvt::writeCompactSurface(std::vector<qvt::SurfaceLedge>(kLeaves));
    Bytes& b = layout.bytes;
    const auto rows = static_cast<std::uint32_t>(b.size());
    b.resize(rows + 16 * (kLeaves + kTriangles), 0);
    for (std::uint32_t row = 0; row < kLeaves + kTriangles; ++row) qvt::patch32(b, rows + 16 * row + 12, kTriangles);
    for (std::uint32_t i = 0; i < kLeaves; ++i) qvt::patch32(b, layout.leaves[i] + 4, rows + 16 * i - layout.leaves[i]);
    qvt::fitSurfaceSize(b);
    const std::size_t before = test::liveHeapBytes();
    test::resetPeakHeapBytes();
    EXPECT_EQ(failure(b), fmt::format("ledge triangles overlap: {} triangles in {} bytes", b.size() / 16 + 1, b.size()));
    EXPECT_LT(test::peakHeapBytes() - before, std::size_t{1} << 20);
}

TEST(CompactSurface, SampleGroundAndRamp) {
    const CompactSurface ground = read(sampledata::groundSurface().bytes);
    EXPECT_EQ(ground.ledgeCount, 3u);
    EXPECT_EQ(ground.triangles.size(), 6u);
    EXPECT_EQ(ground.points.size(), 12u);
    // The right subtree (the +x grass) first, then the asphalt, then the -x grass.
    EXPECT_EQ(ground.triangles[0].material, 2u);
    EXPECT_EQ(ground.triangles[2].material, 1u);
    EXPECT_EQ(ground.triangles[4].material, 2u);
    EXPECT_EQ(ground.points[0], (Float3{4.09375f, 0, -160}));
    const CompactSurface ramp = read(sampledata::rampSurface().bytes);
    EXPECT_EQ(ramp.ledgeCount, 2u);
    EXPECT_EQ(ramp.points.size(), 8u);
}

}  // namespace
}  // namespace tvx::assets
