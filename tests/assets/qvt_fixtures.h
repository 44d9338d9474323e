#pragma once
// Small container files for the reader tests, written with the sample data
// generator's writer.

#include <optional>
#include <string>
#include <vector>

#include "assets/qvt_file.h"
#include "assets/qvt_scene.h"
#include "qvt_writer.h"

namespace tvx::test {

namespace qvt = sampledata::qvt;

// A chunk with the given block (none: the chunk is its name alone).
inline qvt::Chunk chunk(std::uint32_t id, std::uint32_t classId, std::string name,
                        std::optional<qvt::Block> params = qvt::Block{}) {
    qvt::Chunk c = qvt::makeChunk(classId, std::move(name), std::move(params));
    c.id = id;
    return c;
}

// A field without a name whose value attribute holds `bytes`.
inline qvt::Field rawValueField(std::uint32_t typeCode, const sampledata::Bytes& bytes, std::uint32_t memberId = 0) {
    qvt::Field f;
    f.typeCode = typeCode;
    f.memberId = memberId;
    f.attributes.push_back(qvt::valueAttribute(bytes));
    return f;
}

inline std::optional<assets::QvtFile> parse(const sampledata::Bytes& bytes, std::string& error) {
    return assets::parseQvtFile(bytes, error);
}

// Parses and builds; the error of whichever step failed.
inline std::optional<assets::QvtScene> buildScene(const std::vector<qvt::Chunk>& chunks, std::string& error) {
    const std::optional<assets::QvtFile> file = assets::parseQvtFile(qvt::writeQvt(chunks), error);
    if (!file) return std::nullopt;
    return assets::buildQvtNodes(*file, error);
}

}  // namespace tvx::test
