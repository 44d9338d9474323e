/*
 * Saves action frames to a little-endian binary file and loads them again. A fixed header comes
 * first, followed by one record of constant size per frame. frameBytes and frameFrom mirror each
 * other, so a change of layout must touch both and raise kVersion. The reader checks the header
 * and the file's length before it allocates the frames.
 */
#include "input/input_recording.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "core/little_endian.h"
#include "core/path_text.h"

namespace tvx::input {
namespace fs = std::filesystem;

namespace {

constexpr char kMagic[4] = {'T', 'V', 'I', 'R'};
constexpr std::uint32_t kVersion = 1;
// Four bytes of magic, then version, action count and frame count at offsets 4, 8 and 12.
constexpr std::size_t kHeaderSize = 16;
// One 32-bit float per action plus a mask with one bit per action, which limits kActionCount to
// 32. Twenty actions would make 84 bytes.
constexpr std::size_t kFrameSize = kActionCount * 4 + 4;


std::string frameBytes(const ActionFrame& frame) {
    std::string out;
    out.reserve(kFrameSize);
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < kActionCount; ++i) {
        // The float's bits are stored unchanged, so a value reads back exactly.
        core::appendLe32(out, std::bit_cast<std::uint32_t>(frame.value[i]));
        if (frame.analog[i]) mask |= 1u << i;
    }
    core::appendLe32(out, mask);
    return out;
}

// `p` must point at kFrameSize readable bytes; the mask lies behind the values.
ActionFrame frameFrom(const unsigned char* p) {
    ActionFrame frame;
    const std::uint32_t mask = core::readLe32(p + kActionCount * 4);
    for (std::size_t i = 0; i < kActionCount; ++i) {
        frame.value[i] = std::bit_cast<float>(core::readLe32(p + i * 4));
        frame.analog[i] = (mask >> i) & 1u;
    }
    return frame;
}

}  // namespace

bool writeInputRecording(const std::vector<ActionFrame>& frames, const fs::path& file, std::string& error) {
    std::string header(kMagic, sizeof kMagic);
    core::appendLe32(header, kVersion);
    core::appendLe32(header, static_cast<std::uint32_t>(kActionCount));
    core::appendLe32(header, static_cast<std::uint32_t>(frames.size()));
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    for (const ActionFrame& frame : frames) {
        const std::string bytes = frameBytes(frame);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    out.close();  // a full disk may show only here
    // Stream errors stick, so this one test covers a failed open, write or close.
    if (out.fail()) {
        error = "cannot write " + core::pathToUtf8(file);
        return false;
    }
    return true;
}

std::optional<std::vector<ActionFrame>> readInputRecording(const fs::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    unsigned char header[kHeaderSize];
    in.read(reinterpret_cast<char*>(header), sizeof header);
    // A file shorter than the header sets the fail state, so the bytes are compared only when all
    // were read.
    if (!in || std::memcmp(header, kMagic, sizeof kMagic) != 0) {
        error = core::pathToUtf8(file) + ": not an input recording";
        return std::nullopt;
    }
    if (core::readLe32(header + 4) != kVersion || core::readLe32(header + 8) != kActionCount) {
        error = core::pathToUtf8(file) + ": unsupported recording version/action count";
        return std::nullopt;
    }
    // The frame count must fit the file before anything is reserved for it.
    const std::uint64_t count = core::readLe32(header + 12);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(static_cast<std::streamoff>(kHeaderSize));
    // A failed tellg gives -1, which counts as no data.
    const std::uint64_t available =
        size > static_cast<std::streamoff>(kHeaderSize) ? static_cast<std::uint64_t>(size) - kHeaderSize : 0;
    // The 32-bit count is held in 64 bits, so the product cannot wrap. Bytes after the last frame
    // are accepted.
    if (!in || available < count * kFrameSize) {
        error = core::pathToUtf8(file) + ": truncated recording";
        return std::nullopt;
    }
    std::vector<ActionFrame> frames(count);
    unsigned char record[kFrameSize];
    for (ActionFrame& frame : frames) {
        if (!in.read(reinterpret_cast<char*>(record), sizeof record)) {
            error = core::pathToUtf8(file) + ": truncated recording";
            return std::nullopt;
        }
        frame = frameFrom(record);
    }
    return frames;
}

}  // namespace tvx::input
