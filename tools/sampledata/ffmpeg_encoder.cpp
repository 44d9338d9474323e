/*
 * Turns sounds and videos into jobs for the ffmpeg command line and hands back the encoded files
 * in the order they were given. Both public functions only build jobs; runBatch then looks for a
 * kept batch under the checksum of those jobs, and on a miss runs one process for all of them and
 * keeps the result. Inputs and outputs pass through files in a scratch folder that lives as long
 * as the run, so every result is read into memory before it goes.
 */
#include "ffmpeg_encoder.h"
#include "byte_writer.h"
#include "ffmpeg_process.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <zlib.h>

namespace tvx::sampledata {
namespace {

namespace fs = std::filesystem;

// One input and the options for its output. Whatever changes the output must be held here or in
// kBitExact, because cacheFile hashes just these; an option added elsewhere would let an old batch
// be returned for a new command.
struct Job {
    Bytes input;
    std::vector<std::string> inputOptions;   // before its -i
    std::vector<std::string> outputOptions;  // before its output file
    std::string extension;                   // of the output file
};

// A private folder of makeScratchDir, removed with its content.
class ScratchDir {
public:
    ScratchDir() : path_(makeScratchDir()) {}
    ~ScratchDir() {
        // The error code overload keeps a failed removal from throwing out of the destructor; the
        // folder is then left behind.
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    // Two copies would own the same folder, and the first to go would delete it under the other.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A path as the UTF-8 text of an argument.
std::string utf8(const fs::path& path) {
    // u8string yields char8_t units, which do not convert to std::string, so they are copied one
    // by one.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool writeBytes(const fs::path& file, const Bytes& data) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Closing flushes the buffer, so a write that fails only at that point still shows in the
    // stream state tested next.
    out.close();
    return static_cast<bool>(out);
}

bool readBytes(const fs::path& file, Bytes& data) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The end of the log without its trailing line breaks, cut to 400 bytes: a text of 1000 bytes
// gives "..." and bytes 600 to 999. An unreadable log gives an empty text.
std::string lastLines(const fs::path& log) {
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::size_t keep = 400;
    return text.size() > keep ? "..." + text.substr(text.size() - keep) : text;
}

// Options of every output: no metadata, one thread, no encoder tags, no
// random stream serial numbers.
const std::vector<std::string> kBitExact{"-map_metadata", "-1", "-threads", "1", "-fflags", "+bitexact",
                                         "-flags", "+bitexact"};

// One ffmpeg process for every job: input i is mapped to output i.
bool runFfmpeg(const std::vector<Job>& jobs, std::vector<Bytes>& out, std::string& error) {
    // Removed on every return below, so the log and the outputs must be read before leaving.
    ScratchDir dir;
    if (dir.path().empty()) {
        error = "cannot create a temporary folder for ffmpeg";
        return false;
    }
    std::vector<std::string> args{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const fs::path input = dir.path() / fmt::format("in{}", i);
        if (!writeBytes(input, jobs[i].input)) {
            error = "cannot write " + utf8(input);
            return false;
        }
        // ffmpeg applies options to the next file named, so these must come before their own -i,
        // and the output options below before their output name.
        args.insert(args.end(), jobs[i].inputOptions.begin(), jobs[i].inputOptions.end());
        args.insert(args.end(), {"-i", utf8(input)});
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        // Without the explicit map ffmpeg would choose streams from among all inputs. Job 1 gets
        // "-map 1:0", the first stream of in1, and writes out1 with its extension.
        args.insert(args.end(), {"-map", fmt::format("{}:0", i)});
        args.insert(args.end(), kBitExact.begin(), kBitExact.end());
        args.insert(args.end(), jobs[i].outputOptions.begin(), jobs[i].outputOptions.end());
        args.push_back(utf8(dir.path() / fmt::format("out{}{}", i, jobs[i].extension)));
    }
    const fs::path log = dir.path() / "ffmpeg.log";
    if (!spawnFfmpeg(args, log, error)) {
        // spawnFfmpeg leaves the error untouched when ffmpeg ran but failed, so this relies on the
        // caller passing in an empty text.
        if (error.empty()) error = "ffmpeg failed: " + lastLines(log);
        return false;
    }
    out.resize(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const fs::path output = dir.path() / fmt::format("out{}{}", i, jobs[i].extension);
        // An empty output counts as a failure, which matches loadCached refusing entries of length
        // zero.
        if (!readBytes(output, out[i]) || out[i].empty()) {
            error = "ffmpeg wrote no " + output.filename().string();
            return false;
        }
    }
    return true;
}

// Encoded batches are kept in a folder of the build tree under a checksum of
// everything given to ffmpeg, so that the many test processes that build the
// sample game run ffmpeg once between them. The outputs are bit-exact, so a
// kept batch has the bytes that a new run would write.
#ifndef TVX_SAMPLEDATA_CACHE
#define TVX_SAMPLEDATA_CACHE ""
#endif

// Running CRC-32, Adler-32 and byte count over everything added; the order of the calls matters.
struct Checksum {
    uLong crc = ::crc32(0, nullptr, 0);
    uLong adler = ::adler32(0, nullptr, 0);
    std::uint64_t size = 0;

    void add(const void* data, std::size_t n) {
        const auto* bytes = static_cast<const Bytef*>(data);
        while (n > 0) {
            // zlib takes a 32-bit length, so large data goes in pieces of at most 1 GiB: 2.5 GiB
            // is added as 1, 1 and 0.5.
            const auto chunk = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
            crc = ::crc32(crc, bytes, chunk);
            adler = ::adler32(adler, bytes, chunk);
            bytes += chunk;
            n -= chunk;
            size += chunk;
        }
    }
    // The terminating zero is included to keep neighbouring texts apart: "ab", "c" and "a", "bc"
    // would otherwise add the same bytes.
    void add(const std::string& text) { add(text.data(), text.size() + 1); }
};

// An empty path means that nothing is kept, and loadCached and storeCached both accept it. The
// name is both checksums in eight hex digits each, then the decimal size: 0x1a2b, 0x3c and 500
// give 00001a2b0000003c-500.bin.
fs::path cacheFile(const std::vector<Job>& jobs) {
    if (std::string(TVX_SAMPLEDATA_CACHE).empty()) return {};
    Checksum sum;
    for (const std::string& a : kBitExact) sum.add(a);
    for (const Job& job : jobs) {
        for (const std::string& a : job.inputOptions) sum.add(a);
        for (const std::string& a : job.outputOptions) sum.add(a);
        sum.add(job.extension);
        sum.add(job.input.data(), job.input.size());
    }
    return fs::path(TVX_SAMPLEDATA_CACHE) /
           fmt::format("{:08x}{:08x}-{}.bin", static_cast<std::uint32_t>(sum.crc),
                       static_cast<std::uint32_t>(sum.adler), sum.size);
}

// The outputs, each as a 64-bit little-endian length and its bytes.
bool loadCached(const fs::path& file, std::size_t count, std::vector<Bytes>& out) {
    Bytes all;
    if (file.empty() || !readBytes(file, all)) return false;
    // Filled apart from the result, so a damaged file leaves the caller's vector as it was.
    std::vector<Bytes> files;
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The position never passes the end, so this unsigned subtraction cannot wrap; comparing
        // the remainder also avoids overflow from adding a huge length to the position.
        if (all.size() - at < 8) return false;
        std::uint64_t n = 0;
        // Lowest byte first: 5, 1 and six zeros make 5 + 1 * 256 = 261.
        for (int b = 0; b < 8; ++b) n |= static_cast<std::uint64_t>(all[at + b]) << (8 * b);
        at += 8;
        if (n == 0 || all.size() - at < n) return false;
        const auto first = all.begin() + static_cast<std::ptrdiff_t>(at);
        files.emplace_back(first, first + static_cast<std::ptrdiff_t>(n));
        at += n;
    }
    // Bytes left over mean that the file does not hold exactly this batch.
    if (at != all.size()) return false;
    out = std::move(files);
    return true;
}

// Written under a private name and renamed, so that concurrent writers and
// readers never see half a file. Failing to keep a batch costs only time.
void storeCached(const fs::path& file, const std::vector<Bytes>& outputs) {
    if (file.empty()) return;
    Bytes all;
    for (const Bytes& o : outputs) {
        put64(all, o.size());
        all.insert(all.end(), o.begin(), o.end());
    }
    std::error_code ec;
    // The folder must exist before makeUniqueFile can create a file in it.
    fs::create_directories(file.parent_path(), ec);
    const fs::path temp = makeUniqueFile(file);
    if (temp.empty()) return;
    if (writeBytes(temp, all)) fs::rename(temp, file, ec);
    // A successful rename leaves no temporary file; after a failed write or rename it is removed
    // here.
    if (ec || fs::exists(temp)) fs::remove(temp, ec);
}

// An empty batch succeeds without starting ffmpeg. After a failure the output vector may be partly
// filled, so callers must go by the result.
bool runBatch(const std::vector<Job>& jobs, std::vector<Bytes>& out, std::string& error) {
    out.clear();
    if (jobs.empty()) return true;
    const fs::path cached = cacheFile(jobs);
    if (loadCached(cached, jobs.size(), out)) return true;
    if (!runFfmpeg(jobs, out, error)) return false;
    storeCached(cached, out);
    return true;
}

}  // namespace

// Each sound goes in as a 16-bit WAV, and its place in the vector decides its place in the result.
bool encodeOggVorbis(const std::vector<Pcm>& sounds, std::vector<Bytes>& out, std::string& error) {
    std::vector<Job> jobs;
    for (const Pcm& pcm : sounds) {
        jobs.push_back({encodeWav(pcm, 16), {"-f", "wav"},
                        {"-c:a", "libvorbis", "-q:a", "4", "-flags:a", "+bitexact", "-f", "ogg"}, ".ogg"});
    }
    return runBatch(jobs, out, error);
}

// Each job's video pointer must be set; the pixels are copied, so the video need only last for the
// call.
bool encodeAvi(const std::vector<VideoJob>& videos, std::vector<Bytes>& out, std::string& error) {
    std::vector<Job> jobs;
    for (const VideoJob& v : videos) {
        const RgbaVideo& video = *v.video;
        Job job;
        job.input = video.pixels;
        // Raw frames carry no header, so the pixel format, size and rate must be told to ffmpeg,
        // which cuts the bytes into frames by them.
        job.inputOptions = {"-f", "rawvideo", "-pixel_format", "rgba", "-video_size",
                            fmt::format("{}x{}", video.width, video.height), "-framerate",
                            std::to_string(video.framesPerSecond)};
        // Key frames come at most 30 frames apart, which is two seconds at the default 15 frames
        // per second.
        job.outputOptions = {"-c:v", v.codec == VideoCodec::H263 ? "h263" : "msmpeg4v2", "-pix_fmt", "yuv420p",
                             "-q:v", "3", "-g", "30", "-flags:v", "+bitexact", "-f", "avi"};
        job.extension = ".avi";
        jobs.push_back(std::move(job));
    }
    return runBatch(jobs, out, error);
}

}  // namespace tvx::sampledata
