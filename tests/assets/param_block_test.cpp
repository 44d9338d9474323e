// The bounded byte reader and parameter blocks: message positions, the
// attribute rows by type code, references and the typed getters.

#include "assets/param_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <utility>

#include "qvt_fixtures.h"

namespace tvx::assets {
namespace {

namespace qvt = sampledata::qvt;
using sampledata::Bytes;

// Packs the values through the writer's own put32, so a test can spell out a block word by word;
// words({kParamBlockMagic, 0, 0}) is 12 bytes. Structural errors are tested with such raw words,
// while readFields has the sample writer encode whole fields. Both ways end in readBlock.
Bytes words(std::initializer_list<std::uint32_t> values) {
    Bytes out;
    for (const std::uint32_t v : values) qvt::put32(out, v);
    return out;
}

Bytes lengthPrefixed(const Bytes& bytes) {
    Bytes out = words({static_cast<std::uint32_t>(bytes.size())});
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

struct Read {
    bool ok = false;
    ParamBlock block;
    std::uint64_t unknown = 0;
    std::string error;
    std::uint64_t pos = 0;
};

// Starts the cursor at 0, so offsets in messages count from the start of the block. The reader
// only returns false on failure; the message has to be taken from the cursor.
Read readBlock(const Bytes& bytes) {
    Read r;
    ByteCursor c{bytes.data(), bytes.size(), 0, {}};
    r.ok = readParamBlock(c, r.block, r.unknown);
    r.error = c.error;
    r.pos = c.pos;
    return r;
}

Read readFields(std::vector<qvt::Field> fields) {
    qvt::Block b;
    b.fields = std::move(fields);
    return readBlock(qvt::encodeBlock(b));
}

// No name is set, so the first attribute follows the field header directly. In a block without
// dwords its tag is then at 0x24: magic, word count and member tag take 12 bytes, the six header
// words 24. The offsets expected in the array count test depend on this.
qvt::Field fieldWith(std::uint32_t type, std::vector<qvt::Attribute> attributes) {
    qvt::Field f;
    f.typeCode = type;
    f.attributes = std::move(attributes);
    return f;
}

TEST(ByteCursor, RecordsTheFirstFailureWithItsPosition) {
    // Two bytes are left at 0x1f4 where four are needed. The failed read must leave both the
    // output word and the position alone, and a later fail must not replace the first message.
    const Bytes bytes(0x1f6, 0);
    ByteCursor c{bytes.data(), bytes.size(), 0x1f4, {}};
    std::uint32_t word = 7;
    EXPECT_FALSE(c.readU32(word));
    EXPECT_EQ(word, 7u);
    EXPECT_EQ(c.pos, 0x1f4u);
    EXPECT_EQ(c.error, "truncated (4 bytes needed) at offset 0x1f4");
    c.fail("something else");
    EXPECT_EQ(c.error, "truncated (4 bytes needed) at offset 0x1f4");
}

TEST(ByteCursor, ByteRunsAndWordListsAreCheckedIn64Bits) {
    const Bytes bytes = words({1, 2, 3, 4});
    std::vector<std::uint8_t> run;
    std::vector<std::uint32_t> list;
    {
        ByteCursor c{bytes.data(), bytes.size(), 8, {}};
        // 17 is more than the whole 16-byte buffer, hence "exceeds file". The 9 below would fit
        // the buffer but not the 8 bytes left after offset 8, so that one counts as truncated.
        EXPECT_FALSE(c.readBytes(run, 17));
        EXPECT_EQ(c.error, "byte run exceeds file at offset 0x8");
    }
    {
        ByteCursor c{bytes.data(), bytes.size(), 8, {}};
        EXPECT_FALSE(c.readBytes(run, 9));
        EXPECT_EQ(c.error, "truncated (9 bytes needed) at offset 0x8");
    }
    {
        // 0x40000001 words are 4 bytes in 32-bit arithmetic.
        ByteCursor c{bytes.data(), bytes.size(), 0, {}};
        EXPECT_FALSE(c.readDwords(list, 0x40000001));
        EXPECT_EQ(c.error, "dword list exceeds file at offset 0x0");
        EXPECT_TRUE(list.empty());
    }
    {
        ByteCursor c{bytes.data(), bytes.size(), 4, {}};
        ASSERT_TRUE(c.readDwords(list, 3));
        EXPECT_EQ(list, (std::vector<std::uint32_t>{2, 3, 4}));
        // The three words end at 16, the end of the buffer, where a list of zero words still
        // reads. It must also clear the 2, 3, 4 left in the output.
        EXPECT_TRUE(c.readDwords(list, 0));
        EXPECT_TRUE(list.empty());
        EXPECT_FALSE(c.need(1));
        EXPECT_EQ(c.error, "truncated (1 bytes needed) at offset 0x10");
    }
}

TEST(ParamBlock, EmptyBlockAndStructuralErrors) {
    const Read empty = readBlock(words({kParamBlockMagic, 0, 0}));
    ASSERT_TRUE(empty.ok);
    EXPECT_TRUE(empty.block.dwords.empty());
    EXPECT_TRUE(empty.block.fields.empty());
    EXPECT_EQ(empty.pos, 12u);

    const Read dwords = readBlock(words({kParamBlockMagic, 2, 0xAA, 0xBB, 0}));
    ASSERT_TRUE(dwords.ok);
    EXPECT_EQ(dwords.block.dwords, (std::vector<std::uint32_t>{0xAA, 0xBB}));

    // Offsets are taken after the word at fault was read: the magic at 0 is reported at 0x4, the
    // member tag at 8 is reported at 0xc.
    EXPECT_EQ(readBlock(words({0x12345678})).error, "bad paramblock magic 0x12345678 at offset 0x4");
    EXPECT_EQ(readBlock(words({kParamBlockMagic, 0, 5})).error, "bad field member ID 5 at offset 0xc");
    // The six header words are read before their tags are tested.
    EXPECT_EQ(readBlock(words({kParamBlockMagic, 0, 4, 4, 1, 2, 9, 1, 3, 0, 0})).error,
              "bad field header at offset 0x24");
    EXPECT_EQ(readBlock(words({kParamBlockMagic, 0, 4, 4, 1})).error, "truncated (4 bytes needed) at offset 0x14");
}

TEST(ParamBlock, ValueAttributesFollowTheTypeCode) {
    const Read r = readFields({
        fieldWith(1, {qvt::valueAttribute(words({42}))}),
        fieldWith(13, {qvt::valueAttribute(lengthPrefixed({0xAB, 0xCD}))}),  // code 13: raw, with a length word
        fieldWith(101, {qvt::arrayAttribute(3, words({7, 8, 9}))}),
        fieldWith(16, {{210, lengthPrefixed({'a', 'b', 'c'})}, qvt::wordAttribute(211, 5)}),
        fieldWith(1, {qvt::wordAttribute(2, 77), qvt::wordAttribute(4, 16), {210, lengthPrefixed({'z'})}}),
        fieldWith(9999, {qvt::wordAttribute(3, 1), {200, lengthPrefixed({0xFF})}}),
    });
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.block.fields.size(), 6u);
    EXPECT_TRUE(r.block.fields[0].hasValue);
    EXPECT_EQ(r.block.fields[0].value.size(), 4u);
    EXPECT_EQ(r.block.fields[0].asInt(), 42);

    const ParamField& raw = r.block.fields[1];
    // Code 13 has no fixed element size, so its value attribute does not become the value. It is
    // kept as a raw item under tag 200, and its length word is not part of the bytes.
    EXPECT_FALSE(raw.hasValue);
    ASSERT_EQ(raw.unknownItems.size(), 1u);
    EXPECT_EQ(raw.unknownItems[0].tag, 200u);
    EXPECT_EQ(raw.unknownItems[0].bytes.size(), 2u);

    EXPECT_EQ(r.block.fields[2].elementCount, 3u);
    EXPECT_EQ(r.block.fields[2].asArray<std::uint32_t>(), (std::vector<std::uint32_t>{7, 8, 9}));
    EXPECT_EQ(r.block.fields[3].asText(), "abc");
    EXPECT_EQ(r.block.fields[3].attr211, 5u);
    // Attribute 2 renames the member, attribute 4 changes the rows that follow.
    EXPECT_EQ(r.block.fields[4].memberId, 77u);
    EXPECT_EQ(r.block.fields[4].asText(), "z");
    // An unknown type code keeps only the rows of every type.
    EXPECT_EQ(r.block.fields[5].attr3, 1u);
    EXPECT_EQ(r.block.fields[5].unknownItems.size(), 1u);
    // One item is the value of the code 13 field, the other comes from the 9999 field.
    EXPECT_EQ(r.unknown, 2u);
}

Bytes doubleBytes(double v) {
    Bytes out;
    qvt::putDouble(out, v);
    return out;
}

// Attributes 400 and 401 of the types 201 to 209 hold one element each of the
// type (code - 200): 4 bytes for 201, 8 for 209. Every field after them reads.
TEST(ParamBlock, PairAttributesHoldOneElementOfTheirType) {
    const std::uint32_t sizes[9] = {4, 1, 2, 4, 1, 2, 4, 4, 8};
    std::vector<qvt::Field> fields;
    std::vector<std::pair<Bytes, Bytes>> elements;
    for (std::uint32_t i = 0; i < 9; ++i) {
        Bytes low(sizes[i]), high(sizes[i]);
        for (std::uint32_t k = 0; k < sizes[i]; ++k) {
            // Low bytes differ by type and position, such as 0x21 for type 203 at byte 1, and high
            // bytes count down from 0xF0. A swapped pair would show in the comparisons below.
            low[k] = static_cast<std::uint8_t>(0x10 * i + k);
            high[k] = static_cast<std::uint8_t>(0xF0 - k);
        }
        if (i == 0) low = words({static_cast<std::uint32_t>(-5)}), high = words({5});
        if (i == 8) low = doubleBytes(0.25), high = doubleBytes(1.5);
        elements.emplace_back(low, high);
        fields.push_back(qvt::pairField("Pair" + std::to_string(201 + i), 201 + i, low, high, 100 + i));
        // The int behind each pair is a probe: an element read with the wrong size would leave the
        // cursor off the field boundary, and this field would not come back as i.
        fields.push_back(qvt::intField("After" + std::to_string(201 + i), static_cast<std::int32_t>(i)));
    }
    const Read r = readFields(fields);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.block.fields.size(), 18u);
    EXPECT_EQ(r.unknown, 0u);
    for (std::uint32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(201 + i);
        const ParamField& pair = r.block.fields[2 * i];
        EXPECT_EQ(pair.typeCode, 201 + i);
        EXPECT_EQ(pair.attr400, elements[i].first);
        EXPECT_EQ(pair.attr401, elements[i].second);
        EXPECT_EQ(pair.attr402, 100 + i);
        EXPECT_FALSE(pair.hasValue);
        const ParamField* after = r.block.findField("After" + std::to_string(201 + i));
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->asInt(), static_cast<std::int32_t>(i));
    }
    std::int32_t low = 0;
    std::memcpy(&low, r.block.fields[0].attr400.data(), 4);
    EXPECT_EQ(low, -5);
    double high = 0;
    std::memcpy(&high, r.block.fields[16].attr401.data(), 8);
    EXPECT_EQ(high, 1.5);

