#pragma once
// The decisions of the Vulkan back end that depend only on what the device
// and the surface report: which device and queue family, how many samples,
// the swapchain's extent, format, present mode, image count, transform and
// alpha, sampler settings, cache keys, frame-ring sizes and draw ranges.
// Kept free of any Vulkan object so that they can be tested without a GPU.

#include <volk.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/types.h"
#include "render/uniforms.h"

namespace tvx::render::vk {

struct QueueFamilyCandidate {
    bool graphics = false;
    bool present = false;  // can present to the window's surface
    std::uint32_t timestampValidBits = 0;
};

struct DeviceCandidate {
    std::uint32_t apiVersion = 0;
    bool dynamicRendering = false;
    bool synchronization2 = false;
    VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
    bool timestampComputeAndGraphics = false;
    std::vector<QueueFamilyCandidate> families;  // in family index order
};

struct DeviceChoice {
    std::int32_t device = -1;  // index into the candidates; -1 for none
    std::uint32_t family = 0;
    bool timestamps = false;
};

// 3 discrete, 2 integrated, 1 any other type.
std::int32_t deviceScore(VkPhysicalDeviceType type);
// The best-scoring Vulkan 1.3 device with dynamic rendering and
// synchronization2 whose first graphics family that can present decides;
// the first enumerated wins a tie.
DeviceChoice chooseDevice(std::span<const DeviceCandidate> devices);

// "major.minor.patch" of a version in Vulkan's layout.
std::string versionText(std::uint32_t version);

// The largest power of two not above min(requested, 64) that both masks
// offer, down to 2; 1 when none or when requested is 1 or less.
std::int32_t chooseSampleCount(std::int32_t requested, VkSampleCountFlags colorAndDepthMask);

// The swapchain extent; 0 in a dimension for a minimised window.
VkExtent2D chooseExtent(const VkSurfaceCapabilitiesKHR& caps, std::int32_t windowWidth, std::int32_t windowHeight);
VkSurfaceFormatKHR chooseSurfaceFormat(std::span<const VkSurfaceFormatKHR> formats);
VkPresentModeKHR choosePresentMode(bool vsync, std::span<const VkPresentModeKHR> modes);
std::uint32_t chooseImageCount(const VkSurfaceCapabilitiesKHR& caps);
VkSurfaceTransformFlagBitsKHR chooseTransform(const VkSurfaceCapabilitiesKHR& caps);
VkCompositeAlphaFlagBitsKHR chooseCompositeAlpha(const VkSurfaceCapabilitiesKHR& caps);
// Whether a finished frame reaches the swapchain image by a plain copy: the
// image has the colour target's format and size. Otherwise it is blitted,
// which converts the format and scales.
bool copiesToSwapchain(VkFormat targetFormat, std::int32_t targetWidth, std::int32_t targetHeight,
                       VkFormat swapchainFormat, VkExtent2D swapchainExtent);

// What a sampler of the cache is made from. filter, wrapU and wrapV are the
// byte values of TextureFilter and TextureWrap.
struct SamplerRequest {
    std::uint8_t filter = 0;
    std::uint8_t wrapU = 0;
    std::uint8_t wrapV = 0;
    bool mipmapped = false;
    bool anisotropic = false;
};
std::uint32_t samplerKey(const SamplerRequest& request);
// deviceAnisotropy is 0 when the device has no sampler anisotropy.
VkSamplerCreateInfo samplerCreateInfo(const SamplerRequest& request, float deviceAnisotropy, float optionAnisotropy);

// The state a graphics pipeline is made for.
struct PipelineKey {
    std::uint8_t pass = 0;  // 0 scene, 1 shadow, 2 sprite
    std::uint8_t blend = 0;  // the blend mode; in the shadow pass 1 for alpha-tested casters, else 0
    std::uint8_t cull = 0;
    std::uint8_t depthTest = 0;
    std::uint8_t depthWrite = 0;
    std::uint8_t topology = 0;
    std::uint32_t variant = 0;  // scene: sceneVariant(); sprite: 1 for the sharp filter; shadow: 0
};
std::uint64_t pipelineKeyHash(const PipelineKey& key);
// The pipeline a draw item of a mesh of `topology` (the Topology byte) is
// drawn with in the shadow pass, and in the scene pass of a flush whose frame
// block is `frame` (`draw` is the item's own block).
PipelineKey shadowPipelineKey(const DrawItem& item, std::uint8_t topology);
PipelineKey scenePipelineKey(const DrawItem& item, std::uint8_t topology, const DrawUBO& draw, const FrameUBO& frame);

// The switches a scene pipeline is specialised for: the ones the scene
// fragment stage branches on, taken from the draw's and the frame's uniform
// blocks as its vertex stage passes them on, each one bit (the blend mode and
// mip filter a few), and 0 where it cannot change the result (a decal flag
// without a second texture, pre-lit without lighting, ...), so that no more
// pipelines are made than the pictures need.
std::uint32_t sceneVariant(const DrawUBO& draw, const FrameUBO& frame);
// The specialisation constants of a variant, in constant_id order (see
// scene.frag): lit, fogged, blend, second texture, decal, environment map,
// receives the sun shadow, mip filter, pre-lit, environment lerp, shadow
// strength, valid shadow map.
inline constexpr std::size_t kSceneConstantCount = 12;
std::array<std::int32_t, kSceneConstantCount> sceneConstants(std::uint32_t variant);
// A sprite pipeline's constants (see sprite.frag): the sharp filter (the
// key's variant, 1 when the renderer samples sprites sharp) and the alpha
// test (blend mode 1); the rest of the array is 0.
inline constexpr std::size_t kSpriteConstantCount = 2;
std::array<std::int32_t, kSceneConstantCount> spriteConstants(const PipelineKey& key);

inline constexpr std::uint64_t kFirstRingSize = 8ull << 20;
// The size of a new frame-ring buffer for a request of `bytes` when the
// slot's last buffer has `lastSize` bytes (0: the slot has none).
std::uint64_t ringBufferSize(std::uint64_t bytes, std::uint64_t lastSize);

// Mip levels of a texture: floor(log2(max side)) + 1 with mipmaps, else 1.
std::uint32_t mipLevelCount(std::uint32_t width, std::uint32_t height, bool mipmaps);

// The elements a draw takes from a mesh of `total` indices (or vertices);
// none when `first` is at or beyond the end.
struct DrawRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};
std::optional<DrawRange> drawRange(std::uint32_t total, std::uint32_t first, std::uint32_t count);
// Triangles of `count` elements of a topology byte (lines 0, a strip
// count - 2, anything else a list).
std::uint32_t triangleCount(std::uint8_t topology, std::uint32_t count);

}  // namespace tvx::render::vk
