#pragma once
// What every fuzz target shares: a quiet log, the finding that stops the
// fuzzer on an input, the heap a reader holds while it works, and files for
// the readers that take a path instead of bytes.
//
// A target defines LLVMFuzzerTestOneInput; the fuzzer's set-up is here.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::fuzz {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

// A reader holds at most this many bytes per input byte, plus the fixed
// costs of small inputs (as the mutation tests measure it).
inline constexpr std::size_t kHeapPerInputByte = 32;
inline constexpr std::size_t kHeapSlack = 1 << 20;

inline std::size_t inputBound(std::size_t inputBytes) { return kHeapPerInputByte * inputBytes + kHeapSlack; }

// A finding: prints the reason and aborts, so that the fuzzer keeps the input.
[[noreturn]] void fail(std::string_view what);
inline void require(bool ok, std::string_view what) {
    if (!ok) fail(what);
}

// The input as text, byte for byte.
inline std::string_view textOf(ByteSpan bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The heap held on top of what was live when the watch started: every
// allocation counts, through the operator new of C++ and malloc of C alike.
class HeapWatch {
public:
    HeapWatch();
    // The most bytes held at once since the start.
    std::size_t held() const;
    // A finding when more than `bound` bytes were held at once.
    void requireAtMost(std::size_t bound, std::string_view what) const;

private:
    std::size_t start_;
};

// Runs `read(error)`, a reader that returns an optional result (or a
// pointer) and its reason: a refusal must carry a reason, and the reader may
// hold at most `bound` bytes of heap while it works. Returns the result.
template <class Read>
auto readWithin(std::size_t bound, std::string_view what, Read&& read) {
    const HeapWatch heap;
    std::string error;
    auto result = read(error);
    heap.requireAtMost(bound, what);
    if (!result) require(!error.empty(), std::string(what) + ": refused without a reason");
    return result;
}

// A file in memory that other code opens by its path (/proc/self/fd/...).
class MemoryFile {
public:
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    // Replaces the content.
    void write(ByteSpan bytes);
    const std::filesystem::path& path() const { return path_; }

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

// Writes the whole file (a finding when that fails).
void writeFile(const std::filesystem::path& file, ByteSpan bytes);

// A private folder (in memory when /dev/shm exists) for the whole run; it and
// everything in it goes at exit.
const std::filesystem::path& scratchFolder();
// An empty folder of this name below the scratch folder.
std::filesystem::path freshFolder(std::string_view name);

}  // namespace tvx::fuzz