    // The writer keeps to the same sizes.
    EXPECT_THROW(qvt::pairField("Short", 209, Bytes(4), Bytes(8), 0), std::invalid_argument);
    // 210 is outside 201 to 209, so it is refused although both elements are 8 bytes.
    EXPECT_THROW(qvt::pairField("Code", 210, Bytes(8), Bytes(8), 0), std::invalid_argument);
}

TEST(ParamBlock, ArrayCountsCannotWrapTheSizeOfTheirValue) {
    // 0x40000000 four-byte elements are 0 bytes in 32-bit arithmetic.
    qvt::Field f = fieldWith(101, {qvt::arrayAttribute(0x40000000, {})});
    EXPECT_EQ(readFields({f}).error, "byte run exceeds file at offset 0x2c");
    // Two 12-byte elements need 24 bytes and only 12 were given. As 24 is less than the size of
    // the whole file, the message is "truncated" and not "exceeds file".
    f = fieldWith(111, {qvt::arrayAttribute(2, words({1, 2, 3}))});
    EXPECT_EQ(readFields({f}).error, "truncated (24 bytes needed) at offset 0x2c");
    // Attribute 7 is the name, and its length word ends at 0x2c. Adding 0x2c to 0xFFFFFFF0 in 32
    // bits would give 0x1c and seem to fit.
    f = fieldWith(1, {{7, words({0xFFFFFFF0})}});
    EXPECT_EQ(readFields({f}).error, "byte run exceeds file at offset 0x2c");
}

