// Container files: every failure message from a damaged file, and the
// layout rules a valid file may use.

#include "assets/qvt_file.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <functional>

#include "qvt_fixtures.h"

namespace tvx::assets {
namespace {

namespace qvt = sampledata::qvt;
using sampledata::Bytes;
using test::chunk;
using test::rawValueField;

// One chunk "A" (id 1) with an empty block lays out as: name 0x00-0x7f,
// block 0x80-0x8b, animation magic 0x8c, value 0x90, key count 0x98, and
// the directory at 0x9c.
qvt::Chunk chunkA() { return chunk(1, qvt::kNode, "A"); }

// The options override the footer magic and the directory size, in that order; nullopt keeps the
// proper value. With {0x12345678, 3} both are wrong and the magic is the one reported.
Bytes write(std::vector<qvt::Chunk> chunks, qvt::FileOptions options = {}) {
    return qvt::writeQvt(chunks, options);
}

// The block starts at 0x80, behind the 128-byte name, so an offset in a message is the offset
// inside the block plus 0x80. A bad magic, reported at 0x4 for a block alone, is at 0x84 here.
qvt::Chunk withBlock(qvt::Block b) {
    qvt::Chunk c = chunkA();
    c.params = std::move(b);
    return c;
}

qvt::Block blockWith(qvt::Field f) {
    qvt::Block b;
    b.fields.push_back(std::move(f));
    return b;
}

// The block's bytes and the animation magic, but nothing after them.
qvt::Chunk cutAfterAnimationMagic() {
    qvt::Chunk c = chunkA();
    // The empty block takes 12 bytes and the magic 4, so the chunk's data ends at 0x90. Directory
    // and footer still follow there, more than the 8 bytes the value needs, yet the read must
    // fail: chunk data is bounded by the start of the directory, not the end of the file.
    Bytes body = qvt::encodeBlock({});
    qvt::put32(body, qvt::kFileMagic);
    c.body = body;
    return c;
}

// The value starts at 0x28 in the block, behind the attribute tag. Cutting the block at 0x2c
// leaves 4 bytes, and the failure is reported where the value begins, 0xa8 in the file.
qvt::Chunk truncatedValue() {
    qvt::Chunk c = chunkA();
    Bytes body = qvt::encodeBlock(blockWith(rawValueField(qvt::kVec3, Bytes(12, 0))));
    body.resize(0x2c);  // four of the twelve value bytes
    c.body = body;
    return c;
}

// The key's time follows the count at 0x9c and takes 8 bytes, so its block starts at 0xa4 and the
// bad magic is reported at 0xa8. The word "key" in the message tells it from the chunk's own
// block.
qvt::Chunk badKey() {
    qvt::Chunk c = chunkA();
    qvt::Block bad;
    bad.magic = 7;
    c.keys.push_back({1.0, bad});
    return c;
}

// Three directory entries on one block: each reads it again.
Bytes overlappingChunks(std::string& expected) {
    qvt::Chunk big = withBlock(blockWith(rawValueField(16, {})));
    // Replaces the value attribute with tag 210, whose payload is a length word of 4096 and that
    // many bytes, 4100 in all.
    big.params->fields[0].attributes = {{210, {}}};
    qvt::put32(big.params->fields[0].attributes[0].payload, 4096);
    big.params->fields[0].attributes[0].payload.resize(4100, 0x55);
    const std::uint32_t end = static_cast<std::uint32_t>(qvt::encodeChunk(big).size());
    std::vector<qvt::Chunk> chunks{big};
    for (std::uint32_t id : {2u, 3u}) {
        // The aliases point at the first chunk's bytes, so their name is read from there too. That
        // is why the message says 'A' and not 'alias'.
        qvt::Chunk alias = chunk(id, qvt::kNode, "alias", std::nullopt);
        alias.offset = 0;
        alias.end = end;
        chunks.push_back(alias);
    }
    const Bytes bytes = qvt::writeQvt(chunks);
    // The data is the file without the 8-byte footer and three 16-byte directory entries. Names
    // are not counted as bytes read, hence the 128 taken off. The second entry already brings the
    // total above the data size, so the message names chunk 0x2.
    const std::uint64_t dataBytes = bytes.size() - 8 - 3 * 16, perChunk = end - 128;
    expected = fmt::format("chunk 0x2 'A': chunk data overlap: {} bytes read from {} data bytes", 2 * perChunk,
                           dataBytes);
    return bytes;
}

// make receives the expected text, preset from message, and may overwrite it when the text depends
// on the bytes it builds.
struct Damaged {
    const char* what;
    std::function<Bytes(std::string& expected)> make;
    std::string message;  // empty: make sets it
};

TEST(QvtFile, EveryFailureHasItsMessage) {
    const auto file = [](std::function<Bytes()> f) { return [f](std::string&) { return f(); }; };
    qvt::Chunk nearDirectory = chunkA(), inverted = chunkA(), pastDirectory = chunkA();
    // Leaves 127 bytes before the directory, one too few for a name.
    nearDirectory.offset = 0x9c - 127;
    inverted.offset = 0x10;
    inverted.end = 0x8;
    pastDirectory.end = 0x9d;
    qvt::Chunk badAnimation = chunkA();
    badAnimation.animationMagic = 0xDEADBEEF;
    qvt::Chunk tooManyKeys = chunkA();
    // The count at 0x98 promises a key, but the data ends right behind it at 0x9c.
    tooManyKeys.keyCount = 1;
    qvt::Block badMagic, bigWordCount;
    badMagic.magic = 0;
    bigWordCount.wordCount = 0x40000001;
    qvt::Field badMember = rawValueField(qvt::kInt, Bytes(4, 0));
    badMember.memberTag = 5;
    qvt::Field badHeader = rawValueField(qvt::kInt, Bytes(4, 0));
    badHeader.headerTags = {4, 2, 1};
    qvt::Field longName = rawValueField(qvt::kInt, Bytes(4, 0));
    longName.attributes = {{7, {}}};
    qvt::put32(longName.attributes[0].payload, 0xFFFFFFF0);
    qvt::Field hugeArray;
    hugeArray.typeCode = qvt::kArray + qvt::kInt;
    hugeArray.attributes = {qvt::arrayAttribute(0x40000000, {})};
    // Both copies have id 1. The second one also ends past the data, which shows that an entry's
    // range is tested before its id is compared.
    qvt::Chunk second = chunkA(), secondOutOfRange = chunkA();
    secondOutOfRange.end = 0x1000;

    const std::vector<Damaged> cases = {
        {"seven bytes", file([] { return Bytes(7, 0); }), "file too small"},
        {"footer magic tested first", file([] { return write({chunkA()}, {0x12345678, 3}); }),
         "bad footer magic 0x12345678"},
        {"directory size 0", file([] { return Bytes{0, 0, 0, 0, 0xBE, 0xBA, 0xBE, 0xBA}; }), "bad directory size 0"},
        {"directory size 24", file([] { return write({chunkA()}, {std::nullopt, 24}); }), "bad directory size 24"},
        {"directory larger than the file", file([] { return write({chunkA()}, {std::nullopt, 4096}); }),
         "bad directory size 4096"},
        {"name runs into the directory", file([=] { return write({nearDirectory}); }),
         "chunk 0x1: offset/end out of range"},
        {"end before offset", file([=] { return write({inverted}); }), "chunk 0x1: offset/end out of range"},
        {"end past the directory", file([=] { return write({pastDirectory}); }), "chunk 0x1: offset/end out of range"},
        {"duplicate id", file([=] { return write({chunkA(), second}); }), "duplicate chunk id 0x1"},
        {"range before duplicate", file([=] { return write({chunkA(), secondOutOfRange}); }),
         "chunk 0x1: offset/end out of range"},
        {"block magic", file([=] { return write({withBlock(badMagic)}); }),
         "chunk 0x1 'A': bad paramblock magic 0x00000000 at offset 0x84"},
        {"member tag", file([=] { return write({withBlock(blockWith(badMember))}); }),
         "chunk 0x1 'A': bad field member ID 5 at offset 0x8c"},
        {"field header", file([=] { return write({withBlock(blockWith(badHeader))}); }),
         "chunk 0x1 'A': bad field header at offset 0xa4"},
        {"value cut by the directory", file([] { return write({truncatedValue()}); }),
         "chunk 0x1 'A': truncated (12 bytes needed) at offset 0xa8"},
        {"word count wraps in 32 bits", file([=] { return write({withBlock(bigWordCount)}); }),
         "chunk 0x1 'A': dword list exceeds file at offset 0x88"},
        {"name length", file([=] { return write({withBlock(blockWith(longName))}); }),
         "chunk 0x1 'A': byte run exceeds file at offset 0xac"},
        {"array size wraps in 32 bits", file([=] { return write({withBlock(blockWith(hugeArray))}); }),
         "chunk 0x1 'A': byte run exceeds file at offset 0xac"},
        {"animation magic", file([=] { return write({badAnimation}); }),
         "chunk 0x1 'A': bad animation magic 0xdeadbeef"},
        {"animation value cut off", file([] { return write({cutAfterAnimationMagic()}); }),
         "chunk 0x1: truncated (8 bytes needed) at offset 0x90"},
        {"key count", file([=] { return write({tooManyKeys}); }), "chunk 0x1: key count 1 exceeds file"},
        {"key block", file([] { return write({badKey()}); }),
         "chunk 0x1 'A' key: bad paramblock magic 0x00000007 at offset 0xa8"},
        {"chunks sharing one block", overlappingChunks, ""},
    };
    for (const Damaged& d : cases) {
        std::string expected = d.message;
        const Bytes bytes = d.make(expected);
        std::string error = "untouched";
        EXPECT_FALSE(parseQvtFile(bytes, error)) << d.what;
        EXPECT_EQ(error, expected) << d.what;
    }
}

TEST(QvtFile, ReadsChunksKeysAndNames) {
    qvt::Block withFields;
    withFields.dwords = {5, 6};
    withFields.fields = {rawValueField(qvt::kInt, Bytes{1, 0, 0, 0}, 44)};
    withFields.fields[0].attributes.push_back({9000, Bytes(4, 0)});  // raw: length 0
    qvt::Chunk animated = chunk(0x2a, qvt::kMeshModel, "Mesh");
    animated.params = withFields;
    animated.animationValue = 30.5;
    qvt::Block keyBlock;
    keyBlock.fields = {rawValueField(qvt::kInt, Bytes(4, 0))};
    // With tag 9000 in the chunk's block, this makes the two unknown items counted below: items in
    // key blocks count as well.
    keyBlock.fields[0].attributes.push_back({9001, Bytes(4, 0)});
    animated.keys = {{0.0, {}}, {15.0, keyBlock}};
    qvt::Chunk bare = chunk(7, 0x30000, "", std::nullopt);
    // The name field is 128 bytes, so the last two letters are lost and no zero byte is left to
    // end the name. The reader must stop at 128 by itself.
    qvt::Chunk longName = chunk(8, qvt::kTextureFile, std::string(130, 'x'), std::nullopt);

    std::string error = "untouched";
    const auto file = parseQvtFile(qvt::writeQvt({animated, bare, longName}), error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(error, "untouched");
    ASSERT_EQ(file->chunks.size(), 3u);
    const QvtChunk& a = file->chunks[0];
    EXPECT_EQ(a.id, 0x2au);
    EXPECT_EQ(a.classId, 0x20100u);
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(a.name, "Mesh");
    ASSERT_TRUE(a.params);
    EXPECT_EQ(a.params->dwords, (std::vector<std::uint32_t>{5, 6}));
    EXPECT_EQ(a.params->fields.at(0).memberId, 44u);
    EXPECT_TRUE(a.hasAnimation);
    EXPECT_EQ(a.animationValue, 30.5);
    ASSERT_EQ(a.keys.size(), 2u);
    EXPECT_EQ(a.keys[1].time, 15.0);
    EXPECT_EQ(a.keys[1].params.fields.size(), 1u);
    EXPECT_EQ(file->unknownItemCount, 2u);

    const QvtChunk& b = file->chunks[1];
    EXPECT_EQ(b.end, b.offset + 128);
    EXPECT_EQ(b.name, "");
    EXPECT_FALSE(b.params);
    EXPECT_FALSE(b.hasAnimation);
    EXPECT_EQ(b.classId, 0x30000u);
    EXPECT_EQ(file->chunks[2].name, std::string(128, 'x'));

    EXPECT_EQ(file->chunkById(7), &file->chunks[1]);
    EXPECT_EQ(file->chunkById(9), nullptr);
}

// The end must pass the range test, but it does not limit the reading: here the block lies wholly
// behind the declared end of 0 and is still found.
TEST(QvtFile, ChunkDataIsReadFromTheNameOnRegardlessOfItsEnd) {
    qvt::Chunk c = chunkA();
    c.end = 0;  // end = offset: accepted, and the block is still read
    std::string error;
    const auto file = parseQvtFile(qvt::writeQvt({c}), error);
    ASSERT_TRUE(file) << error;
    EXPECT_TRUE(file->chunks[0].params);
    EXPECT_TRUE(file->chunks[0].hasAnimation);
}

// An id without a name gives "unknown" and is no error, so callers can print the class of whatever
// chunk they meet.
TEST(QvtFile, ClassNames) {
    EXPECT_EQ(qvtClassName(0x20300), "zrTextureFile");
    EXPECT_EQ(qvtClassName(0x20003), "zrHierController");
    EXPECT_EQ(qvtClassName(0x50021), "zrDetailEntity");
    EXPECT_EQ(qvtClassName(0x30000), "unknown");
}

}  // namespace
}  // namespace tvx::assets
