/*
 * Unpacks a packed collision surface into flat point and triangle lists. readCompactSurface
 * decodes the header, then SurfaceReader walks the binary tree from the root offset; each leaf
 * leads to a ledge, the ledge to its triangles, and each triangle corner to a point. Offsets below
 * the root are relative to the node or ledge that holds them. The first failure stops the walk,
 * and the partly filled surface is discarded.
 */
#include "assets/compact_surface.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

namespace tvx::assets {

namespace {

constexpr std::uint64_t kHeaderRead = 36;
constexpr std::int64_t kFirstBody = 48;  // no node or ledge starts inside the header
constexpr std::int64_t kNodeSize = 28;
constexpr std::int64_t kNodeRead = 8;
constexpr std::int64_t kLedgeRead = 14;
constexpr std::int64_t kLedgeHeader = 16;
constexpr std::int64_t kTriangleSize = 16;
constexpr std::int64_t kPointStride = 16;
constexpr std::int64_t kPointRead = 12;
constexpr std::uint64_t kLedgeKey = std::uint64_t{1} << 63;  // keeps ledge offsets apart from node offsets

// Reads at offsets the caller has checked.
template <class T>
T at(const std::uint8_t* data, std::int64_t offset) {
    T out;
    std::memcpy(&out, data + offset, sizeof out);
    return out;
}

// Fills the CompactSurface passed in, which must outlive the reader along with the bytes. One
// instance serves one walk, since visited_ and pointByOffset_ are not reset.
class SurfaceReader {
public:
    SurfaceReader(std::span<const std::uint8_t> bytes, CompactSurface& out)
        : data_(bytes.data()), size_(static_cast<std::int64_t>(bytes.size())), out_(out) {}

    // Walks the ledge tree from the root; false with the reason in `error_`.
    bool walk();
    std::string& error() { return error_; }

private:
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }
    // Subtracting from size_ rather than adding to offset keeps the test free of overflow.
    bool fits(std::int64_t offset, std::int64_t length) const {
        return offset >= 0 && offset <= size_ && length <= size_ - offset;
    }
    bool readLeaf(std::int64_t node);
    bool readTriangle(std::int64_t pointBase, std::int64_t at);
    bool pointIndex(std::int64_t pointBase, std::uint32_t edge, std::uint16_t& index);

