/*
 * Serves decoded sounds by normalised path from a map guarded by one mutex, reading and decoding
 * on a miss.
 */
#include "audio/sample_cache.h"

#include "core/archive.h"
#include "core/vfs.h"

namespace tvx::audio {

SamplePtr SampleCache::get(std::string_view path, std::string* error) {
    const std::string key = core::normalizeArchivePath(path);
    // Held through the read and decode, so a second thread asking for the same sound waits and
    // finds the first one's sample.
    std::lock_guard lock(mutex_);
    if (const auto found = samples_.find(key); found != samples_.end()) return found->second;
    std::string reason;
    if (const auto bytes = vfs_.read(key)) {
        if (auto decoded = decodeSound(*bytes, reason)) {
            SamplePtr sample = std::make_shared<const Sample>(std::move(*decoded));
            samples_.emplace(key, sample);
            return sample;
        }
    } else {
        reason = "not found";
    }
    if (error != nullptr) *error = std::string(path) + ": " + reason;
    return nullptr;
}

void SampleCache::clear() {
    std::lock_guard lock(mutex_);
    samples_.clear();
}

}  // namespace tvx::audio
