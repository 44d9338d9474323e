#pragma once
// The only drawing interface of the program. Two back ends (OpenGL and
// Vulkan) implement it, and SwappableRenderer implements it once more as the
// stable front every client holds. The order of the operations is the order
// of the virtual table; every implementation keeps it.
//
// A frame: beginFrame (stop when it returns false); for each 3D view
// setViewport, setFrameParams and draw; for 2D beginCanvas and drawSprite in
// painter's order; endFrame. Work is queued in 3D or 2D mode and flushed by
// setViewport, setFrameParams, beginCanvas, a change of mode and endFrame.
// All calls come from the main thread.

#include <cstdint>
#include <span>
#include <vector>

#include "render/types.h"

namespace tvx::render {

class IRenderer {
public:
    // Releases every GPU resource the implementation still holds.
    virtual ~IRenderer() = default;

    virtual Backend backend() const = 0;
    virtual const RendererInfo& info() const = 0;

    // 0 when a side is 0 or the pixels hold fewer than width x height x 4
    // bytes; the pixels are copied.
    virtual std::uint32_t createTexture(const TextureDesc& desc) = 0;
    // Replaces all pixels (and the mip levels); ignored for 0, a dead handle
    // or fewer than width x height x 4 bytes.
    virtual void updateTexture(std::uint32_t texture, std::span<const std::uint8_t> pixels) = 0;
    virtual void destroyTexture(std::uint32_t texture) = 0;

    virtual std::uint32_t createMesh(const MeshDesc& desc) = 0;
    // Replaces both arrays (their lengths may change); ignored for 0 or a dead handle.
    virtual void updateMesh(std::uint32_t mesh, std::span<const Vertex> vertices,
                            std::span<const std::uint32_t> indices) = 0;
    virtual void destroyMesh(std::uint32_t mesh) = 0;
    // Makes ready, drawing nothing, what a 3D flush of these items under
    // these frame parameters needs, so that the first frame that draws them
    // does not wait for it: for a loading screen, outside a frame. Items of a
    // dead mesh are passed over. A back end with nothing to make ready keeps
    // this one.
    virtual void prepareDraws(const FrameParams& /*params*/, std::span<const DrawItem> /*items*/) {}
    // The loading screen that prepared draws is over: what was made may be
    // kept for later runs (the Vulkan back end writes its pipeline cache
    // file). A back end that keeps nothing keeps this one.
    virtual void finishPreparation() {}

    // False, doing nothing else, when the device is lost or the window has no
    // pixels or is minimised.
    virtual bool beginFrame(const Color& clear) = 0;
    virtual void setViewport(const Rect& rect) = 0;
    virtual void setFrameParams(const FrameParams& params) = 0;
    virtual void draw(const DrawItem& item) = 0;
    virtual void beginCanvas(Vec2 canvas, const Rect& target) = 0;
    virtual void drawSprite(const Sprite& sprite) = 0;
    virtual void endFrame() = 0;

    // The last presented frame, RGBA8, top row first; false (arguments
    // untouched) when there is none or it cannot be read now.
    virtual bool readback(std::vector<std::uint8_t>& pixels, std::int32_t& width, std::int32_t& height) = 0;
    virtual void resize(std::int32_t width, std::int32_t height) = 0;
    virtual void setVsync(bool on) = 0;
    virtual FrameStats frameStats() const = 0;
    virtual bool deviceLost() const = 0;
};

}  // namespace tvx::render