    const std::uint8_t* data_;
    std::int64_t size_;
    CompactSurface& out_;
    std::string error_;
    std::unordered_set<std::uint64_t> visited_;
    // Keyed by byte offset, not coordinates: equal points stored at two offsets stay separate.
    std::unordered_map<std::int64_t, std::uint32_t> pointByOffset_;
};

bool SurfaceReader::walk() {
    std::vector<std::uint64_t> stack{out_.rootOffset};
    while (!stack.empty()) {
        const std::uint64_t offset = stack.back();
        // Both children lie after their parent, so the walk cannot loop, but two parents could
        // reach one child; refusing that keeps shared subtrees from multiplying the work.
        if (!visited_.insert(offset).second) return fail(fmt::format("ledgetree node 0x{:x} reached twice", offset));
        // Offsets on the stack stay below 2^33: a root word plus positive i32 steps.
        const auto node = static_cast<std::int64_t>(offset);
        if (node < kFirstBody || !fits(node, kNodeRead)) {
            return fail(fmt::format("ledgetree node 0x{:x} out of range", offset));
        }
        const auto right = at<std::int32_t>(data_, node);
        if (right == 0) {
            if (!readLeaf(node)) return false;
            stack.pop_back();
            continue;
        }
        if (right < 0 || stack.size() - 1 > kMaxLedgeTreeStack) {
            return fail(fmt::format("ledgetree node 0x{:x}: bad right offset {}", offset, right));
        }
        // The right subtree is read before the left one, which follows the node.
        stack.back() = offset + kNodeSize;
        // A node at 48 with right offset 56 turns its own slot into 76, the left child, and puts
        // 104 on top to be read next.
        stack.push_back(offset + static_cast<std::uint64_t>(right));
    }
    return true;
}

bool SurfaceReader::readLeaf(std::int64_t node) {
    // The ledge offset counts from the leaf node and may be negative; the point offset below
    // counts from the ledge and is only checked once a corner uses it.
    const std::int64_t ledge = node + at<std::int32_t>(data_, node + 4);
    if (ledge < kFirstBody || !fits(ledge, kLedgeRead)) return fail(fmt::format("ledge at {} out of range", ledge));
    if (!visited_.insert(static_cast<std::uint64_t>(ledge) | kLedgeKey).second) {
        return fail(fmt::format("ledge at {} shared by two leaves", ledge));
    }
    ++out_.ledgeCount;
    const auto count = at<std::uint16_t>(data_, ledge + 12);
    const std::int64_t pointBase = ledge + at<std::int32_t>(data_, ledge);
    for (std::int64_t t = 0; t < count; ++t) {
        if (!readTriangle(pointBase, ledge + kLedgeHeader + kTriangleSize * t)) return false;
    }
    return true;
}

bool SurfaceReader::readTriangle(std::int64_t pointBase, std::int64_t offset) {
    if (!fits(offset, 4)) return fail("ledge triangle out of range");
    // Ledges that do not overlap hold fewer triangles than the data has
    // 16-byte rows. Ledges laid over one another could otherwise make a
    // small surface list the same bytes many times over.
    const auto triangles = static_cast<std::int64_t>(out_.triangles.size()) + 1;
    if (triangles * kTriangleSize > size_) {
        return fail(fmt::format("ledge triangles overlap: {} triangles in {} bytes", triangles, size_));
    }
    SurfaceTriangle triangle;
    // Bits 24 to 30 hold the material; the top bit is dropped, so 0x85000000 gives 5.
    triangle.material = (at<std::uint32_t>(data_, offset) >> 24) & 0x7F;
    for (int e = 0; e < 3; ++e) {
        const std::int64_t word = offset + 4 + 4 * e;
        // An edge word past the end of the data counts as 0, which picks the point at pointBase.
        const std::uint32_t edge = fits(word, 4) ? at<std::uint32_t>(data_, word) : 0;
        if (!pointIndex(pointBase, edge, triangle.point[e])) return false;
    }
    out_.triangles.push_back(triangle);
    return true;
}

bool SurfaceReader::pointIndex(std::int64_t pointBase, std::uint32_t edge, std::uint16_t& index) {
    // The low 16 bits select the point: 0x00050003 gives pointBase + 48.
    const std::int64_t point = pointBase + kPointStride * (edge & 0xFFFF);
    if (!fits(point, kPointRead)) return fail("compact point out of range");
    const auto [it, added] = pointByOffset_.try_emplace(point, static_cast<std::uint32_t>(out_.points.size()));
    if (added) out_.points.push_back(at<Float3>(data_, point));
    // Indices up to 65535 pass, so the cast below loses nothing.
    if (it->second >= kMaxCompactPoints) return fail("too many compact points");
    index = static_cast<std::uint16_t>(it->second);
    return true;
}

}  // namespace

std::optional<CompactSurface> readCompactSurface(std::span<const std::uint8_t> bytes, std::string& error) {
    if (bytes.size() < kHeaderRead) {
        error = "compact surface header truncated";
        return std::nullopt;
    }
    CompactSurface s;
    const std::uint8_t* d = bytes.data();
    s.vectorA = at<Float3>(d, 0);
    s.vectorB = at<Float3>(d, 12);
    s.word24 = at<std::uint32_t>(d, 24);
    // The size sits in the upper 24 bits: 0x00012C07 gives lowByte 7 and byteSize 300, and no
    // surface of 16 MiB or more can match.
    const auto sizeWord = at<std::uint32_t>(d, 28);
    s.lowByte = sizeWord & 0xFF;
    s.byteSize = sizeWord >> 8;
    s.rootOffset = at<std::uint32_t>(d, 32);
    if (s.byteSize != bytes.size()) {
        error = fmt::format("compact surface byte_size {} != array size {}", s.byteSize, bytes.size());
        return std::nullopt;
    }
    SurfaceReader reader(bytes, s);
    if (!reader.walk()) {
        error = std::move(reader.error());
        return std::nullopt;
    }
    return s;
}

}  // namespace tvx::assets
