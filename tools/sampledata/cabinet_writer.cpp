/*
 * Builds the header and the data cabinets as byte buffers in memory. The groups are first
 * flattened into one list of numbered files; then the volumes are written, which records each
 * file's offset and stored size in that list. The header comes last because its file descriptors
 * need those numbers. It grows by appending names and zeroed structures, and fields are patched in
 * once the position they point to is known. Header offsets count from the cabinet descriptor or
 * from the file table, so each position has its base subtracted before it is stored.
 */
#include "cabinet_writer.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "zip_writer.h"

namespace tvx::sampledata {
namespace {

constexpr std::uint32_t kSignature = 0x28635349;  // "ISc("
constexpr std::uint32_t kDescriptorAt = 0x200;
constexpr std::uint32_t kDescriptorSize = 0x276;
constexpr std::uint32_t kFileTableAt = 0x280;  // from the descriptor
constexpr std::uint32_t kCabinetDataAt = 0x200;
constexpr int kSlots = 71;
constexpr std::uint16_t kFlagCompressed = 4;
constexpr std::size_t kBlockInput = 32 * 1024;  // a deflated block must stay below 64 KiB

// Overwrites bytes that are already there, low byte first. The setters never grow the buffer, so
// the space must be reserved beforehand.
void set16(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 2; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void set32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void set64(Bytes& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Appends `size` zero bytes and returns where they start.
std::uint32_t reserve(Bytes& b, std::size_t size) {
    const auto at = static_cast<std::uint32_t>(b.size());
    // The resize can move the buffer, which is why callers keep positions and not pointers.
    b.resize(b.size() + size, 0);
    return at;
}

// Returns the position from the start of the buffer; callers subtract the base that the field
// counts from.
std::uint32_t appendString(Bytes& b, const std::string& text) {
    const auto at = static_cast<std::uint32_t>(b.size());
    putText(b, text);
    b.push_back(0);
    return at;
}

// The bytes a data cabinet holds for one file: as they are, or deflated
// blocks of at most 32 KiB, each a 16-bit length and a raw deflate stream.
Bytes payloadOf(const CabinetFile& file) {
    if (!file.compressed) return file.data;
    Bytes out;
    // A file of 70,000 bytes becomes blocks of 32,768, 32,768 and 4,464 input bytes. An empty file
    // gets no block at all, so its payload is empty.
    for (std::size_t at = 0; at < file.data.size(); at += kBlockInput) {
        const auto end = file.data.begin() + static_cast<std::ptrdiff_t>(std::min(file.data.size(), at + kBlockInput));
        const Bytes block = deflateRaw(Bytes(file.data.begin() + static_cast<std::ptrdiff_t>(at), end));
        put16(out, static_cast<std::uint32_t>(block.size()));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// Ties a file to its index and to where its bytes went. It points into the caller's groups, so
// these must stay alive and unmoved while the set is written. The last two fields are zero until
// writeVolumes has run.
struct Placed {
    const CabinetFile* file = nullptr;
    std::uint32_t index = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t compressedSize = 0;
};

// Data cabinets pass 0 for both descriptor values, as only the header file holds a descriptor.
void putCommonHeader(Bytes& b, std::uint32_t version, std::uint32_t descriptorAt, std::uint32_t descriptorSize) {
    set32(b, 0, kSignature);
    set32(b, 4, version);
    set32(b, 8, 0);
    set32(b, 12, descriptorAt);
    set32(b, 16, descriptorSize);
}

// Data cabinets: common header, volume header (first and last file of the
// volume), then the file bytes.
std::vector<Bytes> writeVolumes(std::vector<Placed>& placed, std::uint32_t version) {
    std::vector<Bytes> volumes;
    for (Placed& p : placed) {
        // Volumes count from 1. With two volumes begun, a file for volume 2 continues, one for 3
        // opens the next, and 1 or 4 throws. The empty() test below also rejects volume 0 for the
        // first file, which would otherwise equal the size.
        const bool opens = p.file->volume == volumes.size() + 1;
        if (!opens && (volumes.empty() || p.file->volume != volumes.size())) {
            throw std::invalid_argument("cabinet volumes must follow the file order");
        }
        if (opens) {
            volumes.emplace_back(kCabinetDataAt, 0);
            putCommonHeader(volumes.back(), version, 0, 0);
            set32(volumes.back(), 20, kCabinetDataAt);
            set32(volumes.back(), 28, p.index);  // first file index
        }
        // Taken only after the possible emplace_back, which can move the vectors and would leave
        // an earlier reference dangling.
        Bytes& cab = volumes.back();
        const Bytes payload = payloadOf(*p.file);
        p.dataOffset = static_cast<std::uint32_t>(cab.size());
        p.compressedSize = static_cast<std::uint32_t>(payload.size());
        cab.insert(cab.end(), payload.begin(), payload.end());
        // The first-file fields are written once, by the file that opens the volume. The last-file
        // fields below are rewritten by each file, so the final one stands.
        if (opens) {
            set32(cab, 36, p.dataOffset);
            set32(cab, 40, static_cast<std::uint32_t>(p.file->data.size()));
            set32(cab, 44, p.compressedSize);
        }
        set32(cab, 32, p.index);  // last file index
        set32(cab, 48, p.dataOffset);
        set32(cab, 52, static_cast<std::uint32_t>(p.file->data.size()));
        set32(cab, 56, p.compressedSize);
    }
    return volumes;
}

// An override wins even when it is 0, and it changes only the flags: the payload is still deflated
// or stored as `compressed` says.
std::uint16_t flagsOf(const CabinetFile& file) {
    return file.flags.value_or(file.compressed ? kFlagCompressed : 0);
}

// Fills 0x3a reserved bytes. `name` counts from the file table, while `directory` is an index.
// Overrides change only what the header claims; the bytes in the data cabinet stay as they were
// placed.
void putDescriptor5(Bytes& h, std::uint32_t at, const Placed& p, std::uint32_t name, std::uint32_t directory) {
    const CabinetFile& f = *p.file;
    set32(h, at, name);
    set32(h, at + 0x04, f.directoryIndex.value_or(directory));
    set16(h, at + 0x08, flagsOf(f));
    set32(h, at + 0x0a, f.expandedSize.value_or(static_cast<std::uint32_t>(f.data.size())));
    set32(h, at + 0x0e, p.compressedSize);
    set32(h, at + 0x26, f.dataOffset.value_or(p.dataOffset));
}

// Fills 0x57 reserved bytes, with sizes and offsets in 64 bits. Unlike the version-5 form it
// stores the volume number, in the last two bytes (0x55 + 2 = 0x57).
void putDescriptor6(Bytes& h, std::uint32_t at, const Placed& p, std::uint32_t name, std::uint32_t directory) {
    const CabinetFile& f = *p.file;
    set16(h, at, flagsOf(f));
    set64(h, at + 0x02, f.expandedSize.value_or(static_cast<std::uint32_t>(f.data.size())));
    set64(h, at + 0x0a, p.compressedSize);
    set64(h, at + 0x12, f.dataOffset.value_or(p.dataOffset));
    set32(h, at + 0x3a, name);
    set16(h, at + 0x3e, f.directoryIndex.value_or(directory));
    set16(h, at + 0x55, f.volume);
}

}  // namespace

CabinetSet writeCabinets(const std::vector<CabinetGroup>& groups, const CabinetOptions& options) {
    const bool v6 = options.version6Layout;
    std::vector<Placed> placed;
    std::vector<std::string> directories{""};
    std::map<std::string, std::uint32_t> directoryIndex{{"", 0}};
    for (const CabinetGroup& g : groups) {
        for (const CabinetFile& f : g.files) {
            placed.push_back({&f, static_cast<std::uint32_t>(placed.size()), 0, 0});
            // emplace reports true only for a new name, so each directory is listed once, in order
            // of first use, and the list size before the push is its index.
            if (directoryIndex.emplace(f.directory, static_cast<std::uint32_t>(directories.size())).second) {
                directories.push_back(f.directory);
            }
        }
    }
    CabinetSet set;
    set.cabinets = writeVolumes(placed, options.version);

    Bytes& h = set.header;
    CabinetLayout& layout = set.layout;
    h.resize(kDescriptorAt + kFileTableAt, 0);
    putCommonHeader(h, options.version, kDescriptorAt, kDescriptorSize);
    const std::uint32_t d = layout.descriptor = kDescriptorAt;
    const std::uint32_t t = layout.fileTable = d + kFileTableAt;
    const auto dirCount = static_cast<std::uint32_t>(directories.size());
    const auto fileCount = static_cast<std::uint32_t>(placed.size());
    // One 4-byte slot per directory, then one per file. With 2 directories, file 1 has its slot at
    // t + 4 * (2 + 1) = t + 12. In the version-6 layout the file slots stay zero.
    reserve(h, 4u * (dirCount + fileCount));
    for (std::uint32_t i = 0; i < dirCount; ++i) set32(h, t + 4 * i, appendString(h, directories[i]) - t);
    std::uint32_t descriptors6 = 0;
    // These descriptors are found by index * 0x57, so they need one unbroken run, reserved before
    // any file name is appended. Version-5 descriptors can lie between the names because each has
    // its own slot.
    if (v6) descriptors6 = reserve(h, 0x57u * fileCount);
    for (const Placed& p : placed) {
        const std::uint32_t name = appendString(h, p.file->name);
        layout.fileNames.push_back(name);
        const std::uint32_t directory = directoryIndex.at(p.file->directory);
        if (v6) {
            const std::uint32_t at = descriptors6 + 0x57 * p.index;
            putDescriptor6(h, at, p, name - t, directory);
            layout.fileDescriptors.push_back(at);
        } else {
            const std::uint32_t at = reserve(h, 0x3a);
            putDescriptor5(h, at, p, name - t, directory);
            set32(h, t + 4 * (dirCount + p.index), at - t);
            layout.fileDescriptors.push_back(at);
        }
    }
    // Measured before the groups and the component are appended, so it covers only the slots,
    // names and file descriptors.
    const auto tableSize = static_cast<std::uint32_t>(h.size() - t);
    set32(h, d + 0x0c, kFileTableAt);
    set32(h, d + 0x14, tableSize);
    set32(h, d + 0x18, tableSize);
    set32(h, d + 0x1c, dirCount);
    set32(h, d + 0x28, fileCount);
    set32(h, d + 0x2c, v6 ? descriptors6 - t : 0);

    // The 71 slots of 4 bytes from 0x3e end at 0x15a, where the component's slot lies; one more
    // group would run into it.
    if (groups.size() > kSlots) throw std::invalid_argument("too many cabinet groups");
    std::vector<std::uint32_t> groupNames;
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const std::uint32_t name = appendString(h, groups[i].name) - d;
        groupNames.push_back(name);
        const std::uint32_t node = reserve(h, 12);
        const std::uint32_t desc = reserve(h, v6 ? 0x30 : 0x60);
        const std::uint32_t firstAt = desc + 4 + (v6 ? 0x12 : 0x48);
        const auto count = static_cast<std::uint32_t>(groups[i].files.size());
        set32(h, desc, name);
        set32(h, firstAt, next);
        // Groups of 3, 0 and 2 files get the ranges 0 to 2, 3 to 2 and 3 to 4.
        set32(h, firstAt + 4, next + count - 1);  // below the first for an empty group
        next += count;
        set32(h, node, name);
        // A node is three words: name, descriptor and a third that stays zero. Both offsets count
        // from the cabinet descriptor.
        set32(h, node + 4, desc - d);
        set32(h, d + 0x3e + 4 * static_cast<std::uint32_t>(i), node - d);
        layout.groupNodes.push_back(node);
        layout.groupDescriptors.push_back(desc);
    }
    // Without a component name nothing is appended, and the slot at 0x15a stays zero.
    if (!options.component.empty()) {
        const std::uint32_t name = appendString(h, options.component) - d;
        const std::uint32_t node = layout.componentNode = reserve(h, 12);
        const std::uint32_t desc = layout.componentDescriptor = reserve(h, 0x80);
        const std::uint32_t table = layout.componentGroupTable = reserve(h, 4 * groupNames.size());
        const std::uint32_t countAt = desc + 4 + (v6 ? 0x6b : 0x6c);
        set32(h, desc, name);
        set16(h, countAt, static_cast<std::uint32_t>(groupNames.size()));
        set32(h, countAt + 2, table - d);
        // The component refers to its groups by name, reusing the offsets of the strings already
        // stored for them.
        for (std::size_t i = 0; i < groupNames.size(); ++i) set32(h, table + 4 * i, groupNames[i]);
        set32(h, node, name);
        set32(h, node + 4, desc - d);
        set32(h, d + 0x15a, node - d);
    }
    return set;
}

}  // namespace tvx::sampledata
