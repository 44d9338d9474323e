// Resource archive speed: opening a large directory and extracting stored and
// deflated entries, each beside the same work done directly with zlib and
// positional reads (pread; ReadFile at an offset on Windows) on the same
// bytes (the ratio is what matters). Then virtual file system lookups, and the game folder check's whole-archive CRC-32 beside
// zlib's crc32 over the same bytes read the same way (1 MiB at a time).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <random>

#include <zlib.h>

#include "core/file_io.h"
#include "bench_system.h"
#include "core/archive.h"
#include "core/game_check.h"
#include "core/log.h"
#include "core/vfs.h"
#include "core/zip_archive.h"
#include "zip_writer.h"

namespace {

using tvx::sampledata::Bytes;
using tvx::sampledata::ZipMember;
using tvx::sampledata::ZipMethod;

// An 8 MiB entry, as written and as deflated, and where its data starts.
struct BigEntry {
    std::string name;
    Bytes data;
    Bytes deflated;
    std::uint64_t dataAt = 0;
};

struct Fixture {
    std::filesystem::path dir;
    std::filesystem::path manyEntries;  // 10,000 small entries
    std::filesystem::path bigEntries;   // one stored entry and two deflated ones
    BigEntry stored;
    BigEntry deflated[2];               // text of long repeats; picture-like bytes of few repeats

    Fixture() {
        dir = tvx::bench::benchFolder();
        std::vector<ZipMember> many;
        for (int i = 0; i < 10000; ++i) {
            ZipMember m;
            m.name = "data\\folder" + std::to_string(i % 100) + "\\File" + std::to_string(i) + ".TXT";
            m.data = Bytes(64, static_cast<std::uint8_t>(i));
            m.method = ZipMethod::Stored;
            many.push_back(std::move(m));
        }
        manyEntries = dir / "many.qrx";
        write(manyEntries, tvx::sampledata::writeZip(many));

        // compressible but not trivial: words from a small vocabulary
        std::mt19937 rng(7);
        const char* words[] = {"torvex ", "drag ", "race ", "car ", "strip ", "light ", "green ", "nitro "};
        Bytes text;
        while (text.size() < 8u << 20) {
            const char* w = words[rng() % 8];
            text.insert(text.end(), w, w + std::strlen(w));
        }
        // a slow gradient under four bits of noise, like a photograph: mostly
        // literals, few repeats
        Bytes picture(8u << 20);
        for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i / 4096 + rng() % 16);

        stored = {"stored.bin", text, {}, 0};
        deflated[0] = {"deflated.bin", text, tvx::sampledata::deflateRaw(text), 0};
        deflated[1] = {"picture.bin", picture, tvx::sampledata::deflateRaw(picture), 0};
        std::vector<ZipMember> members;
        std::uint64_t at = 0;
        for (BigEntry* e : {&stored, &deflated[0], &deflated[1]}) {
            const bool packed = !e->deflated.empty();
            members.push_back({e->name, e->data, packed ? ZipMethod::Deflate : ZipMethod::Stored, {}, {}, {}, {}, {}, {}});
            e->dataAt = at + 30 + e->name.size();
            at = e->dataAt + (packed ? e->deflated.size() : e->data.size());
        }
        bigEntries = dir / "big.qrx";
        write(bigEntries, tvx::sampledata::writeZip(members));
    }
    ~Fixture() { std::filesystem::remove_all(dir); }

