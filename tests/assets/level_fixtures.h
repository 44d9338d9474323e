#pragma once
// Levels for the reader tests: the sample drag strip and effect package as
// chunk lists, and small edits that damage them.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/level_entities.h"
#include "level_writer.h"
#include "levels.h"

namespace tvx::test {

namespace qvt = sampledata::qvt;

inline std::optional<assets::LevelData> readLevel(const std::vector<qvt::Chunk>& chunks, std::string& error) {
    return assets::readLevelEntities(qvt::writeQvt(chunks), error);
}

inline qvt::Chunk& chunkNamed(std::vector<qvt::Chunk>& chunks, const std::string& name) {
    for (qvt::Chunk& c : chunks) {
        if (c.name == name) return c;
    }
    throw std::out_of_range("no chunk " + name);
}

inline qvt::Chunk& chunkOfClass(std::vector<qvt::Chunk>& chunks, std::uint32_t classId) {
    for (qvt::Chunk& c : chunks) {
        if (c.classId == classId) return c;
    }
    throw std::out_of_range("no chunk of class " + std::to_string(classId));
}

// The field of this member id in the chunk's block.
inline qvt::Field& fieldOf(qvt::Chunk& chunk, std::uint32_t memberId) {
    for (qvt::Field& f : chunk.params.value().fields) {
        if (f.memberId == memberId) return f;
    }
    throw std::out_of_range("no member " + std::to_string(memberId) + " in " + chunk.name);
}

inline void removeField(qvt::Chunk& chunk, std::uint32_t memberId) {
    auto& fields = chunk.params.value().fields;
    std::erase_if(fields, [memberId](const qvt::Field& f) { return f.memberId == memberId; });
}

// Replaces the field of the same member id, or adds it.
inline void setField(qvt::Chunk& chunk, qvt::Field field) {
    removeField(chunk, field.memberId);
    chunk.params.value().fields.push_back(std::move(field));
}

// The sample strip with the ground's collision surface replaced.
inline std::vector<qvt::Chunk> stripWithGroundSurface(const sampledata::Bytes& surface) {
    std::vector<qvt::Chunk> chunks = sampledata::dragStripChunks();
    setField(chunkNamed(chunks, "GROUND_COLLISION"), qvt::idBytes(0x3110, surface));
    return chunks;
}

}  // namespace tvx::test
