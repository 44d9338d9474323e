// Resource archive speed: opening a large directory and extracting stored and
// deflated entries, each beside the same work done directly with zlib and
// pread on the same bytes (the ratio is what matters). Then virtual file
// system lookups, and the game folder check's whole-archive CRC-32 beside
// zlib's crc32 over the same bytes read in one piece.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <random>
#include <unistd.h>

#include <zlib.h>

#include "core/game_check.h"
#include "core/log.h"
#include "core/vfs.h"
#include "core/zip_archive.h"
#include "zip_writer.h"

namespace {

using tvx::sampledata::Bytes;
using tvx::sampledata::ZipMember;
using tvx::sampledata::ZipMethod;

struct Fixture {
    std::filesystem::path dir;
    std::filesystem::path manyEntries;  // 10,000 small entries
    std::filesystem::path bigEntries;   // one 8 MiB stored and one 8 MiB deflated entry
    Bytes bigData;
    Bytes bigDeflated;
    std::uint64_t storedOffset = 0, deflatedOffset = 0;

    Fixture() {
        char pattern[] = "/tmp/tvx-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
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
        while (bigData.size() < 8u << 20) {
            const char* w = words[rng() % 8];
            bigData.insert(bigData.end(), w, w + std::strlen(w));
        }
        bigDeflated = tvx::sampledata::deflateRaw(bigData);
        ZipMember stored{"stored.bin", bigData, ZipMethod::Stored, {}, {}, {}, {}, {}, {}};
        ZipMember deflated{"deflated.bin", bigData, ZipMethod::Deflate, {}, {}, {}, {}, {}, {}};
        bigEntries = dir / "big.qrx";
        write(bigEntries, tvx::sampledata::writeZip({stored, deflated}));
        storedOffset = 30 + stored.name.size();
        deflatedOffset = storedOffset + bigData.size() + 30 + deflated.name.size();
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

// Baseline: read the same central directory with pread and walk its records.
void BM_DirectDirectoryWalk10000Entries(benchmark::State& state) {
    const auto size = std::filesystem::file_size(fixture().manyEntries);
    for (auto _ : state) {
        const int fd = ::open(fixture().manyEntries.c_str(), O_RDONLY);
        Bytes tail(22);
        (void)::pread(fd, tail.data(), 22, static_cast<off_t>(size - 22));
        const std::uint32_t dirSize = tail[12] | tail[13] << 8 | tail[14] << 16 | tail[15] << 24;
        const std::uint32_t dirOffset = tail[16] | tail[17] << 8 | tail[18] << 16 | tail[19] << 24;
        Bytes dir(dirSize);
        (void)::pread(fd, dir.data(), dirSize, dirOffset);
        std::size_t names = 0;
        for (std::size_t pos = 0; pos + 46 <= dir.size();) {
            const std::size_t n = dir[pos + 28] | dir[pos + 29] << 8;
            names += n;
            pos += 46 + n;
        }
        benchmark::DoNotOptimize(names);
        ::close(fd);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_ZipReadStored(benchmark::State& state) {
    std::string error;
    auto archive = tvx::core::openZipArchive(fixture().bigEntries, error);
    for (auto _ : state) benchmark::DoNotOptimize(archive->read("stored.bin"));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fixture().bigData.size()));
}

void BM_DirectReadStored(benchmark::State& state) {
    const int fd = ::open(fixture().bigEntries.c_str(), O_RDONLY);
    const std::size_t n = fixture().bigData.size();
    for (auto _ : state) {
        Bytes out(n);
        (void)::pread(fd, out.data(), n, static_cast<off_t>(fixture().storedOffset));
        benchmark::DoNotOptimize(::crc32(0, out.data(), static_cast<uInt>(n)));
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void BM_ZipReadDeflated(benchmark::State& state) {
    std::string error;
    auto archive = tvx::core::openZipArchive(fixture().bigEntries, error);
    for (auto _ : state) benchmark::DoNotOptimize(archive->read("deflated.bin"));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fixture().bigData.size()));
}

void BM_DirectInflate(benchmark::State& state) {
    const int fd = ::open(fixture().bigEntries.c_str(), O_RDONLY);
    const std::size_t packed = fixture().bigDeflated.size();
    const std::size_t n = fixture().bigData.size();
    for (auto _ : state) {
        Bytes in(packed), out(n);
        (void)::pread(fd, in.data(), packed, static_cast<off_t>(fixture().deflatedOffset));
        z_stream s{};
        inflateInit2(&s, -15);
        s.next_in = in.data();
        s.avail_in = static_cast<uInt>(packed);
        s.next_out = out.data();
        s.avail_out = static_cast<uInt>(n);
        inflate(&s, Z_FINISH);
        inflateEnd(&s);
        benchmark::DoNotOptimize(::crc32(0, out.data(), static_cast<uInt>(n)));
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

BENCHMARK(BM_ZipOpen10000Entries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectDirectoryWalk10000Entries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipReadStored)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectReadStored)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipReadDeflated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectInflate)->Unit(benchmark::kMillisecond);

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
        char pattern[] = "/tmp/tvx-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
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
        char pattern[] = "/tmp/tvx-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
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

// Baseline: the whole file read in one piece, then one zlib crc32 call.
void BM_ZlibCrc32OnePiece(benchmark::State& state) {
    const auto& f = crcFixture();
    for (auto _ : state) {
        const int fd = ::open(f.file.c_str(), O_RDONLY);
        Bytes data(f.size);
        (void)::pread(fd, data.data(), f.size, 0);
        ::close(fd);
        benchmark::DoNotOptimize(::crc32(0, data.data(), static_cast<uInt>(f.size)));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.size));
}

BENCHMARK(BM_VfsLookup)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_GameCheckArchiveCrc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCrc32OnePiece)->Unit(benchmark::kMillisecond);

}  // namespace
