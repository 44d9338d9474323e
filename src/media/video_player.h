#pragma once
// Plays a video file held in memory (AVI with H.263 or a Microsoft MPEG-4
// variant, no sound) into one renderer texture. It has no clock of its own:
// its owner advances it by the frame time, and each update shows the latest
// picture that is due.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "render/renderer.h"

struct AVIOContext;
struct AVFormatContext;
struct AVCodecContext;
struct SwsContext;
struct AVPacket;
struct AVFrame;

namespace tvx::core {
class Vfs;
}

namespace tvx::media {

struct VideoFrame {
    std::int32_t width = 0;
    std::int32_t height = 0;
    double time = 0.0;                // presentation time, seconds
    std::vector<std::uint8_t> pixels;  // RGBA8, top row first
};

// The FFmpeg state of one opened file; the I/O callbacks read the file from
// `bytes` at `position`.
struct VideoDecoder {
    std::vector<std::uint8_t> bytes;
    std::uint64_t position = 0;
    AVIOContext* io = nullptr;  // owns its buffer
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::int32_t streamIndex = -1;
    bool endOfInput = false;
};

class VideoPlayer {
public:
    VideoPlayer() = default;
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // Gives the new player its empty decoder (no file yet).
    void initDecoder();
    // Frees every FFmpeg object and the decoder; harmless without one.
    void closeDecoder();

    // Reads the whole file through the file system and opens it.
    bool open(const core::Vfs& vfs, std::string_view path, std::string& error);
    bool openMemory(std::vector<std::uint8_t> bytes, std::string& error);
    // The next picture of the video stream; false at its end or on an error.
    bool decodeFrame(VideoFrame& frame);

    // Advances the play time by `dt` seconds and brings the texture up to
    // date; false once the video has ended or failed.
    bool update(double dt, render::IRenderer& renderer);
    void releaseTexture(render::IRenderer& renderer);

    std::int32_t width() const;
    std::int32_t height() const;
    double frameRate() const;
    double duration() const;
    std::uint32_t texture() const { return texture_; }
    bool ended() const { return ended_; }
    double elapsed() const { return elapsed_; }

private:
    void upload(render::IRenderer& renderer);

    std::unique_ptr<VideoDecoder> decoder_;
    VideoFrame pending_;
    VideoFrame current_;
    bool hasPending_ = false;
    bool ended_ = false;
    double elapsed_ = 0.0;
    std::uint32_t texture_ = 0;
};

// FFmpeg's I/O callbacks over VideoDecoder::bytes (`opaque` is the decoder).
int videoReadPacket(void* opaque, std::uint8_t* buffer, int size);
std::int64_t videoSeek(void* opaque, std::int64_t offset, int whence);

}  // namespace tvx::media
