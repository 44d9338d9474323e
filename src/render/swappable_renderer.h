#pragma once
// The renderer every client holds. It forwards each call to a back end that
// can be replaced while the program runs, and keeps its own copy of every
// texture and mesh under its own stable handles, so that a change of back end
// loses no resource and invalidates no handle.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "render/handle_table.h"
#include "render/renderer.h"

namespace tvx::render {

class SwappableRenderer final : public IRenderer {
public:
    struct TextureRecord {
        TextureDesc desc;                  // the caller's, its span re-pointed at pixels before use
        std::vector<std::uint8_t> pixels;  // the owned copy
        std::uint32_t backendHandle = 0;   // 0 when the back end has none
    };
    struct MeshRecord {
        MeshDesc desc;
        std::vector<Vertex> vertices;
        std::vector<std::uint32_t> indices;
        std::uint32_t backendHandle = 0;
    };

    SwappableRenderer() = default;
    ~SwappableRenderer() override;
    SwappableRenderer(const SwappableRenderer&) = delete;
    SwappableRenderer& operator=(const SwappableRenderer&) = delete;

    Backend backend() const override;
    const RendererInfo& info() const override;
    std::uint32_t createTexture(const TextureDesc& desc) override;
    void updateTexture(std::uint32_t texture, std::span<const std::uint8_t> pixels) override;
    void destroyTexture(std::uint32_t texture) override;
    std::uint32_t createMesh(const MeshDesc& desc) override;
    void updateMesh(std::uint32_t mesh, std::span<const Vertex> vertices,
                    std::span<const std::uint32_t> indices) override;
    void destroyMesh(std::uint32_t mesh) override;
    void prepareDraws(const FrameParams& params, std::span<const DrawItem> items) override;
    void finishPreparation() override;
    bool beginFrame(const Color& clear) override;
    void setViewport(const Rect& rect) override;
    void setFrameParams(const FrameParams& params) override;
    void draw(const DrawItem& item) override;
    void beginCanvas(Vec2 canvas, const Rect& target) override;
    void drawSprite(const Sprite& sprite) override;
    void endFrame() override;
    bool readback(std::vector<std::uint8_t>& pixels, std::int32_t& width, std::int32_t& height) override;
    void resize(std::int32_t width, std::int32_t height) override;
    void setVsync(bool on) override;
    FrameStats frameStats() const override;
    bool deviceLost() const override;

    // Replaces the back end (none is allowed): the old one gives up every
    // resource and is deleted after the new one is installed, which receives
    // every live resource.
    void setRenderer(std::unique_ptr<IRenderer> next);

    std::size_t textureCount() const { return textures_.size(); }
    std::size_t meshCount() const { return meshes_.size(); }
    // Bytes allocated for the copies.
    std::uint64_t shadowBytes() const;

    void uploadTextureRecord(TextureRecord& record);
    void uploadMeshRecord(MeshRecord& record);

private:
    std::uint32_t backendTexture(std::uint32_t handle) const;
    std::uint32_t backendMesh(std::uint32_t handle) const;
    // The item with the back end's handles.
    DrawItem mapped(const DrawItem& item) const;

    std::unique_ptr<IRenderer> backend_;
    HandleTable<TextureRecord> textures_;
    HandleTable<MeshRecord> meshes_;
    RendererInfo emptyInfo_;
    std::vector<DrawItem> mappedItems_;  // scratch of prepareDraws
};

}  // namespace tvx::render
