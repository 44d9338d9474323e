/*
 * Parses a container from its end: the footer gives the directory size, the directory gives the
 * chunk ranges, and then the names and data are read in directory order. readDirectory must finish
 * first, because the later steps form pointers and cursors from the offsets it has checked. The
 * first inconsistency ends the parse with a reason and no partial file. Totals for bytes read and
 * unknown attributes run across all chunks.
 */
#include "assets/qvt_file.h"

#include <algorithm>

#include <fmt/format.h>

namespace tvx::assets {

namespace {

constexpr std::uint64_t kNameSize = 128;
constexpr std::uint64_t kEntrySize = 16;
// Each key needs at least its 8-byte time and a 4-byte block magic.
constexpr std::uint64_t kMinKeySize = 12;

// Reads the directory at `start` into chunks carrying their four values.
bool readDirectory(ByteCursor& c, std::uint64_t start, std::uint64_t entries, QvtFile& file, std::string& error) {
    // The results of the reads below are not tested, since parseQvtFile has already made sure that
    // the whole directory lies in front of the footer.
    c.pos = start;
    file.chunks.reserve(entries);
    for (std::uint64_t i = 0; i < entries; ++i) {
        QvtChunk chunk;
        c.readU32(chunk.id);
        c.readU32(chunk.classId);
        c.readU32(chunk.offset);
        c.readU32(chunk.end);
        // Testing offset against start first keeps the subtraction from wrapping. With start at
        // 1000, offset 872 leaves just the 128 bytes of the name and passes, while 873 fails.
        const bool inRange = chunk.offset <= start && start - chunk.offset >= kNameSize && chunk.end <= start &&
                             chunk.end >= chunk.offset;
        if (!inRange) {
            error = fmt::format("chunk 0x{:x}: offset/end out of range", chunk.id);
            return false;
        }
        // The size before the push is the index the chunk is about to get, so this has to precede
        // push_back.
        if (!file.indexById.emplace(chunk.id, file.chunks.size()).second) {
            error = fmt::format("duplicate chunk id 0x{:x}", chunk.id);
            return false;
        }
        file.chunks.push_back(std::move(chunk));
    }
    return true;
}

// Reads the parameter block, animation block and keys of one chunk through
// a cursor that ends at the directory start.
bool readChunkData(std::span<const std::uint8_t> bytes, std::uint64_t dataEnd, QvtChunk& chunk,
                   std::uint64_t& unknownCounter, std::uint64_t& bytesRead, std::string& error) {
    // The start position cannot lie past dataEnd, as readDirectory has required room for the name
    // before the directory.
    ByteCursor c{bytes.data(), dataEnd, chunk.offset + kNameSize, {}};
    ParamBlock block;
    std::uint32_t magic = 0;
    if (!readParamBlock(c, block, unknownCounter) || !c.readU32(magic)) {
        error = fmt::format("chunk 0x{:x} '{}': {}", chunk.id, chunk.name, c.error);
        return false;
    }
    chunk.params = std::move(block);
    if (magic != kQvtMagic) {
        error = fmt::format("chunk 0x{:x} '{}': bad animation magic 0x{:08x}", chunk.id, chunk.name, magic);
        return false;
    }
    chunk.hasAnimation = true;
    std::uint32_t keyCount = 0;
    if (!c.readF64(chunk.animationValue) || !c.readU32(keyCount)) {
        error = fmt::format("chunk 0x{:x}: {}", chunk.id, c.error);
        return false;
    }
    // Checked before the resize, so a corrupt count cannot trigger a huge allocation: with 120
    // bytes left, 10 keys pass and 11 fail.
    if (keyCount > c.remaining() / kMinKeySize) {
        error = fmt::format("chunk 0x{:x}: key count {} exceeds file", chunk.id, keyCount);
        return false;
    }
    chunk.keys.resize(keyCount);
    for (QvtKey& key : chunk.keys) {
        if (!c.readF64(key.time) || !readParamBlock(c, key.params, unknownCounter)) {
            error = fmt::format("chunk 0x{:x} '{}' key: {}", chunk.id, chunk.name, c.error);
            return false;
        }
    }
    // Chunks that do not overlap read at most the bytes before the directory
    // between them. A directory that points many chunks at one block would
    // have the block read (and held in memory) once per chunk.
    bytesRead += c.pos - (chunk.offset + kNameSize);
    // With 1000 data bytes, two chunks sharing one 600-byte block are caught at the second, when
    // the sum reaches 1200. Name bytes are not counted.
    if (bytesRead > dataEnd) {
        error = fmt::format("chunk 0x{:x} '{}': chunk data overlap: {} bytes read from {} data bytes", chunk.id,
                            chunk.name, bytesRead, dataEnd);
        return false;
    }
    return true;
}

}  // namespace

const QvtChunk* QvtFile::chunkById(std::uint32_t id) const {
    const auto it = indexById.find(id);
    // The pointer refers into the chunks vector, so it lasts only until that vector is changed or
    // destroyed.
    return it == indexById.end() ? nullptr : &chunks[it->second];
}

std::optional<QvtFile> parseQvtFile(std::span<const std::uint8_t> bytes, std::string& error) {
    const std::uint64_t fileSize = bytes.size();
    if (fileSize < 8) {
        error = "file too small";
        return std::nullopt;
    }
    ByteCursor c{bytes.data(), fileSize, fileSize - 8, {}};
    std::uint32_t dirSize = 0, magic = 0;
    c.readU32(dirSize);
    c.readU32(magic);
    if (magic != kQvtMagic) {
        error = fmt::format("bad footer magic 0x{:08x}", magic);
        return std::nullopt;
    }
    // The last test keeps the subtraction for dirStart from wrapping. A file of 1000 bytes with a
    // directory of 32 has two entries, starting at 960.
    if (dirSize == 0 || dirSize % kEntrySize != 0 || dirSize > fileSize - 8) {
        error = fmt::format("bad directory size {}", dirSize);
        return std::nullopt;
    }
    const std::uint64_t dirStart = fileSize - 8 - dirSize;

    QvtFile file;
    std::string reason;
    if (!readDirectory(c, dirStart, dirSize / kEntrySize, file, reason)) {
        error = std::move(reason);
        return std::nullopt;
    }
    std::uint64_t unknownCounter = 0, bytesRead = 0;
    for (QvtChunk& chunk : file.chunks) {
        const std::uint8_t* name = bytes.data() + chunk.offset;
        // A name that fills all 128 bytes needs no zero byte; the search then stops at the end of
        // the name area.
        chunk.name.assign(reinterpret_cast<const char*>(name),
                          std::find(name, name + kNameSize, std::uint8_t{0}) - name);
        // A chunk that ends right after its name has no data to read and keeps its default
        // parameters and animation fields. The sum is made in 64 bits so that a large offset
        // cannot wrap.
        if (std::uint64_t{chunk.offset} + kNameSize == chunk.end) continue;
        if (!readChunkData(bytes, dirStart, chunk, unknownCounter, bytesRead, reason)) {
            error = std::move(reason);
            return std::nullopt;
        }
    }
    file.unknownItemCount = unknownCounter;
    return file;
}

std::string_view qvtClassName(std::uint32_t classId) {
    // The returned views point to string literals, so they stay valid for the whole run.
    switch (classId) {
    case kClassLight: return "srLight";
    case kClassFog: return "zrFog";
    case kClassModelInstance: return "zrModelInstance";
    case kClassHierController: return "zrHierController";
    case kClassNode: return "zrNode";
    case kClassCamera: return "zrCamera";
    case kClassScene: return "zrScene";
    case kClassMeshModel: return "zrMeshModel";
    case kClassMaterial: return "zrMaterial";
    case kClassTextureFile: return "zrTextureFile";
    case kClassDetailEntity: return "zrDetailEntity";
    default: return "unknown";
    }
}

}  // namespace tvx::assets
