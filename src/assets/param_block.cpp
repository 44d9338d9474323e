/*
 * Decodes a stream of tagged attributes into fields and gives typed access to them afterwards.
 * readParamBlock loops over readField, which takes a fixed header and then passes tag after tag to
 * readAttribute until a zero tag ends the field. Decoding stores values as plain bytes; they are
 * interpreted only when a getter finds the field by linear search and calls one of the as
 * functions. A failed read returns false up the whole chain, with the reason left in the shared
 * cursor.
 */
#include "assets/param_block.h"

#include <algorithm>

#include <fmt/format.h>

namespace tvx::assets {

namespace {

constexpr std::uint32_t kFieldTag = 4;
constexpr std::uint32_t kReferenceType = 304;
constexpr std::uint32_t kReferenceListType = 601;
constexpr std::uint32_t kByteRunType = 16;

// The three families share one numbering, shifted by 100 for arrays and 200 for pairs, so types 9,
// 109 and 209 all have elements of 8 bytes. The size lookups rely on this shift.
bool isScalarType(std::uint32_t t) { return t >= 1 && t <= 15; }
bool isArrayType(std::uint32_t t) { return t >= 101 && t <= 115; }
bool isPairType(std::uint32_t t) { return t >= 201 && t <= 209; }
bool isReferenceType(std::uint32_t t) { return t == kReferenceType || t == kReferenceListType; }

template <class T>
T firstBytesAs(const std::vector<std::uint8_t>& bytes, T fallback) {
    // A value too short for T gives the fallback, and bytes beyond sizeof(T) are ignored. Copying
    // with memcpy avoids any alignment demand on the byte buffer.
    if (bytes.size() < sizeof(T)) return fallback;
    T out;
    std::memcpy(&out, bytes.data(), sizeof out);
    return out;
}

std::string textBeforeNul(const std::vector<std::uint8_t>& bytes) {
    // Without a zero byte the search ends at bytes.end(), so the whole run becomes the text.
    const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return std::string(bytes.begin(), nul);
}

// One word attribute, or a pair of words of which the first is skipped.
bool readWord(ByteCursor& c, std::uint32_t& out) { return c.readU32(out); }
bool readSecondWord(ByteCursor& c, std::uint32_t& out) {
    std::uint32_t skipped = 0;
    return c.readU32(skipped) && c.readU32(out);
}

bool readLengthPrefixed(ByteCursor& c, std::vector<std::uint8_t>& out) {
    std::uint32_t length = 0;
    return c.readU32(length) && c.readBytes(out, length);
}

// Reads the payload of attribute `tag` into the field. Returns false when a
// read failed; a tag whose row does not apply to the field's type is raw.
bool readAttribute(ByteCursor& c, std::uint32_t tag, ParamField& f, std::uint64_t& unknownCounter) {
    // The meaning and size of later payloads depend on the type, which readField has set from the
    // header by now. An attribute with tag 4 replaces it, and that affects only the attributes
    // after it.
    const std::uint32_t type = f.typeCode;
    switch (tag) {
    case 1: return readWord(c, f.attr1);
    case 2: return readWord(c, f.memberId);
    case 3: return readWord(c, f.attr3);
    case 4: return readWord(c, f.typeCode);
    case 5: return readWord(c, f.attr5);
    case 6: return readWord(c, f.attr6);
    case 7: {
        std::vector<std::uint8_t> bytes;
        if (!readLengthPrefixed(c, bytes)) return false;
        f.name = textBeforeNul(bytes);
        return true;
    }
    case 100: return readWord(c, f.attr100);
    case 110: return readWord(c, f.attr110);
    default: break;
    }
    // Type 13 has element size 0, so its payload length cannot be derived from the type. It drops
    // to the raw path at the end, which takes the length from the stream.
    if (tag == 200 && isScalarType(type) && type != 13) {
        if (!c.readBytes(f.value, paramElementSize(type))) return false;
        f.hasValue = true;
        return true;
    }
    if (tag == 302 && isArrayType(type) && type != 113) {
        std::uint32_t count = 0;
        if (!c.readU32(count)) return false;
        // The count is widened before multiplying: 0x10000000 elements of 16 bytes would wrap to 0
        // in 32 bits and leave the payload unread.
        if (!c.readBytes(f.value, std::uint64_t{count} * paramArrayElementSize(type))) return false;
        f.elementCount = count;
        f.hasValue = true;
        return true;
    }
    if (type == kByteRunType && tag == 210) {
        if (!readLengthPrefixed(c, f.value)) return false;
        f.hasValue = true;
        return true;
    }
    if (type == kByteRunType && tag == 211) return readWord(c, f.attr211);
    if (isPairType(type)) {
        // One element each of the type (code - 200): 4 bytes for 201, 8 for 209.
        if (tag == 400) return c.readBytes(f.attr400, paramElementSize(type - 200));
        if (tag == 401) return c.readBytes(f.attr401, paramElementSize(type - 200));
        if (tag == 402) return readWord(c, f.attr402);
    }
    if (isReferenceType(type)) {
        if (tag == 500) return readWord(c, f.attr500);
        if (tag == 501) return readWord(c, f.attr501);
        if (tag == 502) return readWord(c, f.ref);
        // For type 304 this tag has no payload, so nothing is read. For type 601 the same tag
        // reaches the switch below, where one word follows as the slot count.
        if (tag == 503 && type == kReferenceType) return true;
    }
    if (type == kReferenceListType) {
        switch (tag) {
        case 503: return readWord(c, f.slotCount);
        // In a reference list, ref holds the length of refSlots, while slotCount is the length of
        // the two tables. The stream must therefore bring tag 502 before 504, and 503 before 505
        // and 506, since a count not yet read is still 0.
        case 504: return c.readDwords(f.refSlots, f.ref);
        case 505: return c.readDwords(f.slotUsed, f.slotCount);
        case 506: return c.readDwords(f.slotIds, f.slotCount);
        case 507: return true;
        default: break;
        }
    }
    if (type == 17 && tag == 2001) return readSecondWord(c, f.attr2001);
    if (type == 18 && tag == 2021) return readSecondWord(c, f.attr2021);
    if (type == 18 && tag == 2022) return readSecondWord(c, f.attr2022);

    // Anything not matched above must carry a length word and that many bytes, which lets the
    // reader step over it and stay in line with the next tag. Known tags on a type they do not
    // belong to end up here too.
    RawAttribute raw{tag, {}};
    if (!readLengthPrefixed(c, raw.bytes)) return false;
    f.unknownItems.push_back(std::move(raw));
    ++unknownCounter;
    return true;
}

bool readField(ByteCursor& c, ParamField& f, std::uint64_t& unknownCounter) {
    std::uint32_t header[6] = {};
    for (std::uint32_t& word : header) {
        if (!c.readU32(word)) return false;
    }
    // The six words are three tag and value pairs in fixed order: 4 with the type, 1 with attr1, 2
    // with the member id. Having the type first lets readAttribute size the payloads that follow.
    if (header[0] != 4 || header[2] != 1 || header[4] != 2) {
        c.fail("bad field header");
        return false;
    }
    f.typeCode = header[1];
    f.attr1 = header[3];
    f.memberId = header[5];
    for (;;) {
        std::uint32_t tag = 0;
        if (!c.readU32(tag)) return false;
        if (tag == 0) return true;
        if (!readAttribute(c, tag, f, unknownCounter)) return false;
    }
}

}  // namespace

std::uint32_t paramElementSize(std::uint32_t typeCode) {
    // Indexed by type code minus 1: type 1 has 4 bytes, type 9 has 8, type 13 has 0 and type 15
    // has 16.
    static constexpr std::uint32_t kSizes[15] = {4, 1, 2, 4, 1, 2, 4, 4, 8, 8, 12, 16, 0, 12, 16};
    return isScalarType(typeCode) ? kSizes[typeCode - 1] : 0;
}

std::uint32_t paramArrayElementSize(std::uint32_t typeCode) {
    return isArrayType(typeCode) ? paramElementSize(typeCode - 100) : 0;
}

bool readParamBlock(ByteCursor& cursor, ParamBlock& block, std::uint64_t& unknownCounter) {
    std::uint32_t magic = 0;
    if (!cursor.readU32(magic)) return false;
    if (magic != kParamBlockMagic) {
        cursor.fail(fmt::format("bad paramblock magic 0x{:08x}", magic));
        return false;
    }
    std::uint32_t wordCount = 0;
    if (!cursor.readU32(wordCount) || !cursor.readDwords(block.dwords, wordCount)) return false;
    for (;;) {
        std::uint32_t member = 0;
        if (!cursor.readU32(member)) return false;
        if (member == 0) return true;
        // This word is separate from the header that readField reads, so a field begins with the
        // value 4 twice.
        if (member != kFieldTag) {
            cursor.fail(fmt::format("bad field member ID {}", member));
            return false;
        }
        // A new field for each turn keeps attributes from leaking into the next one, and it joins
        // the block only once it has been read to its end.
        ParamField field;
        if (!readField(cursor, field, unknownCounter)) return false;
        block.fields.push_back(std::move(field));
    }
}

// --- lookups -------------------------------------------------------------

const ParamField* ParamBlock::fieldById(std::uint32_t memberId) const {
    for (const ParamField& f : fields) {
        if (f.memberId == memberId) return &f;
    }
    return nullptr;
}

const ParamField* ParamBlock::findField(std::string_view name) const {
    for (const ParamField& f : fields) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

namespace {

std::int32_t mapChunkId(std::uint32_t id, const IdIndexMap& map) {
    // Tested before the lookup, so 0 means no reference even if the map has an entry for it.
    if (id == 0) return -1;
    const auto it = map.find(id);
    return it == map.end() ? -1 : it->second;
}

}  // namespace

std::int32_t ParamBlock::refIndex(std::string_view name, const IdIndexMap& map) const {
    const ParamField* f = findField(name);
    return f ? mapChunkId(f->ref, map) : -1;
}

std::vector<std::int32_t> ParamBlock::refIndexList(std::string_view name, const IdIndexMap& map) const {
    std::vector<std::int32_t> out;
    const ParamField* f = findField(name);
    if (!f || f->refSlots.empty()) return out;
    const std::vector<std::uint32_t> ids = f->refChunkIds();
    out.reserve(ids.size());
    // Unresolved ids keep their place as -1, so the result lines up with refSlots: ids 7, 0, 9
    // with a map of only 7 to 2 give 2, -1, -1.
    for (const std::uint32_t id : ids) out.push_back(mapChunkId(id, map));
    return out;
}

bool ParamBlock::getBool(std::uint32_t memberId, bool missing) const {
    const ParamField* f = fieldById(memberId);
    return f && f->hasValue ? f->asInt() != 0 : missing;
}

std::uint32_t ParamBlock::getInt(std::uint32_t memberId) const {
    const ParamField* f = fieldById(memberId);
    if (!f) return 0;
    // Type 17 has its number in attr2001 instead of value, so this must come before the hasValue
    // test.
    if (f->typeCode == 17) return f->attr2001;
    return f->hasValue ? static_cast<std::uint32_t>(f->asInt()) : 0;
}

double ParamBlock::getDouble(std::uint32_t memberId, double missing) const {
    const ParamField* f = fieldById(memberId);
    return f && f->hasValue ? f->asDouble() : missing;
}

Float3 ParamBlock::getVec3(std::uint32_t memberId, const Float3& missing) const {
    const ParamField* f = fieldById(memberId);
    // The default covers only an absent field or value. A value shorter than 12 bytes gives zeros
    // instead.
    return f && f->hasValue ? f->asVec3() : missing;
}

std::string ParamBlock::getText(std::uint32_t memberId) const {
    const ParamField* f = fieldById(memberId);
    return f ? f->asText() : std::string{};
}

std::uint32_t ParamBlock::getRef(std::uint32_t memberId) const {
    const ParamField* f = fieldById(memberId);
    return f ? f->ref : 0;
}

std::vector<std::uint32_t> ParamField::refChunkIds() const {
    std::vector<std::uint32_t> out;
    out.reserve(refSlots.size());
    for (const std::uint32_t slot : refSlots) {
        // The two tables come from separate attributes and can differ in length, so the slot is
        // checked against both. Slots 0, 2 with used flags 1, 0, 1 and ids 5, 6, 7 give 5, 7.
        const bool inTable = slot < slotUsed.size() && slot < slotIds.size();
        out.push_back(inTable && slotUsed[slot] != 0 ? slotIds[slot] : 0);
    }
    return out;
}

// --- typed values ----------------------------------------------------------

std::int32_t ParamField::asInt() const {
    // The stored size, not the type code, picks the width. Short values are sign-extended, so a
    // single byte 0xFF gives -1; sizes 0 and 3 give 0.
    if (value.size() >= 4) return firstBytesAs<std::int32_t>(value, 0);
    if (value.size() == 2) return firstBytesAs<std::int16_t>(value, 0);
    if (value.size() == 1) return static_cast<std::int8_t>(value[0]);
    return 0;
}

double ParamField::asDouble() const {
    // Only type 9 is read as eight bytes. For other types the first four bytes are taken as a
    // float bit pattern, with no conversion from integers.
    if (typeCode == 9) return firstBytesAs<double>(value, 0.0);
    return firstBytesAs<float>(value, 0.0f);
}

float ParamField::asFloat() const {
    if (typeCode == 9) return static_cast<float>(firstBytesAs<double>(value, 0.0));
    return firstBytesAs<float>(value, 0.0f);
}

Float3 ParamField::asVec3() const { return firstBytesAs<Float3>(value, Float3{0, 0, 0}); }

Float4 ParamField::asVec4() const { return firstBytesAs<Float4>(value, Float4{0, 0, 0, 0}); }

std::string ParamField::asText() const { return textBeforeNul(value); }

}  // namespace tvx::assets
