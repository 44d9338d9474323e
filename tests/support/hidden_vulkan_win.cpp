#include "hidden_vulkan.h"

#include <SDL3/SDL.h>

namespace tvx::test {

// Windows's loader reads the driver lists as the Linux one does. Under Wine,
// vulkan-1.dll hands every call to the host's loader, which reads the host
// environment as it was when the process started and never this process's
// own: there the loader itself goes missing (SDL loads the library named by
// its hint), which the game meets as it meets no driver.
HiddenVulkanDrivers::HiddenVulkanDrivers(const std::filesystem::path& missing)
    : driverFiles_("VK_DRIVER_FILES", missing.string()), icdFilenames_("VK_ICD_FILENAMES", missing.string()) {
    SDL_SetHint(SDL_HINT_VULKAN_LIBRARY, missing.string().c_str());
}

HiddenVulkanDrivers::~HiddenVulkanDrivers() { SDL_ResetHint(SDL_HINT_VULKAN_LIBRARY); }

}  // namespace tvx::test
