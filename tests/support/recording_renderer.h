#pragma once
// A renderer that draws nothing and records everything: the resources it
// holds (with copies of their data), every frame with its viewports, frame
// parameters, draw items, canvases and sprites, and a journal of resource
// calls that several recorders can share (to see the order of calls across
// back ends). It keeps the interface's contract for handles and creates:
// 1-based handles, reuse of the most recently freed one, 0 for a texture
// without pixels enough or a side of 0.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/renderer.h"

namespace tvx::test {

using Journal = std::vector<std::string>;

class RecordingRenderer : public render::IRenderer {
public:
    struct Texture {
        bool live = false;
        render::TextureDesc desc;  // pixel span cleared; the bytes are in pixels
        std::vector<std::uint8_t> pixels;
        std::uint32_t updates = 0;
    };
    struct Mesh {
        bool live = false;
        render::MeshDesc desc;  // spans cleared
        std::vector<render::Vertex> vertices;
        std::vector<std::uint32_t> indices;
        std::uint32_t updates = 0;
    };
    struct Canvas {
        render::Vec2 size;
        render::Rect target;
    };
    struct Frame {
        render::Color clear;
        std::vector<render::Rect> viewports;
        std::vector<render::FrameParams> params;
        std::vector<render::DrawItem> draws;     // as received
        std::vector<std::size_t> drawParams;     // per draw: its frame parameters' index in params
        std::vector<Canvas> canvases;
        std::vector<render::Sprite> sprites;     // as received
        bool ended = false;
    };
    // One prepareDraws call.
    struct Preparation {
        render::FrameParams params;
        std::vector<render::DrawItem> items;
    };

    // Entries of the journal read "<name>: <call> <handle>", e.g.
    // "gl: createTexture 1", "gl: destroyMesh 2", "gl: deleted".
    explicit RecordingRenderer(std::string name = "recorder", std::shared_ptr<Journal> journal = nullptr,
                               render::Backend backend = render::Backend::OpenGL);
    ~RecordingRenderer() override;

    // Knobs a test may turn.
    bool rejectEmptyMeshes = false;    // createMesh of a mesh without vertices fails with 0
    bool refuseFrames = false;         // beginFrame returns false (a minimised window)
    bool lost = false;                 // deviceLost; beginFrame returns false
    std::uint32_t maxTextureSize = 0;  // a larger side fails with 0; 0 for no limit
    render::FrameStats stats;          // what frameStats returns
    std::int32_t width = 640, height = 480;  // the window size, changed by resize

    render::Backend backend() const override { return backend_; }
    const render::RendererInfo& info() const override { return info_; }
    std::uint32_t createTexture(const render::TextureDesc& desc) override;
    void updateTexture(std::uint32_t texture, std::span<const std::uint8_t> pixels) override;
    void destroyTexture(std::uint32_t texture) override;
    std::uint32_t createMesh(const render::MeshDesc& desc) override;
    void updateMesh(std::uint32_t mesh, std::span<const render::Vertex> vertices,
                    std::span<const std::uint32_t> indices) override;
    void destroyMesh(std::uint32_t mesh) override;
    void prepareDraws(const render::FrameParams& params, std::span<const render::DrawItem> items) override {
        preparations.push_back({params, {items.begin(), items.end()}});
    }
    bool beginFrame(const render::Color& clear) override;
    void setViewport(const render::Rect& rect) override;
    void setFrameParams(const render::FrameParams& params) override;
    void draw(const render::DrawItem& item) override;
    void beginCanvas(render::Vec2 canvas, const render::Rect& target) override;
    void drawSprite(const render::Sprite& sprite) override;
    void endFrame() override;
    // After the first endFrame: width x height pixels of the last frame's
    // clear colour.
    bool readback(std::vector<std::uint8_t>& pixels, std::int32_t& width, std::int32_t& height) override;
    void resize(std::int32_t width, std::int32_t height) override;
    void setVsync(bool on) override { vsync = on; }
    render::FrameStats frameStats() const override { return stats; }
    bool deviceLost() const override { return lost; }

    // The live resource of a handle, or none.
    const Texture* texture(std::uint32_t handle) const;
    const Mesh* mesh(std::uint32_t handle) const;
    std::size_t liveTextures() const;
    std::size_t liveMeshes() const;
    const std::vector<Texture>& textureTable() const { return textures_; }
    const std::vector<Mesh>& meshTable() const { return meshes_; }

    // Frames begun (beginFrame returned true); the last is the current one.
    const std::vector<Frame>& frames() const { return frames_; }
    bool inFrame() const { return !frames_.empty() && !frames_.back().ended; }
    std::vector<Preparation> preparations;  // in call order
    // In-frame calls made outside a frame (a client fault).
    std::uint32_t callsOutsideFrame = 0;
    bool vsync = true;

    const std::string& name() const { return name_; }
    const std::shared_ptr<Journal>& journal() const { return journal_; }

private:
    void note(const std::string& call, std::uint32_t handle);
    Frame* currentFrame();

    std::string name_;
    std::shared_ptr<Journal> journal_;
    render::Backend backend_;
    render::RendererInfo info_;
    std::vector<Texture> textures_;
    std::vector<Mesh> meshes_;
    std::vector<std::uint32_t> freeTextures_, freeMeshes_;
    std::vector<Frame> frames_;
    std::optional<render::Color> presented_;
};

}  // namespace tvx::test
