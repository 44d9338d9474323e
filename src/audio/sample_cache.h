#pragma once
// Decoded sounds by game-data path: each file is read through the virtual
// file system and decoded once, then shared by reference.

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "audio/sample.h"

namespace tvx::core {
class Vfs;
}

namespace tvx::audio {

class SampleCache {
public:
    // The file system must outlive the cache.
    explicit SampleCache(const core::Vfs& vfs) : vfs_(vfs) {}
    SampleCache(const SampleCache&) = delete;
    SampleCache& operator=(const SampleCache&) = delete;

    // Paths that normalise alike share one sample. On failure an empty
    // reference, and "<path as given>: <reason>" in `error` when given;
    // failures are not remembered.
    SamplePtr get(std::string_view path, std::string* error = nullptr);
    // Samples still held by voices or emitters stay alive.
    void clear();

private:
    const core::Vfs& vfs_;
    std::mutex mutex_;
    std::unordered_map<std::string, SamplePtr> samples_;
};

}  // namespace tvx::audio
