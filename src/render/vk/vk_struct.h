#pragma once
// A zeroed Vulkan structure with its type set.

#include <volk.h>

namespace tvx::render::vk {

template <typename T>
T vkStruct(VkStructureType type) {
    T value{};
    value.sType = type;
    return value;
}

}  // namespace tvx::render::vk
