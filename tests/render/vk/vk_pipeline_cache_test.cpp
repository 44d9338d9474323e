/*
 * Checks which stored pipeline cache data is accepted for a device. device() makes up the
 * properties, cacheOf() writes a matching 32-byte header with optional payload, and the test
 * damages one aspect at a time. pipelineCacheProblem answers with an empty text for usable data
 * and with some reason otherwise.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/little_endian.h"
#include "render/vk/vk_pipeline_cache.h"

namespace tvx::render::vk {
namespace {

VkPhysicalDeviceProperties device() {
    VkPhysicalDeviceProperties properties{};
    properties.vendorID = 0x10005;
    properties.deviceID = 0x2a;
    for (std::uint8_t i = 0; i < VK_UUID_SIZE; ++i) properties.pipelineCacheUUID[i] = static_cast<std::uint8_t>(i + 1);
    return properties;
}

// A cache as the device's driver writes it: the header, then `payload` bytes.
std::vector<std::uint8_t> cacheOf(const VkPhysicalDeviceProperties& properties, std::size_t payload = 0) {
    // Four 32-bit little-endian fields take 16 bytes and the UUID another 16, which gives the
    // header size of 32 in the first field.
    std::vector<std::uint8_t> bytes;
    core::appendLe32(bytes, 32);
    core::appendLe32(bytes, VK_PIPELINE_CACHE_HEADER_VERSION_ONE);
    core::appendLe32(bytes, properties.vendorID);
    core::appendLe32(bytes, properties.deviceID);
    bytes.insert(bytes.end(), properties.pipelineCacheUUID, properties.pipelineCacheUUID + VK_UUID_SIZE);
    bytes.resize(bytes.size() + payload, 0xAB);
    return bytes;
}

TEST(VkPipelineCache, OnlyAHeaderOfThisDriverAndDeviceIsHandedOn) {
    const VkPhysicalDeviceProperties props = device();
    EXPECT_EQ(pipelineCacheProblem(cacheOf(props), props), "");
    EXPECT_EQ(pipelineCacheProblem(cacheOf(props, 1000), props), "");

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    std::vector<std::uint8_t> bytes = cacheOf(props);
    // 31 bytes remain, one less than the header needs.
    bytes.pop_back();
    cases.push_back({"cut short", bytes});
    bytes = cacheOf(props, 8);
    // Byte 0 is the low byte of the little-endian header size, so changing it alone turns 32 into
    // 16.
    bytes[0] = 16;  // a header smaller than its own fields
    cases.push_back({"header too small", bytes});
    bytes = cacheOf(props, 8);
    // The data is 32 + 8 = 40 bytes long, so 41 is the smallest size that lies beyond it.
    bytes[0] = 41;  // beyond the data
    cases.push_back({"header beyond the data", bytes});
    bytes = cacheOf(props);
    bytes[4] = 2;
    cases.push_back({"another header version", bytes});
    VkPhysicalDeviceProperties other = props;
    other.vendorID = 0x1002;
    cases.push_back({"another vendor", cacheOf(other)});
    other = props;
    other.deviceID = 0x2b;
    cases.push_back({"another device", cacheOf(other)});
    other = props;
    // Flips one bit in the last UUID byte, so a comparison that stops early would miss it.
    other.pipelineCacheUUID[15] ^= 1;
    cases.push_back({"another driver build", cacheOf(other)});
    bytes = cacheOf(props);
    // The bytes start 11, 48, 85, 122, which read as a header size of 0x7A55300B, far more than
    // the 32 bytes present.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    cases.push_back({"noise", bytes});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(pipelineCacheProblem(c.bytes, props), "");
    }
}

}  // namespace
}  // namespace tvx::render::vk
