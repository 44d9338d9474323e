/*
 * Carries the driver's pipeline cache from one run to the next. load reads the file, lets
 * pipelineCacheProblem judge its header and returns the bytes to start from; save asks the driver
 * for its current data and writes it. Both share onDisk_, the last known file content, so load
 * should come before save for an unchanged cache to cost no write.
 */
#include "render/vk/vk_pipeline_cache.h"

#include <cstdio>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "core/file_io.h"
#include "core/little_endian.h"

namespace tvx::render::vk {

std::string pipelineCacheProblem(std::span<const std::uint8_t> data, const VkPhysicalDeviceProperties& device) {
    if (data.size() < kPipelineCacheHeaderSize) return fmt::format("{} bytes, shorter than a header", data.size());
    const std::uint32_t headerSize = core::readLe32(data.data());
    // The size is checked against the data as well: a header claiming 40 bytes in a 36-byte file
    // is refused.
    if (headerSize < kPipelineCacheHeaderSize || headerSize > data.size()) {
        return fmt::format("header size {} in {} bytes", headerSize, data.size());
    }
    const std::uint32_t version = core::readLe32(data.data() + 4);
    if (version != VK_PIPELINE_CACHE_HEADER_VERSION_ONE) return fmt::format("header version {}", version);
    const std::uint32_t vendor = core::readLe32(data.data() + 8);
    const std::uint32_t deviceId = core::readLe32(data.data() + 12);
    if (vendor != device.vendorID || deviceId != device.deviceID) {
        return fmt::format("made for device {:04x}:{:04x}, not {:04x}:{:04x}", vendor, deviceId, device.vendorID,
                           device.deviceID);
    }
    // The UUID fills bytes 16 to 31, the end of the 32-byte header.
    if (std::memcmp(data.data() + 16, device.pipelineCacheUUID, VK_UUID_SIZE) != 0) {
        return "made by another driver build";
    }
    return {};
}

std::vector<std::uint8_t> PipelineCacheFile::load(const VkPhysicalDeviceProperties& device) {
    // Cleared first, so that each early return leaves it describing no content.
    onDisk_.clear();
    if (file_.empty()) return {};
    std::string bytes, error;
    const core::ReadStatus status = core::readWholeFile(file_, bytes, error);
    if (status == core::ReadStatus::Missing) return {};
    if (status == core::ReadStatus::Failed) {
        std::fprintf(stderr, "[vulkan] pipeline cache %s ignored: %s\n", file_.string().c_str(), error.c_str());
        return {};
    }
    // Kept even when the header is refused below, because save compares with what is really in the
    // file.
    onDisk_ = bytes;
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (const std::string problem = pipelineCacheProblem(data, device); !problem.empty()) {
        std::fprintf(stderr, "[vulkan] pipeline cache %s ignored: %s\n", file_.string().c_str(), problem.c_str());
        return {};
    }
    return {data.begin(), data.end()};
}

void PipelineCacheFile::save(VkDevice device, VkPipelineCache cache) {
    if (file_.empty() || device == VK_NULL_HANDLE || cache == VK_NULL_HANDLE) return;
    std::size_t size = 0;
    if (vkGetPipelineCacheData(device, cache, &size, nullptr) != VK_SUCCESS || size == 0) return;
    std::string data(size, '\0');
    // A cache that has grown since the size query gives VK_INCOMPLETE, which also ends the save;
    // one that shrank is trimmed by the resize.
    if (vkGetPipelineCacheData(device, cache, &size, data.data()) != VK_SUCCESS) return;
    data.resize(size);
    if (data == onDisk_) return;
    std::error_code ignored;  // a folder that cannot be made fails the write below
    std::filesystem::create_directories(file_.parent_path(), ignored);
    std::string error;
    if (!core::writeFileAtomic(file_, data, error)) {
        std::fprintf(stderr, "[vulkan] pipeline cache not saved: %s\n", error.c_str());
        return;
    }
    // Reached only after a successful write; a failed one leaves the record matching the old file.
    onDisk_ = std::move(data);
}

}  // namespace tvx::render::vk
