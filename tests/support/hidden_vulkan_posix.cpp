#include "hidden_vulkan.h"

namespace tvx::test {

// The loader reads its driver lists when an instance is made.
HiddenVulkanDrivers::HiddenVulkanDrivers(const std::filesystem::path& missing)
    : driverFiles_("VK_DRIVER_FILES", missing.string()), icdFilenames_("VK_ICD_FILENAMES", missing.string()) {}

HiddenVulkanDrivers::~HiddenVulkanDrivers() = default;

}  // namespace tvx::test