TEST(ParamBlock, NamesAndReferences) {
    Bytes parent = words({8});
    for (const char ch : std::string("Parent")) parent.push_back(static_cast<std::uint8_t>(ch));
    parent.insert(parent.end(), {0, 0});
    const Read r = readFields({
        fieldWith(1, {{7, parent}}),
        fieldWith(1, {{7, words({0})}}),
        fieldWith(601, {{504, {}}, qvt::wordAttribute(502, 3), qvt::wordAttribute(503, 3), {504, words({2, 0, 7})},
                        {505, words({1, 0, 1})}, {506, words({0x11, 0x12, 0x13})}}),
        fieldWith(304, {qvt::wordAttribute(502, 0x12), {503, {}}}),
    });
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.block.fields[0].name, "Parent");
    EXPECT_EQ(r.block.fields[1].name, "");
    EXPECT_EQ(r.block.fields[2].refSlots, (std::vector<std::uint32_t>{2, 0, 7}));
    // Each slot number picks an entry of the 506 list: 2 gives 0x13 and 0 gives 0x11. Slot 7 is
    // past the three entries and gives 0, so there is still one id per slot.
    EXPECT_EQ(r.block.fields[2].refChunkIds(), (std::vector<std::uint32_t>{0x13, 0x11, 0}));
    // For code 304 tag 502 holds the reference itself, while for 601 it is the length of the 504
    // list.
    EXPECT_EQ(r.block.fields[3].ref, 0x12u);

    // 504 before any 502 reads an empty list.
    const Read early = readFields({fieldWith(601, {{504, {}}})});
    ASSERT_TRUE(early.ok);
    EXPECT_TRUE(early.block.fields[0].refSlots.empty());
}

