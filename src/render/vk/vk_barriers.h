/*
 * Describes an image transition as a struct of defaults to override, and a general memory barrier
 * as plain arguments.
 */
#pragma once
// synchronization2 barriers as the back end records them.

#include <volk.h>

#include <cstdint>

namespace tvx::render::vk {

struct ImageTransition {
    VkImage image = VK_NULL_HANDLE;
    // As the old layout, UNDEFINED lets the driver discard the contents; set it when the pixels
    // must survive.
    VkImageLayout from = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageLayout to = VK_IMAGE_LAYOUT_UNDEFINED;
    // NONE waits for nothing and makes no writes available.
    VkPipelineStageFlags2 srcStage = VK_PIPELINE_STAGE_2_NONE;
    VkAccessFlags2 srcAccess = VK_ACCESS_2_NONE;
    VkPipelineStageFlags2 dstStage = VK_PIPELINE_STAGE_2_NONE;
    VkAccessFlags2 dstAccess = VK_ACCESS_2_NONE;
    VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    std::uint32_t levels = 1;
};

void transitionImage(VkCommandBuffer cmd, const ImageTransition& transition);
void memoryBarrier(VkCommandBuffer cmd, VkPipelineStageFlags2 srcStage, VkAccessFlags2 srcAccess,
                   VkPipelineStageFlags2 dstStage, VkAccessFlags2 dstAccess);

}  // namespace tvx::render::vk
