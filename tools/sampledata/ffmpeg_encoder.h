#pragma once
// Encodes sample media with the packaged `ffmpeg` command line: Ogg Vorbis
// sounds (libvorbis) and AVI videos (msmpeg4v2 or h263). Every output is
// bit-exact (no random Ogg serial numbers, no encoder tags, no metadata), so
// the sample game has the same bytes on every run. One ffmpeg process serves a
// whole batch; its inputs and outputs live in a private temporary folder.

#include <cstdint>
#include <string>
#include <vector>

#include "sound_writer.h"
#include "zip_writer.h"

namespace tvx::sampledata {

// Vorbis quality 4 (about 64 kbit/s for stereo at 22050 Hz). `out` gets one
// file per sound, in order. False with the reason when ffmpeg fails.
bool encodeOggVorbis(const std::vector<Pcm>& sounds, std::vector<Bytes>& out, std::string& error);

enum class VideoCodec { MsMpeg4v2, H263 };

struct RgbaVideo {
    int width = 0;
    int height = 0;
    int framesPerSecond = 15;
    std::vector<std::uint8_t> pixels;  // every frame, RGBA8 rows top to bottom
};

struct VideoJob {
    const RgbaVideo* video = nullptr;
    VideoCodec codec = VideoCodec::MsMpeg4v2;
};

// AVI files (one video stream, no audio), in the order of the jobs. h263
// takes only its legal sizes (128x96, 176x144, 352x288, ...).
bool encodeAvi(const std::vector<VideoJob>& jobs, std::vector<Bytes>& out, std::string& error);

}  // namespace tvx::sampledata