    static void write(const std::filesystem::path& p, const Bytes& b) {
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                 static_cast<std::streamsize>(b.size()));
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ZipOpen10000Entries(benchmark::State& state) {
    tvx::core::openLogFile({tvx::core::LogLevel::Off, {}, 1, false});
    const auto& path = fixture().manyEntries;
    for (auto _ : state) {
        std::string error;
        auto archive = tvx::core::openZipArchive(path, error);
        benchmark::DoNotOptimize(archive.get());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

// Baseline: read the same central directory with positional reads and walk its records.
void BM_DirectDirectoryWalk10000Entries(benchmark::State& state) {
    const auto size = std::filesystem::file_size(fixture().manyEntries);
    for (auto _ : state) {
        const int fd = tvx::core::openForReading(fixture().manyEntries);
        Bytes tail(22);
        (void)tvx::core::readFileAt(fd, tail.data(), 22, size - 22);
        const std::uint32_t dirSize = tail[12] | tail[13] << 8 | tail[14] << 16 | tail[15] << 24;
        const std::uint32_t dirOffset = tail[16] | tail[17] << 8 | tail[18] << 16 | tail[19] << 24;
        Bytes dir(dirSize);
        (void)tvx::core::readFileAt(fd, dir.data(), dirSize, dirOffset);
        std::size_t names = 0;
        for (std::size_t pos = 0; pos + 46 <= dir.size();) {
            const std::size_t n = dir[pos + 28] | dir[pos + 29] << 8;
            names += n;
            pos += 46 + n;
        }
        benchmark::DoNotOptimize(names);
        tvx::core::closeFile(fd);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_ZipReadStored(benchmark::State& state) {
    std::string error;
    auto archive = tvx::core::openZipArchive(fixture().bigEntries, error);
    for (auto _ : state) {
        const auto bytes = archive->read("stored.bin");
        if (!bytes) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fixture().stored.data.size()));
}

void BM_DirectReadStored(benchmark::State& state) {
    const int fd = tvx::core::openForReading(fixture().bigEntries);
    const std::size_t n = fixture().stored.data.size();
    for (auto _ : state) {
        Bytes out(n);
        (void)tvx::core::readFileAt(fd, out.data(), n, fixture().stored.dataAt);
        benchmark::DoNotOptimize(::crc32(0, out.data(), static_cast<uInt>(n)));
    }
    tvx::core::closeFile(fd);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

// Arg 0: the text entry; 1: the picture-like entry.
void BM_ZipReadDeflated(benchmark::State& state) {
    const BigEntry& e = fixture().deflated[state.range(0)];
    std::string error;
    auto archive = tvx::core::openZipArchive(fixture().bigEntries, error);
    for (auto _ : state) {
        const auto bytes = archive->read(e.name);
        if (!bytes) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(e.data.size()));
}

// Baseline: the same bytes read with a positional read, inflated with zlib in one call
// and checked with zlib's crc32.
void BM_DirectInflate(benchmark::State& state) {
    const BigEntry& e = fixture().deflated[state.range(0)];
    const int fd = tvx::core::openForReading(fixture().bigEntries);
    const std::size_t packed = e.deflated.size();
    const std::size_t n = e.data.size();
    for (auto _ : state) {
        Bytes in(packed), out(n);
        (void)tvx::core::readFileAt(fd, in.data(), packed, e.dataAt);
        z_stream s{};
        inflateInit2(&s, -15);
        s.next_in = in.data();
        s.avail_in = static_cast<uInt>(packed);
        s.next_out = out.data();
        s.avail_out = static_cast<uInt>(n);
        if (inflate(&s, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
        inflateEnd(&s);
        benchmark::DoNotOptimize(::crc32(0, out.data(), static_cast<uInt>(n)));
    }
    tvx::core::closeFile(fd);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

BENCHMARK(BM_ZipOpen10000Entries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectDirectoryWalk10000Entries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipReadStored)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectReadStored)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipReadDeflated)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectInflate)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipReadDeflated)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectInflate)->Arg(1)->Unit(benchmark::kMillisecond);

// Three mounts (a mod folder, a ZIP archive, the game folder) of 1,000 files
// each, spread over eight search folders.
struct VfsFixture {
    static constexpr int kFolders = 8;
    std::filesystem::path dir;
    tvx::core::Vfs vfs;
    std::vector<std::string> folders;

    static std::string fileName(int mount, int folder, int i) {
        return "File_" + std::to_string(mount) + "_" + std::to_string(folder) + "_" + std::to_string(i) + ".TGA";
    }

    VfsFixture() {
        tvx::core::openLogFile({tvx::core::LogLevel::Off, {}, 1, false});
        dir = tvx::bench::benchFolder();
        for (int f = 0; f < kFolders; ++f) folders.push_back("Folder" + std::to_string(f));
        std::string error;
        for (int mount = 0; mount < 3; ++mount) {
            std::vector<ZipMember> members;
            for (int f = 0; f < kFolders; ++f) {
                for (int i = 0; i < 125; ++i) {
                    const std::string name = folders[f] + "/" + fileName(mount, f, i);
                    if (mount == 1) {
                        members.push_back({name, Bytes(16, 1), ZipMethod::Stored, {}, {}, {}, {}, {}, {}});
                    } else {
                        std::filesystem::create_directories(dir / std::to_string(mount) / folders[f]);
                        std::ofstream(dir / std::to_string(mount) / name) << "x";
                    }
                }
            }
            if (mount == 1) {
                Fixture::write(dir / "resource.qrx", tvx::sampledata::writeZip(members));
                vfs.mount(tvx::core::openZipArchive(dir / "resource.qrx", error));
            } else {
                vfs.mount(tvx::core::openDirArchive(dir / std::to_string(mount), error));
            }
        }
        vfs.setSearchFolders(folders);
    }
    ~VfsFixture() { std::filesystem::remove_all(dir); }
};

VfsFixture& vfsFixture() {
    static VfsFixture f;
    return f;
}

// Arg 0: found directly in the first mount; 1: found only in the last mount
// under the last search folder; 2: missing (every mount and folder asked).
void BM_VfsLookup(benchmark::State& state) {
    const auto& f = vfsFixture();
    std::vector<std::string> names;
    for (int i = 0; i < 125; ++i) {
        switch (state.range(0)) {
            case 0: names.push_back(f.folders[i % 8] + "\\" + VfsFixture::fileName(0, i % 8, i)); break;
            case 1: names.push_back(VfsFixture::fileName(2, 7, i)); break;
            default: names.push_back("missing/" + VfsFixture::fileName(2, 7, i)); break;
        }
    }
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        found += f.vfs.lookup(names[i++ % names.size()]).has_value();
    }
    if (state.range(0) < 2 && found != static_cast<std::size_t>(state.iterations())) state.SkipWithError("lookup failed");
    state.SetItemsProcessed(state.iterations());
}

struct CrcFixture {
    std::filesystem::path dir, file;
    std::size_t size = 64u << 20;
    CrcFixture() {
        dir = tvx::bench::benchFolder();
        file = dir / "resource.qrx";
        Bytes data(size);
        std::mt19937 rng(11);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        Fixture::write(file, data);
    }
    ~CrcFixture() { std::filesystem::remove_all(dir); }
};

CrcFixture& crcFixture() {
    static CrcFixture f;
    return f;
}

void BM_GameCheckArchiveCrc32(benchmark::State& state) {
    const auto& f = crcFixture();
    for (auto _ : state) benchmark::DoNotOptimize(tvx::core::fileCrc32(f.file));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.size));
}

// Baseline: the file read as the check reads it, through one 1 MiB buffer,
// each piece folded in with zlib's crc32.
void BM_ZlibCrc32SameReads(benchmark::State& state) {
    const auto& f = crcFixture();
    for (auto _ : state) {
        std::ifstream in(f.file, std::ios::binary);
        std::vector<char> buffer(0x100000);
        uLong crc = ::crc32(0L, Z_NULL, 0);
        while (in.good()) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            crc = ::crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(in.gcount()));
        }
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.size));
}

BENCHMARK(BM_VfsLookup)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_GameCheckArchiveCrc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCrc32SameReads)->Unit(benchmark::kMillisecond);

}  // namespace
