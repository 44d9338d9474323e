#pragma once
// A renderer that keeps nothing: every create succeeds with a new handle and
// every other call only counts. It allocates nothing after construction, so
// the cost and the allocations of what draws through it are the caller's.

#include <cstdint>

#include "render/renderer.h"

namespace tvx::test {

class DiscardingRenderer : public render::IRenderer {
public:
    DiscardingRenderer();

    render::Backend backend() const override { return render::Backend::OpenGL; }
    const render::RendererInfo& info() const override { return info_; }
    std::uint32_t createTexture(const render::TextureDesc&) override { return ++textures; }
    void updateTexture(std::uint32_t, std::span<const std::uint8_t>) override {}
    void destroyTexture(std::uint32_t) override {}
    std::uint32_t createMesh(const render::MeshDesc& desc) override;
    void updateMesh(std::uint32_t, std::span<const render::Vertex> vertices, std::span<const std::uint32_t>) override;
    void destroyMesh(std::uint32_t) override {}
    bool beginFrame(const render::Color&) override { return true; }
    void setViewport(const render::Rect&) override {}
    void setFrameParams(const render::FrameParams&) override {}
    void draw(const render::DrawItem& item) override;
    void beginCanvas(render::Vec2, const render::Rect&) override {}
    void drawSprite(const render::Sprite&) override {}
    void endFrame() override {}
    bool readback(std::vector<std::uint8_t>&, std::int32_t&, std::int32_t&) override { return false; }
    void resize(std::int32_t, std::int32_t) override {}
    void setVsync(bool) override {}
    render::FrameStats frameStats() const override { return {}; }
    bool deviceLost() const override { return false; }

    std::uint32_t textures = 0;       // handles given out
    std::uint32_t meshes = 0;
    std::uint64_t draws = 0;          // draw items received
    std::uint64_t indices = 0;        // their index counts, summed
    std::uint64_t createdVertices = 0;  // of every mesh created
    std::uint64_t updatedVertices = 0;

private:
    render::RendererInfo info_;
};

}  // namespace tvx::test
