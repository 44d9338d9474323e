/*
 * Decodes a video held in memory with FFmpeg and keeps one renderer texture on the picture that is
 * due. openMemory builds the FFmpeg objects over VideoDecoder::bytes, which the two callbacks
 * serve. decodeFrame pulls out one picture at a time as RGBA, and update adds to the play time,
 * decodes one picture ahead and uploads the last one due. pending_ holds the picture that waits
 * for its time, current_ the one on show. The destructor has no renderer at hand, so the owner
 * calls releaseTexture itself before the player goes.
 */
#include "media/video_player.h"

#include <algorithm>
#include <cstring>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "core/vfs.h"

namespace tvx::media {
namespace {

constexpr int kIoBufferBytes = 65536;

}  // namespace

int videoReadPacket(void* opaque, std::uint8_t* buffer, int size) {
    auto* decoder = static_cast<VideoDecoder*>(opaque);
    const std::uint64_t total = decoder->bytes.size();
    const std::uint64_t left = total - std::min<std::uint64_t>(decoder->position, total);
    // The smaller of the request and what is left: at position 90 of 100 bytes a request for 32
    // copies 10, and the next call reports the end. A negative size counts as 0.
    const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(size, 0)), left);
    if (n == 0) return AVERROR_EOF;
    std::memcpy(buffer, decoder->bytes.data() + decoder->position, n);
    decoder->position += n;
    return static_cast<int>(n);
}

std::int64_t videoSeek(void* opaque, std::int64_t offset, int whence) {
    auto* decoder = static_cast<VideoDecoder*>(opaque);
    const auto size = static_cast<std::int64_t>(decoder->bytes.size());
    // FFmpeg asks for the file size with this flag; the position must not move.
    if (whence & AVSEEK_SIZE) return size;
    std::int64_t target = offset;
    // AVSEEK_FORCE is masked off so that it cannot hide the mode. SEEK_SET falls to the default,
    // where the offset is already the target; SEEK_END with -10 in 100 bytes gives 90.
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_CUR: target += static_cast<std::int64_t>(decoder->position); break;
        case SEEK_END: target += size; break;
        default: break;
    }
    // A target equal to the size is allowed: the next read then reports the end.
    if (target < 0 || target > size) return -1;
    decoder->position = static_cast<std::uint64_t>(target);
    return target;
}

VideoPlayer::~VideoPlayer() { closeDecoder(); }

void VideoPlayer::initDecoder() {
    closeDecoder();
    decoder_ = std::make_unique<VideoDecoder>();
}

// Also clears up after an openMemory that failed halfway, since each of these calls accepts a null
// object.
void VideoPlayer::closeDecoder() {
    if (!decoder_) return;
    VideoDecoder& d = *decoder_;
    sws_freeContext(d.scaler);
    av_frame_free(&d.frame);
    av_packet_free(&d.packet);
    avcodec_free_context(&d.codec);
    // Closes the demuxer but leaves the I/O context alone, because that was supplied from outside;
    // it is freed next, after its last user.
    avformat_close_input(&d.format);
    // FFmpeg may have replaced the buffer given at opening, so the one to free is read from the
    // context, and before the context itself goes.
    if (d.io != nullptr) av_freep(&d.io->buffer);
    avio_context_free(&d.io);
    decoder_.reset();
}

bool VideoPlayer::open(const core::Vfs& vfs, std::string_view path, std::string& error) {
    auto bytes = vfs.read(path);
    if (!bytes) {
        error = std::string(path) + ": not found";
        return false;
    }
    const bool opened = openMemory(std::move(*bytes), error);
    // A file that does not open counts as ended, so update returns false at once. A path that is
    // not found returns earlier and leaves the player as it was.
    ended_ = !opened;
    elapsed_ = 0.0;
    hasPending_ = false;
    return opened;
}

bool VideoPlayer::openMemory(std::vector<std::uint8_t> bytes, std::string& error) {
    closeDecoder();
    decoder_ = std::make_unique<VideoDecoder>();
    VideoDecoder& d = *decoder_;
    d.bytes = std::move(bytes);

    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (buffer != nullptr) {
        // The callbacks get the decoder's own address, which stays valid because the decoder lives
        // on the heap until closeDecoder. The 0 makes the context read-only.
        d.io = avio_alloc_context(buffer, kIoBufferBytes, 0, &d, videoReadPacket, nullptr, videoSeek);
        // The context takes over the buffer only if it was created.
        if (d.io == nullptr) av_free(buffer);
    }
    d.format = avformat_alloc_context();
    if (d.io == nullptr || d.format == nullptr) {
        error = "video: out of memory";
        return false;
    }
    d.format->pb = d.io;
    // On failure avformat_open_input frees the demuxer context (not our I/O).
    if (avformat_open_input(&d.format, nullptr, nullptr, nullptr) < 0 ||
        avformat_find_stream_info(d.format, nullptr) < 0) {
        error = "video: cannot parse container";
        return false;
    }
    const AVCodec* codec = nullptr;
    // Also picks the decoder for the stream; codec stays null when FFmpeg has none.
    d.streamIndex = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (d.streamIndex < 0 || codec == nullptr) {
        d.streamIndex = -1;
        error = "video: no decodable video stream";
        return false;
    }
    d.codec = avcodec_alloc_context3(codec);
    if (d.codec == nullptr ||
        avcodec_parameters_to_context(d.codec, d.format->streams[d.streamIndex]->codecpar) < 0 ||
        avcodec_open2(d.codec, codec, nullptr) < 0) {
        error = std::string("video: cannot open codec ") + codec->name;
        return false;
    }
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    return d.packet != nullptr && d.frame != nullptr;
}

