#pragma once
// The Vulkan pipeline cache kept on disk between runs. Its file is read at
// start-up and handed to the driver only when its header names this driver
// and device; anything else (a damaged or short file, another driver, device
// or driver build, a file that cannot be read) is ignored and replaced at the
// next write. Writes go whole through a temporary file and a rename, and only
// when the driver's data differs from what the file holds.

#include <volk.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tvx::render::vk {

// The size of VkPipelineCacheHeaderVersionOne, the smallest header a cache
// file can have.
inline constexpr std::size_t kPipelineCacheHeaderSize = 32;

// Why these bytes cannot be handed to this device's driver; empty when their
// header is one of its own: a header size of at least 32 bytes within the
// data, header version one, and the vendor id, device id and pipeline cache
// UUID of the device's properties (little-endian, as the header stores them).
std::string pipelineCacheProblem(std::span<const std::uint8_t> data, const VkPhysicalDeviceProperties& device);

class PipelineCacheFile {
public:
    // No file: the cache lives only as long as the back end.
    PipelineCacheFile() = default;
    explicit PipelineCacheFile(std::filesystem::path file) : file_(std::move(file)) {}

    // The data to create the pipeline cache with: the file's bytes when the
    // file is this device's, else none (the reason is written to standard
    // error unless the file does not exist).
    std::vector<std::uint8_t> load(const VkPhysicalDeviceProperties& device);
    // Writes the cache's data when it differs from what the file holds; a
    // failure is reported on standard error and leaves the old file.
    void save(VkDevice device, VkPipelineCache cache);

private:
    std::filesystem::path file_;
    std::string onDisk_;  // the file's bytes as last read or written; empty for none
};

}  // namespace tvx::render::vk
