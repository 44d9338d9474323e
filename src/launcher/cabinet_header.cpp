/*
 * Follows an InstallShield header's offsets, counts and lists through a byte span and stops with a
 * reason at the first that leads outside it. HeaderWalk takes the version and descriptor offset
 * first, because the later checks choose record layouts and base addresses from them, then the
 * file table, the file groups and the components. The little-endian reads check nothing
 * themselves, so a size test must cover the bytes before each read. Offsets are added in 64 bits,
 * so 32-bit values from the file cannot wrap a sum.
 */
#include "launcher/cabinet_header.h"

#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/file_io.h"
#include "core/little_endian.h"

namespace tvx::launcher {
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kSignature = 0x28635349;  // "ISc("
constexpr std::uint64_t kCommonHeader = 20;
// Group slots start at 0x3e and take 4 * 71 bytes, up to 0x15a; component slots take as many
// again, up to 0x276.
constexpr std::uint64_t kDescriptorRead = 0x276;  // through the 71 group and 71 component slots
constexpr int kSlots = 71;
constexpr int kFirstUnicodeVersion = 17;
constexpr std::uint16_t kLinkPrevious = 1;
constexpr int kMaxLinkChain = 1024;

// Good for one run: run() moves the flags out, and the bytes are borrowed, so they must outlive
// the walk.
class HeaderWalk {
public:
    explicit HeaderWalk(std::span<const std::uint8_t> bytes) : b_(bytes) {
        for (std::size_t at = b_.size(); at-- > 0;) {
            if (b_[at] == 0) {
                lastNul_ = at;
                break;
            }
        }
    }

    bool run(std::string& reason, CabinetHeaderInfo* info) {
        const bool ok = walk();
        if (!ok) reason = reason_;
        if (ok && info) *info = {major_, std::move(flags_)};
        return ok;
    }

private:
    bool walk() {
        if (b_.size() < kCommonHeader) return fail("shorter than its common header");
        if (b_.size() > kMaxCabinetHeader) return fail("larger than 16 MiB");
        if (le32(0) != kSignature) return fail("no cabinet signature");
        major_ = cabinetMajorVersion(le32(4));
        // string() looks for a single zero byte, which would not prove that a UTF-16 name ends.
        if (major_ >= kFirstUnicodeVersion) return fail(fmt::format("major version {} (UTF-16 names)", major_));
        descriptor_ = le32(12);
        if (le32(16) == 0) return fail("no cabinet descriptor");
        if (!has(descriptor_, kDescriptorRead)) return fail("cabinet descriptor past the end");
        return fileTable() && groups() && components();
    }

    bool fail(std::string reason) {
        reason_ = std::move(reason);
        return false;
    }

    // Subtracts instead of adding so that no sum can overflow: in 100 bytes, 20 bytes at 90 fail
    // because only 10 are left.
    bool has(std::uint64_t at, std::uint64_t count) const { return at <= b_.size() && count <= b_.size() - at; }
    std::uint32_t le32(std::uint64_t at) const { return core::readLe32(b_.data() + at); }
    std::uint16_t le16(std::uint64_t at) const { return core::readLe16(b_.data() + at); }
    // A string the library reads: it must end inside the file, that is before
    // the file's last NUL (a search from each string would take time in the
    // square of a header whose many names start in one long run of text).
    bool string(std::uint64_t at) const { return lastNul_ && at <= *lastNul_; }
    bool layout5() const { return major_ == 0 || major_ == 5; }

    bool fileTable() {
        const std::uint64_t d = descriptor_;
        table_ = d + le32(d + 0x0c);
        const std::uint64_t directories = le32(d + 0x1c);
        files_ = le32(d + 0x28);
        // Also bounds both counts by the file's size, so the loops and vectors below cannot grow
        // past what 16 MiB can hold.
        if (!has(table_, 4 * (directories + files_))) return fail("file table past the end");
        for (std::uint64_t i = 0; i < directories; ++i) {
            if (!string(table_ + le32(table_ + 4 * i))) return fail(fmt::format("directory name {} past the end", i));
        }
        std::vector<std::uint64_t> descriptors;
        for (std::uint64_t i = 0; i < files_; ++i) {
            // The older layout finds each file through an offset slot after the directory slots;
            // the newer one has 0x57-byte records in a row, so file 2 starts 0xae bytes after file
            // 0.
            const std::uint64_t at =
                layout5() ? table_ + le32(table_ + 4 * (directories + i)) : table_ + le32(d + 0x2c) + 0x57 * i;
            if (!has(at, layout5() ? (major_ == 5 ? 0x3a : 0x2a) : 0x57)) {
                return fail(fmt::format("file descriptor {} past the end", i));
            }
            if (!string(table_ + le32(at + (layout5() ? 0 : 0x3a)))) return fail(fmt::format("file name {} past the end", i));
            descriptors.push_back(at);
            // Pushed for each file in table order, so a flag's index is the file's index.
            flags_.push_back(le16(at + (layout5() ? 0x08 : 0)));
        }
        return layout5() || linksEnd(descriptors);
    }

