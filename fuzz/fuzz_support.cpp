/*
 * Measures heap use for the fuzz targets and gives them findings, memory files and scratch
 * folders. The allocator hooks, installed at start-up, keep two counters for the whole process,
 * and a HeapWatch reads them. A new watch resets the shared peak, so watches should not overlap.
 */
#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "core/log.h"

namespace tvx::fuzz {
namespace fs = std::filesystem;

namespace {

// Relaxed order is enough, as the counters guard no other data.
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void onMalloc(const volatile void*, std::size_t size) {
    const std::size_t now = liveBytes.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t seen = peakBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads the peak into seen, so the loop ends once this thread or another
    // has stored a value at least as high.
    while (now > seen && !peakBytes.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

// The block is still allocated when the hook runs, so its size can be asked.
void onFree(const volatile void* p) {
    if (p) liveBytes.fetch_sub(__sanitizer_get_allocated_size(p), std::memory_order_relaxed);
}

fs::path scratch;

void removeScratch() {
    std::error_code ec;
    // The error code keeps a failed removal from throwing during exit.
    if (!scratch.empty()) fs::remove_all(scratch, ec);
}

}  // namespace

void fail(std::string_view what) {
    std::fprintf(stderr, "FINDING: %.*s\n", static_cast<int>(what.size()), what.data());
    // abort does not promise to flush streams, so the reason is pushed out first.
    std::fflush(stderr);
    std::abort();
}

HeapWatch::HeapWatch() : start_(liveBytes.load(std::memory_order_relaxed)) {
    // Forgets earlier peaks: with 1000 bytes live now and a later peak of 1500, held() gives 500.
    peakBytes.store(start_, std::memory_order_relaxed);
}

std::size_t HeapWatch::held() const {
    const std::size_t peak = peakBytes.load(std::memory_order_relaxed);
    return peak > start_ ? peak - start_ : 0;
}

void HeapWatch::requireAtMost(std::size_t bound, std::string_view what) const {
    const std::size_t bytes = held();
    if (bytes <= bound) return;
    fail(std::string(what) + ": held " + std::to_string(bytes) + " bytes of heap, more than the bound of " +
         std::to_string(bound));
}

MemoryFile::MemoryFile() {
    fd_ = ::memfd_create("tvx-fuzz", MFD_CLOEXEC);
    if (fd_ < 0) fail("memfd_create failed");
    // The path works only while the descriptor stays open, that is, as long as this object lives.
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() { ::close(fd_); }

void MemoryFile::write(ByteSpan bytes) {
    // Without this, shorter content would leave the tail of the previous input behind.
    if (::ftruncate(fd_, 0) != 0) fail("cannot empty the memory file");
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may be partial, so the loop goes on from the bytes done; pwrite leaves the file
        // position alone.
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n <= 0) fail("cannot write the memory file");
        done += static_cast<std::size_t>(n);
    }
}

void writeFile(const fs::path& file, ByteSpan bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test lets a failed flush show in the stream's state.
    out.close();
    if (!out) fail("cannot write " + file.string());
}

const fs::path& scratchFolder() {
    if (scratch.empty()) {
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string name = (base / "tvx-fuzz-XXXXXX").string();
        // mkdtemp fills in the X characters in place, hence the writable string.
        if (!::mkdtemp(name.data())) fail("cannot make a scratch folder");
        scratch = name;
        // Registered once, because later calls find the folder already set.
        std::atexit(removeScratch);
    }
    return scratch;
}

fs::path freshFolder(std::string_view name) {
    const fs::path folder = scratchFolder() / name;
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    if (ec) fail("cannot make " + folder.string() + ": " + ec.message());
    return folder;
}

}  // namespace tvx::fuzz

// A target's own set-up before the fuzzer starts its threads, when it has one.
extern "C" __attribute__((weak)) void tvxFuzzPrepare();

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The weak symbol is null when the target defines no set-up.
    if (tvxFuzzPrepare) tvxFuzzPrepare();
    tvx::core::setLogLevel(tvx::core::LogLevel::Off);
    __sanitizer_install_malloc_and_free_hooks(tvx::fuzz::onMalloc, tvx::fuzz::onFree);
    return 0;
}
