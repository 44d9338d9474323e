// Clip trees: the checks of the node and plane arrays, and the walk of a
// point through the sample strip's tree and through broken trees.

#include "assets/clip_bsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "level_fixtures.h"
#include "level_writer.h"

namespace tvx::assets {
namespace {

namespace qvt = sampledata::qvt;
using sampledata::Bytes;

// The lengths of the two lists are passed as the counts, so counts and byte arrays agree and a
// failure here comes from the node indices. The id 0x48 shows up at the start of the error text.
std::optional<ClipBsp> make(const std::vector<qvt::ClipNode>& nodes, const std::vector<qvt::ClipPlane>& planes,
                            std::string& error) {
    const Bytes n = qvt::clipNodeBytes(nodes), p = qvt::clipPlaneBytes(planes);
    return makeClipBsp(0x48, 4, {1, 2, 3}, {4, 5, 6}, static_cast<std::uint32_t>(nodes.size()), n,
                       static_cast<std::uint32_t>(planes.size()), p, error);
}

// For trees that should pass the checks. A failure is recorded without ending the test, and the
// empty tree returned then makes classify give -1 instead of an empty optional being read.
ClipBsp tree(const std::vector<qvt::ClipNode>& nodes, const std::vector<qvt::ClipPlane>& planes) {
    std::string error;
    auto t = make(nodes, planes, error);
    EXPECT_TRUE(t) << error;
    return t ? *t : ClipBsp{};
}

TEST(ClipBsp, ArraysAreCheckedBeforeUse) {
    const Bytes nodes = qvt::clipNodeBytes({{0, -1, -2}, {0, 0, -2}});
    const Bytes planes = qvt::clipPlaneBytes({{7, 1, 0, 0, 0}});
    const std::string mismatch = "zrClipBSP 0x48: node/plane array size mismatch";
    struct Case {
        const char* what;
        std::uint32_t nodeCount;
        std::optional<std::span<const std::uint8_t>> nodeBytes;
        std::uint32_t planeCount;
        std::optional<std::span<const std::uint8_t>> planeBytes;
        std::string message;
    };
    // Two nodes take 24 bytes, so 20 bytes cut the second node short.
    const std::span<const std::uint8_t> twenty(nodes.data(), 20);
    // Each case changes one input of the good call further down. A member that is absent is
    // refused even when its count is 0, which an empty but present array would match.
    const std::vector<Case> cases = {
        {"20 node bytes for 2 nodes", 2, twenty, 1, planes, mismatch},
        {"no node member", 2, std::nullopt, 1, planes, mismatch},
        {"no plane member", 2, nodes, 1, std::nullopt, mismatch},
        {"no plane member, no planes", 0, std::span<const std::uint8_t>(), 0, std::nullopt, mismatch},
        {"plane count", 2, nodes, 2, planes, mismatch},
        // 12 x 0x15555556 is 8 in 32-bit arithmetic.
        {"node count that wraps", 0x15555556, std::span<const std::uint8_t>(nodes.data(), 8), 1, planes, mismatch},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(makeClipBsp(0x48, 0, {}, {}, c.nodeCount, c.nodeBytes, c.planeCount, c.planeBytes, error))
            << c.what;
        EXPECT_EQ(error, c.message) << c.what;
    }
    // A successful call must leave the caller's error text alone, so it starts with a marker and
    // not empty.
    std::string error = "untouched";
    const auto t = makeClipBsp(0x48, 4, {1, 2, 3}, {4, 5, 6}, 2, nodes, 1, planes, error);
    ASSERT_TRUE(t);
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(t->chunkId, 0x48u);
    EXPECT_EQ(t->valueF001, 4u);
    EXPECT_EQ(t->vectorF003, (Float3{4, 5, 6}));
    ASSERT_EQ(t->nodes.size(), 2u);
    EXPECT_EQ(t->nodes[1].front, 0);
    EXPECT_EQ(t->planes[0].word0, 7u);
    EXPECT_EQ(t->planes[0].a, 1.0f);
}

// Only ranges are checked: a plane index must name one of the planes, a child must be below the
// node count, and a negative child is a leaf of any value.
TEST(ClipBsp, NodesMustNameTheirArrays) {
    const std::vector<qvt::ClipPlane> planes(2);
    struct Case {
        qvt::ClipNode node;
        bool ok;
    };
    // With three nodes and two planes, child 3 and plane 2 are each one too far. Child 2 is the
    // tested node itself and passes, as does {1, 0, 0}, which leads back to the root, so accepted
    // trees can still hold loops. A plane index has no leaf meaning, so -1 fails there.
    const Case cases[] = {
        {{0, -5, 3}, false}, {{0, -5, 2}, true}, {{0, 3, -1}, false}, {{2, -1, -1}, false},
        {{-1, -1, -1}, false}, {{1, 0, 0}, true},
    };
    for (const Case& c : cases) {
        std::string error;
        // The tested node comes third, after two good ones, so the check has to reach the end of
        // the array.
        const auto t = make({{0, 1, 2}, {1, -1, -1}, c.node}, planes, error);
        EXPECT_EQ(t.has_value(), c.ok) << c.node.plane << " " << c.node.front << " " << c.node.back;
        EXPECT_EQ(error, c.ok ? "" : "zrClipBSP 0x48: node index out of range");
    }
}

TEST(ClipBsp, ClassifyPointsOfTheSampleStrip) {
    std::string error;
    const auto level = test::readLevel(sampledata::dragStripChunks(), error);
    ASSERT_TRUE(level) << error;
    ASSERT_EQ(level->clipTrees.size(), 1u);
    const ClipBsp& clip = level->clipTrees[0];
    // A NaN coordinate has to end in the outside leaf, -3, like a point beyond the planes.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Float3 point;
        std::int32_t leaf;
    };
    // Inside the grass (-2): x from -160 to 160, z from -156 to 404, planes inclusive.
    const Case cases[] = {
        {{2, 0, 10}, -2},        {{0, 50, 400}, -2},   {{-160, 0, 10}, -2},   {{160, 0, 404}, -2},
        {{-160.5f, 0, 10}, -3},  {{161, 0, 10}, -3},   {{0, 0, -156.5f}, -3}, {{0, 0, 405}, -3},
        {{nan, 0, 10}, -3},      {{0, 0, nan}, -3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clip.classify(c.point), c.leaf) << c.point[0] << " " << c.point[1] << " " << c.point[2];
    }
}

// The walk stops by itself after one step more than there are nodes and returns the node it stands
// at. A result of 0 or more therefore means a loop, while leaves are negative.
TEST(ClipBsp, WalksThatCannotFinish) {
    const qvt::ClipPlane ground{0, 0, 1, 0, 0};  // y >= 0 in front
    // One node: on the plane counts as in front.
    const ClipBsp single = tree({{0, -2, -3}}, {ground});
    EXPECT_EQ(single.classify({0, 0, 0}), -2);
    EXPECT_EQ(single.classify({0, -1, 0}), -3);
    // Two nodes that name each other: node 1 after three steps.
    const ClipBsp loop = tree({{0, 1, -3}, {0, 0, -3}}, {ground});
    // The point is in front both times, so the walk goes 0, 1, 0, 1. Below the ground it leaves at
    // the first node with -3, so a loop harms only the points that enter it.
    EXPECT_EQ(loop.classify({0, 1, 0}), 1);
    EXPECT_EQ(loop.classify({0, -1, 0}), -3);
    // A node that refers to itself: node 0 after two steps.
    EXPECT_EQ(tree({{0, 0, -3}}, {ground}).classify({0, 1, 0}), 0);
    // Trees that cannot be walked (made without the checks).
    EXPECT_EQ(ClipBsp{}.classify({0, 0, 0}), -1);
    // Changing a finished tree by hand goes round makeClipBsp, so classify has to test plane and
    // child indices itself and answer -1 instead of reading past an array.
    ClipBsp bad = single;
    bad.planes.clear();
    EXPECT_EQ(bad.classify({0, 0, 0}), -1);
    bad = loop;
    // Only nodes 0 and 1 exist. The point lies in front of the plane and is sent to node 7.
    bad.nodes[0].front = 7;
    EXPECT_EQ(bad.classify({0, 1, 0}), -1);
}

}  // namespace
}  // namespace tvx::assets
