#pragma once
// The chunked container format of the retail models, levels and effect
// packages: named, typed chunks, each with a parameter block and an animation
// block, found through a directory at the end of the file.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assets/param_block.h"

namespace tvx::assets {

inline constexpr std::uint32_t kQvtMagic = 0xBABEBABE;

// Chunk class ids.
inline constexpr std::uint32_t kClassLight = 0x20000;
inline constexpr std::uint32_t kClassFog = 0x20001;
inline constexpr std::uint32_t kClassModelInstance = 0x20002;
inline constexpr std::uint32_t kClassHierController = 0x20003;
inline constexpr std::uint32_t kClassNode = 0x20004;
inline constexpr std::uint32_t kClassCamera = 0x20005;
inline constexpr std::uint32_t kClassScene = 0x20006;
inline constexpr std::uint32_t kClassMeshModel = 0x20100;
inline constexpr std::uint32_t kClassMaterial = 0x20200;
inline constexpr std::uint32_t kClassTextureFile = 0x20300;
inline constexpr std::uint32_t kClassDetailEntity = 0x50021;

struct QvtKey {
    double time = 0;
    ParamBlock params;
};

struct QvtChunk {
    std::uint32_t id = 0;
    std::uint32_t classId = 0;
    std::uint32_t offset = 0;
    std::uint32_t end = 0;
    std::string name;                 // at most 128 bytes
    std::optional<ParamBlock> params; // none when end = offset + 128
    bool hasAnimation = false;
    double animationValue = 0;        // kept as read, never interpreted here
    std::vector<QvtKey> keys;
};

struct QvtFile {
    std::vector<QvtChunk> chunks;  // directory order
    std::unordered_map<std::uint32_t, std::size_t> indexById;
    std::uint64_t unknownItemCount = 0;  // raw attributes in every block, keys included

    const QvtChunk* chunkById(std::uint32_t id) const;
};

// Reads a whole container file. On failure returns nothing and puts the
// reason into `error`; on success `error` is left as it was.
std::optional<QvtFile> parseQvtFile(std::span<const std::uint8_t> bytes, std::string& error);

// "zrMeshModel" for 0x20100 and so on; "unknown" for an id not in the table.
std::string_view qvtClassName(std::uint32_t classId);

}  // namespace tvx::assets
