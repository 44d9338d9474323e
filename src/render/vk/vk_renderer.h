#pragma once
// The Vulkan 1.3 back end: dynamic rendering and synchronization2, two
// frames in flight, sub-allocated device memory with deferred release.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/renderer.h"

struct SDL_Window;

namespace tvx::render {

// Starts the back end on a window created with SDL's Vulkan flag; null with
// the reason in `error` when it cannot.
std::unique_ptr<IRenderer> createVkRenderer(SDL_Window* window, const InitOptions& options, std::string& error);

namespace vk {

// Validation messages of severity warning or error received so far by any
// Vulkan back end of the process; never reset.
std::uint32_t validationMessageCount();

// A look inside a Vulkan back end, for tests and diagnostics.
struct Inspection {
    std::int32_t sampleCount = 1;
    std::uint32_t swapchainImages = 0;  // 0 without a swapchain
    std::uint32_t memoryBlocks = 0;     // pooled blocks in use
    std::uint32_t dedicatedAllocations = 0;
    std::array<std::uint32_t, 2> pendingReleases{};        // per frame slot
    std::array<std::vector<std::uint64_t>, 2> ringSizes{};  // per frame slot, bytes of each ring buffer
    std::uint64_t frameCounter = 0;
    bool lastPresentCopied = false;  // the last presented frame was copied, not blitted, to the window
};

// False when `renderer` is not a Vulkan back end.
bool inspect(const IRenderer& renderer, Inspection& out);

}  // namespace vk
}  // namespace tvx::render
