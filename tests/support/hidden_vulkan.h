#pragma once
// Hides this process's Vulkan drivers for the life of the object, so that a
// Vulkan instance finds no device (or no loader) and a test can watch what
// falls back. Made before the first Vulkan window of the process.

#include <filesystem>

#include "scoped_env.h"

namespace tvx::test {

class HiddenVulkanDrivers {
public:
    // `missing` names a file that does not exist (in a folder that does).
    explicit HiddenVulkanDrivers(const std::filesystem::path& missing);
    ~HiddenVulkanDrivers();
    HiddenVulkanDrivers(const HiddenVulkanDrivers&) = delete;
    HiddenVulkanDrivers& operator=(const HiddenVulkanDrivers&) = delete;

private:
    // The loader's own driver lists, pointed at the missing file.
    ScopedEnv driverFiles_;
    ScopedEnv icdFilenames_;
};

}  // namespace tvx::test
