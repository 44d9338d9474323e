#pragma once
// The files the import reads and writes: plain descriptors, closed on every
// path, whose failures keep the system's error number for the messages.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tvx::launcher {

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False with errno set when the file cannot be opened or its size read.
    bool open(const std::filesystem::path& path);
    std::uint64_t size() const { return size_; }
    // Exactly `count` bytes at `offset`; false for a failed or short read.
    bool readAt(void* buffer, std::uint64_t count, std::uint64_t offset) const;
    int descriptor() const { return fd_; }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Created or truncated. False with errno set on failure.
    bool open(const std::filesystem::path& path);
    bool write(const void* data, std::uint64_t size);
    // Copies `count` bytes of `input` from `offset` through `buffer` (of
    // `bufferSize` bytes). `readFailed` tells a failed read from a failed
    // write (errno set for the latter).
    bool copyFrom(const InputFile& input, std::uint64_t offset, std::uint64_t count, std::uint8_t* buffer,
                  std::uint64_t bufferSize, bool& readFailed);
    // A close that fails (a full disk can show only here) keeps errno.
    bool close();

private:
    int fd_ = -1;
};

}  // namespace tvx::launcher
