#pragma once
// The graphics pipelines of the three passes, made for dynamic rendering
// into B8G8R8A8 colour and D32 depth targets.

#include <volk.h>

#include <array>
#include <cstdint>

#include "render/vk/vk_choices.h"

namespace tvx::render::vk {

// The colour targets have the layout that swapchains usually offer, so that
// a finished frame is copied to the window as it is, not converted.
inline constexpr VkFormat kColorFormat = VK_FORMAT_B8G8R8A8_UNORM;
inline constexpr VkFormat kDepthFormat = VK_FORMAT_D32_SFLOAT;

struct PipelineContext {
    VkDevice device = VK_NULL_HANDLE;
    VkPipelineCache cache = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    // scene vertex, scene fragment, shadow vertex, shadow fragment, sprite
    // vertex, sprite fragment: pass n uses modules 2n and 2n + 1.
    std::array<VkShaderModule, 6> modules{};
    std::int32_t sampleCount = 1;  // of the scene and sprite passes
};

// None when the driver refuses it.
VkPipeline createGraphicsPipeline(const PipelineContext& context, const PipelineKey& key);

}  // namespace tvx::render::vk
