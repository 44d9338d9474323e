/*
 * Holds the decisions of the Vulkan back end as functions of their arguments: they make no Vulkan
 * call and keep no state. One group picks the device and swapchain settings from what the driver
 * reports. Another packs sampler and pipeline state into integer keys, where sceneVariant
 * condenses the uniform values of a draw into bits and sceneConstants unpacks them into an array
 * of constants. The rest works out buffer sizes, mip levels and draw ranges.
 */
#include "render/vk/vk_choices.h"

#include "render/frame_building.h"
#include "render/vk/vk_struct.h"

#include <algorithm>

namespace tvx::render::vk {

// Kinds not listed, such as CPU and virtual devices, score 1. That still beats the starting best
// of -1, so a software device is taken when nothing better qualifies.
std::int32_t deviceScore(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 3;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 2;
    default: return 1;
    }
}

DeviceChoice chooseDevice(std::span<const DeviceCandidate> devices) {
    DeviceChoice choice;
    std::int32_t best = -1;
    for (std::size_t d = 0; d < devices.size(); ++d) {
        const DeviceCandidate& device = devices[d];
        // The version alone is not enough: both features must be reported as well, or the device
        // is passed over.
        if (device.apiVersion < VK_API_VERSION_1_3 || !device.dynamicRendering || !device.synchronization2) {
            continue;
        }
        for (std::size_t f = 0; f < device.families.size(); ++f) {
            const QueueFamilyCandidate& family = device.families[f];
            if (!family.graphics || !family.present) continue;
            const std::int32_t score = deviceScore(device.type);
            // Strictly greater, so the first of equals wins: of two discrete GPUs, the one listed
            // first is kept.
            if (score > best) {
                best = score;
                choice.device = static_cast<std::int32_t>(d);
                choice.family = static_cast<std::uint32_t>(f);
                // Needs both a queue family that counts timestamp bits and the device-wide support
                // flag.
                choice.timestamps = family.timestampValidBits != 0 && device.timestampComputeAndGraphics;
            }
            break;  // the first graphics family that presents decides for this device
        }
    }
    return choice;
}

// Vulkan packs 7 bits of major, 10 of minor and 12 of patch; the variant bits on top are dropped.
// 4206842 reads as "1.3.250".
std::string versionText(std::uint32_t version) {
    return std::to_string((version >> 22) & 0x7Fu) + "." + std::to_string((version >> 12) & 0x3FFu) + "." +
           std::to_string(version & 0xFFFu);
}

std::int32_t chooseSampleCount(std::int32_t requested, VkSampleCountFlags colorAndDepthMask) {
    if (requested <= 1) return 1;
    // Halving from 64 rounds a request down to a power of two, so 6 starts at 4; the loop below
    // then steps down to a supported count.
    std::int32_t count = 64;
    while (count > std::min(requested, 64)) count /= 2;
    for (; count >= 2; count /= 2) {
        // Each sample count flag has its count as its value, so count serves as its own mask bit.
        if ((colorAndDepthMask & static_cast<VkSampleCountFlags>(count)) != 0) return count;
    }
    return 1;
}

VkExtent2D chooseExtent(const VkSurfaceCapabilitiesKHR& caps, std::int32_t windowWidth, std::int32_t windowHeight) {
    // A width of 0xFFFFFFFF means the surface leaves the size to the swapchain; any other extent
    // is taken as it is.
    if (caps.currentExtent.width != 0xFFFFFFFFu) return caps.currentExtent;
    const auto side = [](std::int32_t window, std::uint32_t low, std::uint32_t high) {
        const auto wanted = static_cast<std::uint32_t>(std::max(window, 1));
        // std::clamp is undefined when high is below low, so the upper bound is raised to low
        // first.
        return std::clamp(wanted, low, std::max(low, high));
    };
    return {side(windowWidth, caps.minImageExtent.width, caps.maxImageExtent.width),
            side(windowHeight, caps.minImageExtent.height, caps.maxImageExtent.height)};
}

