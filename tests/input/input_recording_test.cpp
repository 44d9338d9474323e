/*
 * Pins down the binary layout of input recordings by building the expected bytes by hand,
 * independently of the writer. One test writes frames and reads them back, comparing bits; the
 * others give the reader handmade files, whole or damaged, and make the writer fail. A file is a
 * 16-byte header followed by frames of 80 bytes, so a change of the action count or the frame
 * layout alters the sizes and offsets used throughout.
 */
#include "input/input_recording.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "full_device.h"
#include "temp_dir.h"

namespace tvx::input {
namespace {
namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Shifts instead of copying memory, so the bytes are little-endian on any host: 0x00040001 becomes
// 01 00 04 00.
std::string u32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

// The magic text and three numbers of 4 bytes each make 16 bytes, with the frame count last.
std::string header(std::uint32_t version, std::uint32_t actions, std::uint32_t frames) {
    return "TVIR" + u32(version) + u32(actions) + u32(frames);
}

// The values are ones that a detour through text or arithmetic could lose: the smallest denormal,
// negative zero and the float just below 1. The analog flags sit on the first and last action, 0
// and 18, and on one between.
std::vector<ActionFrame> sampleFrames() {
    std::vector<ActionFrame> frames(3);
    frames[0].value[0] = 0.25f;
    frames[0].analog[0] = true;
    frames[0].value[18] = 1.0f;
    frames[0].analog[18] = true;
    frames[1].value[5] = std::numeric_limits<float>::denorm_min();
    frames[1].value[6] = -0.0f;
    frames[2].value[3] = std::nextafter(1.0f, 0.0f);
    frames[2].analog[10] = true;
    return frames;
}

TEST(InputRecordingTest, WrittenAndReadBackBitForBit) {
    TempDir dir;
    const std::vector<ActionFrame> frames = sampleFrames();
    std::string error;
    ASSERT_TRUE(writeInputRecording(frames, dir / "rec.tvir", error)) << error;
    const std::string bytes = readFile(dir / "rec.tvir");
    // A frame is 19 floats (76 bytes) and a 4-byte analog mask, 80 in all; with the header, three
    // frames take 256 bytes.
    ASSERT_EQ(bytes.size(), 16u + 80u * 3u);
    EXPECT_EQ(bytes.substr(0, 16), header(1, 19, 3));
    EXPECT_EQ(bytes.substr(16, 4), u32(std::bit_cast<std::uint32_t>(0.25f)));
    EXPECT_EQ(bytes.substr(16 + 76, 4), u32(0x00040001));  // actions 0 and 18 analog
    // The third frame starts at 16 + 160 and its mask 76 bytes later, at offset 252; action 10
    // sets bit 10.
    EXPECT_EQ(bytes.substr(16 + 80 * 2 + 76, 4), u32(1u << 10));

    const auto back = readInputRecording(dir / "rec.tvir", error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->size(), frames.size());
    for (std::size_t f = 0; f < frames.size(); ++f) {
        EXPECT_EQ((*back)[f].analog, frames[f].analog) << f;
        for (std::size_t i = 0; i < kActionCount; ++i) {
            // Compared as bits, because -0.0f equals 0.0f as a float and a lost sign would go
            // unnoticed.
            EXPECT_EQ(std::bit_cast<std::uint32_t>((*back)[f].value[i]),
                      std::bit_cast<std::uint32_t>(frames[f].value[i]))
                << f << "/" << i;
        }
    }
}

TEST(InputRecordingTest, EmptyListAndTrailingBytes) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(writeInputRecording({}, dir / "empty", error)) << error;
    EXPECT_EQ(readFile(dir / "empty"), header(1, 19, 0));
    const auto empty = readInputRecording(dir / "empty", error);
    // Tests whether there is a result, not whether it holds frames: an empty recording is valid
    // and differs from a failed read.
    ASSERT_TRUE(empty) << error;
    EXPECT_TRUE(empty->empty());

    // Bits 19 to 31 of the mask are ignored, and so is anything after the last frame.
    std::string one = header(1, 19, 1) + std::string(76, '\0') + u32(0xFFF80002) + "tail";
    writeFile(dir / "one", one);
    const auto read = readInputRecording(dir / "one", error);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(read->size(), 1u);
    ActionFrame want;
    // 0xFFF80002 has bits 19 to 31 and bit 1 set, so of the whole mask action 1 alone remains.
    want.analog[1] = true;
    EXPECT_EQ(read->front(), want);
}

TEST(InputRecordingTest, DamagedFilesAreRejectedWithAReason) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // The contents are std::string, since the numbers and the frames hold zero bytes that would
    // end a C string.
    const std::string frame(80, '\0');
    // "short" stops after 12 of the 16 header bytes, "truncated" announces three frames and holds
    // two, and "partial" lacks one byte of its single frame. "huge" would need over 340 GB for the
    // frames it announces.
    const std::vector<Case> cases = {
        {"empty", "", ": not an input recording"},
        {"short", "TVIR" + u32(1) + u32(19), ": not an input recording"},
        {"magic", "TVIX" + u32(1) + u32(19) + u32(0), ": not an input recording"},
        {"version", header(2, 19, 0), ": unsupported recording version/action count"},
        {"actions", header(1, 20, 0), ": unsupported recording version/action count"},
        {"truncated", header(1, 19, 3) + frame + frame, ": truncated recording"},
        {"partial", header(1, 19, 1) + frame.substr(0, 79), ": truncated recording"},
        // A frame count far beyond the file's size is caught before anything is reserved.
        {"huge", header(1, 19, 0xFFFFFFFF) + frame, ": truncated recording"},
    };
    for (const Case& c : cases) {
        writeFile(dir / c.name, c.bytes);
        std::string error;
        EXPECT_FALSE(readInputRecording(dir / c.name, error)) << c.name;
        EXPECT_EQ(error, (dir / c.name).string() + c.reason);
    }
    std::string error;
    EXPECT_FALSE(readInputRecording(dir / "missing", error));
    // A file that cannot be opened gets the same reason as an empty one.
    EXPECT_EQ(error, (dir / "missing").string() + ": not an input recording");
}

TEST(InputRecordingTest, WriteFailures) {
    TempDir dir;
    std::string error;
    const fs::path nowhere = dir / "no" / "such" / "rec";
    // The recorder does not create folders, unlike the saving of the configuration.
    EXPECT_FALSE(writeInputRecording(sampleFrames(), nowhere, error));
    EXPECT_EQ(error, "cannot write " + nowhere.string());
    // A full disk shows only when the stream is flushed.
    if (const fs::path full = test::fullDevice(); !full.empty()) {
        EXPECT_FALSE(writeInputRecording(sampleFrames(), full, error));
        EXPECT_EQ(error, "cannot write " + full.string());
    }
}

}  // namespace
}  // namespace tvx::input