bool VideoPlayer::decodeFrame(VideoFrame& out) {
    if (!decoder_ || decoder_->codec == nullptr) return false;
    VideoDecoder& d = *decoder_;
    // Asks the decoder first and feeds it only when it wants input, since one packet need not
    // yield exactly one picture.
    for (;;) {
        const int answer = avcodec_receive_frame(d.codec, d.frame);
        if (answer == 0) break;
        if (answer != AVERROR(EAGAIN) || d.endOfInput) return false;
        for (;;) {
            if (av_read_frame(d.format, d.packet) < 0) {
                // A null packet starts draining: the decoder hands out the pictures it still holds
                // and then reports its end. endOfInput keeps this from being done twice.
                avcodec_send_packet(d.codec, nullptr);
                d.endOfInput = true;
                break;
            }
            const bool video = d.packet->stream_index == d.streamIndex;
            // A packet the decoder rejects is dropped; the next one is tried.
            if (video) avcodec_send_packet(d.codec, d.packet);
            av_packet_unref(d.packet);
            if (video) break;
        }
    }
    const AVFrame& picture = *d.frame;
    // Reuses the scaler while size and pixel format stay the same and builds a new one when they
    // change. The size is kept; only the format is converted.
    d.scaler = sws_getCachedContext(d.scaler, picture.width, picture.height,
                                    static_cast<AVPixelFormat>(picture.format), picture.width, picture.height,
                                    AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (d.scaler == nullptr) {
        av_frame_unref(d.frame);
        return false;
    }
    out.pixels.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4);
    out.width = picture.width;
    out.height = picture.height;
    std::uint8_t* planes[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {picture.width * 4, 0, 0, 0};
    sws_scale(d.scaler, picture.data, picture.linesize, 0, picture.height, planes, strides);
    const AVRational base = d.format->streams[d.streamIndex]->time_base;
    // Timestamps count in units of the stream's time base: 50 at 1/25 is 2.0 seconds. A picture
    // without one gets 0 and is due at once.
    out.time = picture.best_effort_timestamp == AV_NOPTS_VALUE
                   ? 0.0
                   : static_cast<double>(picture.best_effort_timestamp) * av_q2d(base);
    av_frame_unref(d.frame);
    return true;
}

bool VideoPlayer::update(double dt, render::IRenderer& renderer) {
    if (ended_) return false;
    elapsed_ += dt;
    if (!hasPending_) {
        if (!decodeFrame(pending_)) {
            ended_ = true;
            return false;
        }
        hasPending_ = true;
    }
    // The first picture goes up whatever its time, so that there is a texture to draw.
    if (pending_.time > elapsed_ && texture_ != 0) return true;
    // Skips to the latest picture due. With pictures at 0, 0.04, 0.08 and 0.12 and 0.10 seconds
    // elapsed, 0.08 is uploaded and 0.12 stays pending. Swapping lets both frames reuse their
    // pixel storage.
    for (;;) {
        std::swap(pending_, current_);
        hasPending_ = false;
        if (!decodeFrame(pending_)) {
            // The last picture is still uploaded below, although this call already returns false.
            ended_ = true;
            break;
        }
        hasPending_ = true;
        if (pending_.time > elapsed_) break;
    }
    upload(renderer);
    return !ended_;
}

void VideoPlayer::upload(render::IRenderer& renderer) {
    if (texture_ != 0) {
        renderer.updateTexture(texture_, current_.pixels);
        return;
    }
    render::TextureDesc desc;
    desc.width = static_cast<std::uint32_t>(current_.width);
    desc.height = static_cast<std::uint32_t>(current_.height);
    desc.filter = render::TextureFilter::Linear;
    desc.wrapU = render::TextureWrap::Clamp;
    desc.wrapV = render::TextureWrap::Clamp;
    desc.mipmaps = false;
    desc.pixels = current_.pixels;
    desc.name = "video";
    texture_ = renderer.createTexture(desc);
}

void VideoPlayer::releaseTexture(render::IRenderer& renderer) {
    if (texture_ != 0) renderer.destroyTexture(texture_);
    texture_ = 0;
}

std::int32_t VideoPlayer::width() const { return decoder_ && decoder_->codec ? decoder_->codec->width : 0; }

std::int32_t VideoPlayer::height() const { return decoder_ && decoder_->codec ? decoder_->codec->height : 0; }

double VideoPlayer::frameRate() const {
    if (!decoder_ || decoder_->format == nullptr || decoder_->streamIndex < 0) return 0.0;
    const AVRational rate = decoder_->format->streams[decoder_->streamIndex]->avg_frame_rate;
    return rate.num == 0 || rate.den == 0 ? 0.0 : av_q2d(rate);
}

double VideoPlayer::duration() const {
    if (!decoder_ || decoder_->format == nullptr || decoder_->format->duration == AV_NOPTS_VALUE) return 0.0;
    // FFmpeg gives the duration in microseconds: 2500000 becomes 2.5.
    return static_cast<double>(decoder_->format->duration) / AV_TIME_BASE;
}

}  // namespace tvx::media