// Takes the first 8-bit UNORM entry with the sRGB colour space, in the driver's order. UNORM
// stores the written values without an sRGB encoding step. Failing that, the first entry of any
// kind is used, and an empty list gives VK_FORMAT_UNDEFINED.
VkSurfaceFormatKHR chooseSurfaceFormat(std::span<const VkSurfaceFormatKHR> formats) {
    for (const VkSurfaceFormatKHR& entry : formats) {
        const bool format = entry.format == VK_FORMAT_B8G8R8A8_UNORM || entry.format == VK_FORMAT_R8G8B8A8_UNORM;
        if (format && entry.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) return entry;
    }
    if (formats.empty()) return {VK_FORMAT_UNDEFINED, static_cast<VkColorSpaceKHR>(0)};
    return formats.front();
}

VkPresentModeKHR choosePresentMode(bool vsync, std::span<const VkPresentModeKHR> modes) {
    // FIFO is the one mode Vulkan requires of every surface, so it needs no lookup, here or as the
    // last resort below.
    if (vsync) return VK_PRESENT_MODE_FIFO_KHR;
    const auto offered = [&](VkPresentModeKHR mode) { return std::find(modes.begin(), modes.end(), mode) != modes.end(); };
    // Mailbox comes first because it does not tear, which immediate mode may.
    if (offered(VK_PRESENT_MODE_MAILBOX_KHR)) return VK_PRESENT_MODE_MAILBOX_KHR;
    if (offered(VK_PRESENT_MODE_IMMEDIATE_KHR)) return VK_PRESENT_MODE_IMMEDIATE_KHR;
    return VK_PRESENT_MODE_FIFO_KHR;
}

std::uint32_t chooseImageCount(const VkSurfaceCapabilitiesKHR& caps) {
    // One image above the minimum, and at least three. A maximum of 0 means no limit; with a
    // minimum and maximum of 2, the 3 is cut back to 2.
    std::uint32_t count = std::max(caps.minImageCount + 1, 3u);
    if (caps.maxImageCount != 0 && caps.maxImageCount < count) count = caps.maxImageCount;
    return count;
}

VkSurfaceTransformFlagBitsKHR chooseTransform(const VkSurfaceCapabilitiesKHR& caps) {
    if ((caps.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR) != 0) {
        return VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    }
    return caps.currentTransform;
}

VkCompositeAlphaFlagBitsKHR chooseCompositeAlpha(const VkSurfaceCapabilitiesKHR& caps) {
    const VkCompositeAlphaFlagsKHR supported = caps.supportedCompositeAlpha;
    if ((supported & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) != 0 || supported == 0) return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    // x & -x in unsigned arithmetic: 0110 gives 0010.
    return static_cast<VkCompositeAlphaFlagBitsKHR>(supported & (~supported + 1));  // the lowest bit
}

// A plain image copy neither scales nor converts, so format and both sides must be equal. The
// 64-bit comparison keeps a negative target size from matching a large unsigned extent.
bool copiesToSwapchain(VkFormat targetFormat, std::int32_t targetWidth, std::int32_t targetHeight,
                       VkFormat swapchainFormat, VkExtent2D swapchainExtent) {
    return targetFormat == swapchainFormat && static_cast<std::int64_t>(swapchainExtent.width) == targetWidth &&
           static_cast<std::int64_t>(swapchainExtent.height) == targetHeight;
}

// Filter and wraps have four bits each and must stay below 16 to keep keys distinct. Filter 2,
// wrapU 1, wrapV 0 with both flags set gives 0x3012.
std::uint32_t samplerKey(const SamplerRequest& r) {
    return static_cast<std::uint32_t>(r.filter) | static_cast<std::uint32_t>(r.wrapU) << 4 |
           static_cast<std::uint32_t>(r.wrapV) << 8 | static_cast<std::uint32_t>(r.mipmapped) << 12 |
           static_cast<std::uint32_t>(r.anisotropic) << 13;
}

namespace {

VkSamplerAddressMode addressMode(std::uint8_t wrap) {
    switch (wrap) {
    case 0: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case 1: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    default: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    }
}

}  // namespace