TEST(ParamBlock, LookupsAndReferenceIndices) {
    ParamBlock b;
    b.fields.resize(4);
    b.fields[0].name = "Model";
    b.fields[0].ref = 0x21;
    b.fields[0].memberId = 9;
    b.fields[1].name = "Zero";
    b.fields[2].name = "Stranger";
    b.fields[2].ref = 0x99;
    b.fields[3].name = "List";
    b.fields[3].refSlots = {0, 1, 2};
    b.fields[3].slotUsed = {1, 1, 1};
    b.fields[3].slotIds = {0x21, 0, 0x99};
    const IdIndexMap map{{0x21, 4}};
    EXPECT_EQ(b.refIndex("Model", map), 4);
    // A missing field, a reference of 0 and an id the map lacks give the same -1, so the result
    // does not tell them apart.
    EXPECT_EQ(b.refIndex("Missing", map), -1);
    EXPECT_EQ(b.refIndex("Zero", map), -1);
    EXPECT_EQ(b.refIndex("Stranger", map), -1);
    // Unresolved slots stay in the list as -1, which keeps each entry at its slot's position.
    EXPECT_EQ(b.refIndexList("List", map), (std::vector<std::int32_t>{4, -1, -1}));
    EXPECT_TRUE(b.refIndexList("Model", map).empty());
    EXPECT_EQ(b.fieldById(9), &b.fields[0]);
    EXPECT_EQ(b.findField("model"), nullptr);
    EXPECT_EQ(b.findField(""), nullptr);
    b.fields[1].name.clear();
    EXPECT_EQ(b.findField(""), &b.fields[1]);
}

TEST(ParamField, TypedGetters) {
    ParamField f;
    // The number of bytes decides the width of the integer. Two bytes of 0xFF and the single 0x80
    // are sign-extended; three bytes match no width and give 0.
    f.value = {0xFF, 0xFF};
    EXPECT_EQ(f.asInt(), -1);
    f.value = {0x80};
    EXPECT_EQ(f.asInt(), -128);
    f.value = {1, 2, 3};
    EXPECT_EQ(f.asInt(), 0);
    EXPECT_EQ(f.asFloat(), 0.0f);

    // A float cannot hold 1e-12 next to 1, so asFloat rounds it away, while asDouble must not go
    // through float.
    const double wide = 1.0 + 1e-12;
    f.typeCode = 9;
    f.value.resize(8);
    std::memcpy(f.value.data(), &wide, 8);
    EXPECT_EQ(f.asFloat(), 1.0f);
    EXPECT_EQ(f.asDouble(), wide);

    const float narrow = 0.1f;
    f.typeCode = 8;
    f.value.resize(4);
    std::memcpy(f.value.data(), &narrow, 4);
    // Compared with the widened float and not with 0.1, because 0.1f is about 0.1000000015.
    EXPECT_EQ(f.asDouble(), static_cast<double>(narrow));

    const float xyzw[4] = {1, 2, 3, 4};
    f.value.resize(16);
    std::memcpy(f.value.data(), xyzw, 16);
    EXPECT_EQ(f.asVec3(), (Float3{1, 2, 3}));
    EXPECT_EQ(f.asVec4(), (Float4{1, 2, 3, 4}));
    // Twelve bytes are one float short of a Float4, and the getter then gives four zeros instead
    // of the three numbers present. As Float2 they make one element with 4 bytes over.
    f.value.resize(12);
    EXPECT_EQ(f.asVec4(), (Float4{0, 0, 0, 0}));
    EXPECT_EQ(f.asArray<Float2>().size(), 1u);  // trailing bytes ignored
    f.value = {'a', 'b'};
    EXPECT_EQ(f.asText(), "ab");
    EXPECT_EQ(f.asVec3(), (Float3{0, 0, 0}));
}

// A size of 0 means the code has no fixed element size, as for the text code 16. The array
// function wants the full array code: 111 gives 12 bytes, but plain 11 gives 0.
TEST(ParamBlock, ElementSizes) {
    EXPECT_EQ(paramElementSize(9), 8u);
    EXPECT_EQ(paramElementSize(13), 0u);
    EXPECT_EQ(paramElementSize(15), 16u);
    EXPECT_EQ(paramElementSize(16), 0u);
    EXPECT_EQ(paramArrayElementSize(111), 12u);
    EXPECT_EQ(paramArrayElementSize(11), 0u);
}

}  // namespace
}  // namespace tvx::assets