    // Version-6 files can stand for an earlier file; saving one follows the
    // chain by recursion, so every chain must end, and soon.
    bool linksEnd(const std::vector<std::uint64_t>& descriptors) {
        // Lengths count the file itself and are kept between starts, so no file is walked twice.
        // With 0 linking to 1 and 1 to 2, the walk stops at 2 with length 1, then unwinds to give
        // 1 length 2 and 0 length 3. A link index outside the table ends a chain; meeting a -1
        // means a loop.
        std::vector<int> length(descriptors.size(), 0);  // 0 unknown, -1 on the current walk
        for (std::size_t start = 0; start < descriptors.size(); ++start) {
            std::vector<std::size_t> walk;
            std::size_t at = start;
            while (length[at] == 0 && (b_[descriptors[at] + 0x54] & kLinkPrevious) != 0 &&
                   le32(descriptors[at] + 0x4c) < descriptors.size()) {
                length[at] = -1;
                walk.push_back(at);
                at = le32(descriptors[at] + 0x4c);
            }
            if (length[at] == -1) return fail(fmt::format("file {} links back to itself", start));
            if (length[at] == 0) length[at] = 1;
            int depth = length[at];
            for (auto i = walk.rbegin(); i != walk.rend(); ++i) length[*i] = ++depth;
            if (depth > kMaxLinkChain) return fail(fmt::format("file {} links through {} files", start, depth));
        }
        return true;
    }

    // Walks every list of 12-byte nodes (name, descriptor, next) from the
    // slots at `slots`; `visit` checks each node's descriptor.
    template <typename Visit>
    bool lists(std::uint64_t slots, const char* what, Visit&& visit) {
        // One set serves all the slots, so a node reached from two lists is refused just like a
        // loop.
        std::set<std::uint32_t> seen;
        for (int slot = 0; slot < kSlots; ++slot) {
            // Offset 0 ends a list. The step to the next node reads at node + 8, which the body
            // has by then checked to be inside the file.
            for (std::uint32_t node = le32(slots + 4 * slot); node != 0; node = le32(descriptor_ + node + 8)) {
                if (!seen.insert(node).second) return fail(fmt::format("{} list does not end", what));
                if (!has(descriptor_ + node, 12)) return fail(fmt::format("{} list past the end", what));
                const std::uint32_t desc = le32(descriptor_ + node + 4);
                if (desc == 0) return fail(fmt::format("{} without a descriptor", what));
                // The visitor has already recorded its own reason through fail().
                if (!visit(descriptor_ + desc)) return false;
            }
        }
        return true;
    }

    bool optionalString(std::uint32_t offset) const { return offset == 0 || string(descriptor_ + offset); }

    bool groups() {
        // 84 bytes up to version 5 and 30 after it.
        const std::uint64_t size = 4 + (major_ <= 5 ? 0x48 : 0x12) + 8;
        return lists(descriptor_ + 0x3e, "file group", [&](std::uint64_t at) {
            if (!has(at, size) || !optionalString(le32(at))) return fail("file group past the end");
            return true;
        });
    }

    bool components() {
        // A 16-bit group count sits here with a 32-bit table offset right behind it, hence the 6
        // bytes added in the check below.
        const std::uint64_t countAt = 4 + (layout5() ? 0x6c : 0x6b);
        return lists(descriptor_ + 0x15a, "component", [&](std::uint64_t at) {
            if (!has(at, countAt + 6) || !optionalString(le32(at))) return fail("component past the end");
            const std::uint64_t count = le16(at + countAt);
            if (count > kSlots) return fail(fmt::format("component with {} file groups", count));
            const std::uint32_t table = le32(at + countAt + 2);
            // Without groups the table offset is not followed, so it may be anything.
            if (count == 0) return true;
            if (table == 0 || !has(descriptor_ + table, 4 * count)) return fail("component group table past the end");
            for (std::uint64_t i = 0; i < count; ++i) {
                if (!optionalString(le32(descriptor_ + table + 4 * i))) return fail("component group name past the end");
            }
            return true;
        });
    }

    std::span<const std::uint8_t> b_;
    // Empty when the header has no zero byte at all; every string check then fails.
    std::optional<std::uint64_t> lastNul_;
    int major_ = 0;
    std::uint64_t descriptor_ = 0;
    std::uint64_t table_ = 0;
    std::uint64_t files_ = 0;
    std::vector<std::uint16_t> flags_;
    std::string reason_;
};

}  // namespace

// The top byte selects the encoding: 0x01005000 gives 5 from bits 12 to 15, and 0x020004B0 gives
// 12 from 1200 / 100. An unknown top byte gives 0, which HeaderWalk reads with the version 5
// offsets but a shorter file descriptor.
int cabinetMajorVersion(std::uint32_t versionWord) {
    switch (versionWord >> 24) {
    case 1:
        return static_cast<int>((versionWord >> 12) & 0xF);
    case 2:
    case 4:
        return static_cast<int>((versionWord & 0xFFFF) / 100);
    default:
        return 0;
    }
}

bool checkCabinetHeader(std::span<const std::uint8_t> header, std::string& reason, CabinetHeaderInfo* info) {
    return HeaderWalk(header).run(reason, info);
}

bool checkCabinetHeaderFile(const fs::path& file, std::string& reason, CabinetHeaderInfo* info) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) {
        reason = ec.message();
        return false;
    }
    // Keeps an oversized file out of memory; the walk tests the size again for callers that pass
    // bytes directly.
    if (size > kMaxCabinetHeader) {
        reason = "larger than 16 MiB";
        return false;
    }
    std::string bytes, error;
    if (core::readWholeFile(file, bytes, error) != core::ReadStatus::Ok) {
        reason = error.empty() ? "cannot be read" : error;
        return false;
    }
    return checkCabinetHeader(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), reason,
                              info);
}

}  // namespace tvx::launcher