VkSamplerCreateInfo samplerCreateInfo(const SamplerRequest& r, float deviceAnisotropy, float optionAnisotropy) {
    // Filter 2 on a texture of one level falls back to plain linear filtering, and so gets no
    // anisotropy either.
    const bool trilinear = r.filter == 2 && r.mipmapped;
    VkSamplerCreateInfo info = vkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    info.magFilter = r.filter != 0 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.minFilter = info.magFilter;
    info.mipmapMode = trilinear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = addressMode(r.wrapU);
    info.addressModeV = addressMode(r.wrapV);
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    info.mipLodBias = 0;
    info.minLod = 0;
    // A mipmapped texture filtered without its levels samples level 0 only.
    // A texture of one level has no other level to keep out: its range stays
    // open, because a range of a single LOD sends lavapipe down a slower
    // sampling path.
    info.maxLod = trilinear || !r.mipmapped ? VK_LOD_CLAMP_NONE : 0.0f;
    if (trilinear && r.anisotropic && deviceAnisotropy > 0) {
        // The lower limit wins: device 16 and option 8 give 8. At 1 or less the feature stays off.
        const float m = std::min(deviceAnisotropy, optionAnisotropy);
        if (m > 1) {
            info.anisotropyEnable = VK_TRUE;
            info.maxAnisotropy = m;
        }
    }
    info.compareEnable = VK_FALSE;
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    info.unnormalizedCoordinates = VK_FALSE;
    return info;
}

// The variant fills the upper half and the fixed state the lower, so different keys give different
// values while each field fits its slot; depthTest and depthWrite have one bit each and must be 0
// or 1. Blend, cull, depthTest and depthWrite at 1 with the rest 0 give 0x3110.
std::uint64_t pipelineKeyHash(const PipelineKey& k) {
    const std::uint32_t state = static_cast<std::uint32_t>(k.pass) | static_cast<std::uint32_t>(k.blend) << 4 |
                                static_cast<std::uint32_t>(k.cull) << 8 |
                                static_cast<std::uint32_t>(k.depthTest) << 12 |
                                static_cast<std::uint32_t>(k.depthWrite) << 13 |
                                static_cast<std::uint32_t>(k.topology) << 16;
    return static_cast<std::uint64_t>(k.variant) << 32 | state;
}

namespace {

// Bit positions of sceneVariant(); the blend mode takes three bits, the mip
// filter two.
enum SceneBit : std::uint32_t {
    kLitBit = 0,
    kFoggedBit = 1,
    kBlendShift = 2,
    kSecondBit = 5,
    kDecalBit = 6,
    kEnvBit = 7,
    kReceiveBit = 8,
    kMipShift = 9,
    kPrelitBit = 11,
    kEnvLerpBit = 12,
    kStrengthBit = 13,
    kShadowValidBit = 14,
};

std::uint32_t bit(bool on, std::uint32_t position) { return on ? 1u << position : 0u; }

}  // namespace

std::uint32_t sceneVariant(const DrawUBO& draw, const FrameUBO& frame) {
    // The same tests as scene.frag makes on the flat copies (OpenGL).
    const bool lit = draw.flags0[1] != 0;
    const bool fogged = draw.flags0[2] != 0 && frame.fogParams[2] > 0.5f;
    // Clamped to three bits so that a larger value cannot spill into kSecondBit.
    const auto blend = static_cast<std::uint32_t>(std::clamp(draw.flags0[3], 0, 7));
    const bool second = draw.flags1[0] != 0;
    const bool env = draw.flags1[2] != 0;
    const bool receive = draw.flags1[3] != 0;
    // int(x + 0.5) as the stage takes it; 0 and 1 are modes of their own,
    // every other value samples the minimum level.
    const int mode = static_cast<int>(draw.params2[2] + 0.5f);
    const std::uint32_t mip = mode == 0 || mode == 1 ? static_cast<std::uint32_t>(mode) : 2u;
    const bool strength = frame.tint[3] > 0.0f;
    // A flag that depends on another is set only together with it, such as decal with a second
    // texture, so draws that differ only in an idle flag share a variant. Lit, blend 2, second
    // texture and mip filter 1 give 1 + 8 + 32 + 512 = 553.
    return bit(lit, kLitBit) | bit(fogged, kFoggedBit) | blend << kBlendShift | bit(second, kSecondBit) |
           bit(second && draw.flags1[1] != 0, kDecalBit) | bit(env, kEnvBit) | bit(receive, kReceiveBit) |
           mip << kMipShift | bit(lit && draw.params2[3] > 0.5f, kPrelitBit) |
           bit(env && draw.params[2] > 0.5f, kEnvLerpBit) | bit(strength && (lit || receive), kStrengthBit) |
           bit(receive && frame.sunColor[3] >= 0.5f, kShadowValidBit);
}

