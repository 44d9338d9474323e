#pragma once
// Parameter blocks: the self-describing lists of typed, named fields that
// every data chunk and animation key of a container file holds. A field
// carries its type code, member id and value together with further tagged
// attributes; tags the reader does not know are kept raw.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "assets/byte_cursor.h"

namespace tvx::assets {

static_assert(std::endian::native == std::endian::little, "values are copied as stored, little-endian");

using Float2 = std::array<float, 2>;
using Float3 = std::array<float, 3>;
using Float4 = std::array<float, 4>;
using UInt3 = std::array<std::uint32_t, 3>;

// Chunk id to an index of the caller's own numbering.
using IdIndexMap = std::unordered_map<std::uint32_t, std::int32_t>;

inline constexpr std::uint32_t kParamBlockMagic = 0x648D9409;

struct RawAttribute {
    std::uint32_t tag = 0;
    std::vector<std::uint8_t> bytes;
};

struct ParamField {
    std::uint32_t memberId = 0;
    std::uint32_t typeCode = 0;
    std::uint32_t attr1 = 0;
    std::string name;
    std::uint32_t attr3 = 0, attr5 = 0, attr6 = 0, attr100 = 0, attr110 = 0;
    bool hasValue = false;
    std::vector<std::uint8_t> value;
    std::uint32_t elementCount = 0;
    std::uint32_t attr211 = 0;
    std::vector<std::uint8_t> attr400, attr401;
    std::uint32_t attr402 = 0, attr2001 = 0, attr2021 = 0, attr2022 = 0, attr500 = 0, attr501 = 0;
    std::uint32_t ref = 0;
    std::uint32_t slotCount = 0;
    std::vector<std::uint32_t> refSlots, slotUsed, slotIds;
    std::vector<RawAttribute> unknownItems;

    // Typed views of `value`; none of them looks at hasValue.
    std::int32_t asInt() const;
    double asDouble() const;
    float asFloat() const;
    Float3 asVec3() const;
    Float4 asVec4() const;
    std::string asText() const;
    // The value as whole elements of T (trailing bytes ignored).
    template <class T>
    std::vector<T> asArray() const;
    // The chunk id of each slot named by refSlots; 0 for a slot not in use or
    // past the table.
    std::vector<std::uint32_t> refChunkIds() const;
};

struct ParamBlock {
    std::vector<std::uint32_t> dwords;
    std::vector<ParamField> fields;

    const ParamField* fieldById(std::uint32_t memberId) const;
    // Exact name match; an empty name finds the first field without a name.
    const ParamField* findField(std::string_view name) const;
    // The mapped index of the chunk a reference field names; -1 for a missing
    // field, a reference 0 or a chunk the map lacks.
    std::int32_t refIndex(std::string_view name, const IdIndexMap& map) const;
    std::vector<std::int32_t> refIndexList(std::string_view name, const IdIndexMap& map) const;

    // Values by member id, with the caller's default where the field is
    // missing or carries no value.
    bool getBool(std::uint32_t memberId, bool missing) const;
    // attr2001 for a type-17 field (with or without a value); 0 when missing.
    std::uint32_t getInt(std::uint32_t memberId) const;
    double getDouble(std::uint32_t memberId, double missing) const;
    double getDoubleOrZero(std::uint32_t memberId) const { return getDouble(memberId, 0.0); }
    Float3 getVec3(std::uint32_t memberId, const Float3& missing) const;
    // The text of the field's value whether or not it has one; empty when missing.
    std::string getText(std::uint32_t memberId) const;
    // The chunk id a reference field names; 0 when the field is missing.
    std::uint32_t getRef(std::uint32_t memberId) const;
};

// Element size of a type code 1 to 15, of an array code 101 to 115; 0 otherwise.
std::uint32_t paramElementSize(std::uint32_t typeCode);
std::uint32_t paramArrayElementSize(std::uint32_t typeCode);

// Reads one block at the cursor into `block` (empty on entry), adding 1 to
// `unknownCounter` for every raw attribute. On failure the cursor holds the
// reason and `block` only what was complete.
bool readParamBlock(ByteCursor& cursor, ParamBlock& block, std::uint64_t& unknownCounter);

template <class T>
std::vector<T> ParamField::asArray() const {
    static_assert(std::is_trivially_copyable_v<T>);
    std::vector<T> out(value.size() / sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), value.data(), out.size() * sizeof(T));
    return out;
}

}  // namespace tvx::assets