// Ignores the item's cull and depth settings: apart from topology, only alpha testing splits
// shadow pipelines.
PipelineKey shadowPipelineKey(const DrawItem& item, std::uint8_t topology) {
    return {1, static_cast<std::uint8_t>(item.blend == BlendMode::AlphaTest ? 1 : 0), 0, 1, 1, topology, 0};
}

// The item's depthWrite counts only where writesDepth accepts the blend mode. The variant comes
// from draw and frame, so both must already be filled for this item.
PipelineKey scenePipelineKey(const DrawItem& item, std::uint8_t topology, const DrawUBO& draw, const FrameUBO& frame) {
    return {0,
            static_cast<std::uint8_t>(item.blend),
            static_cast<std::uint8_t>(item.cull),
            item.depthTest,
            static_cast<std::uint8_t>(writesDepth(item.blend) ? item.depthWrite : 0),
            topology,
            sceneVariant(draw, frame)};
}

// Only two entries are set, the variant's lowest bit and the alpha test; aggregate initialisation
// leaves the others 0.
std::array<std::int32_t, kSceneConstantCount> spriteConstants(const PipelineKey& key) {
    return {static_cast<std::int32_t>(key.variant & 1u), key.blend == 1 ? 1 : 0};
}

// Undoes the packing of sceneVariant, one array entry per field in SceneBit order: 553 gives 1, 0,
// 2, 1, 0, 0, 0, 1 and then zeros. A field added there needs its entry here.
std::array<std::int32_t, kSceneConstantCount> sceneConstants(std::uint32_t v) {
    const auto flag = [v](std::uint32_t position) { return static_cast<std::int32_t>(v >> position & 1u); };
    return {flag(kLitBit),
            flag(kFoggedBit),
            static_cast<std::int32_t>(v >> kBlendShift & 7u),
            flag(kSecondBit),
            flag(kDecalBit),
            flag(kEnvBit),
            flag(kReceiveBit),
            static_cast<std::int32_t>(v >> kMipShift & 3u),
            flag(kPrelitBit),
            flag(kEnvLerpBit),
            flag(kStrengthBit),
            flag(kShadowValidBit)};
}

// At least doubles the last size, so steadily growing demand causes few reallocations; a lastSize
// of 0 means there was no earlier buffer.
std::uint64_t ringBufferSize(std::uint64_t bytes, std::uint64_t lastSize) {
    const std::uint64_t size = std::max(bytes, kFirstRingSize);
    return lastSize == 0 ? size : std::max(size, lastSize * 2);
}

// Follows the longer side down to 1: 256 x 64 has 9 levels. A size of 0 still gives 1.
std::uint32_t mipLevelCount(std::uint32_t width, std::uint32_t height, bool mipmaps) {
    if (!mipmaps) return 1;
    std::uint32_t side = std::max(width, height);
    std::uint32_t levels = 1;
    while (side > 1) {
        side /= 2;
        ++levels;
    }
    return levels;
}

std::optional<DrawRange> drawRange(std::uint32_t total, std::uint32_t first, std::uint32_t count) {
    if (first >= total) return std::nullopt;
    // Cannot wrap after the test above. Comparing count with the rest also avoids first + count,
    // which could overflow: of 100, first 90 with count 20 or 0 draws 10.
    const std::uint32_t rest = total - first;
    return DrawRange{first, count != 0 && count < rest ? count : rest};
}

std::uint32_t triangleCount(std::uint8_t topology, std::uint32_t count) {
    switch (topology) {
    // A strip of 5 makes 3 triangles; raising the count to 2 first keeps 0 and 1 from wrapping.
    case 1: return std::max(count, 2u) - 2;
    case 2: return 0;
    default: return count / 3;
    }
}

}  // namespace tvx::render::vk
