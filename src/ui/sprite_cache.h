#pragma once
// Menu textures by image path, drawn on the 800 x 600 menu canvas. Every
// image is read, decoded and uploaded once, on first use; images made in
// memory (font glyphs, the white pixel) are cached the same way under a name.
// All drawing goes through IRenderer::drawSprite. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/image.h"
#include "render/types.h"

namespace tvx::core {
class Vfs;
}
namespace tvx::render {
class IRenderer;
}

namespace tvx::ui {

inline constexpr float kCanvasWidth = 800.0f;
inline constexpr float kCanvasHeight = 600.0f;

// An uploaded menu image; the size is the source image's, in pixels.
struct UiImage {
    std::uint32_t texture = 0;  // 0: none (not uploaded, or released)
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct SpriteEntry {
    core::Image image;  // held only for images given from memory
    bool hasImage = false;
    UiImage ui;
    bool failed = false;  // loading failed once; never tried again
};

// Run at the start of releaseAll, for clients whose own renderer resources
// belong with the menu textures.
struct ReleaseHook {
    std::int32_t id = 0;
    std::function<void()> fn;
};

class SpriteCache {
public:
    explicit SpriteCache(const core::Vfs* vfs);
    // releaseAll, then the entries go.
    ~SpriteCache();
    SpriteCache(const SpriteCache&) = delete;
    SpriteCache& operator=(const SpriteCache&) = delete;

    // The image file's texture; spellings that normalise alike share one
    // entry. Null without a renderer, for a failed image, or when the
    // renderer refused the texture (tried again next time).
    UiImage* get(std::string_view path);
    // An image made in memory, under "#" and the name; the first image given
    // for a name is kept, whatever later calls pass.
    UiImage* fromImage(std::string_view name, const core::Image& image);
    UiImage* load(SpriteEntry& entry, std::string_view displayName);

    // Runs the hooks, destroys every texture and forgets the renderer;
    // entries, in-memory images and failure marks stay.
    void releaseAll();
    // Hooks: the id to remove it by later.
    std::int32_t addReleaseHook(std::function<void()> fn);
    void removeReleaseHook(std::int32_t id);

    // The whole window as viewport, then the letterboxed 800 x 600 canvas.
    void beginCanvas(std::int32_t windowWidth, std::int32_t windowHeight);
    void draw(const UiImage* image, float x, float y, bool blend, const render::Color& tint);
    void drawScaled(const UiImage* image, float x, float y, float width, float height, bool blend,
                    const render::Color& tint);
    // A source rectangle in image pixels; a destination side of 0 or less
    // takes the source's.
    void drawRegion(const UiImage* image, float sx, float sy, float sw, float sh, float dx, float dy, bool blend,
                    float dw = 0, float dh = 0);
    // Always blended.
    void fillRect(float x, float y, float width, float height, const render::Color& color);

    const core::Vfs* vfs;
    render::IRenderer* renderer = nullptr;
    using Entries = std::unordered_map<std::string, SpriteEntry>;
    Entries entries;
    std::vector<ReleaseHook> releaseHooks;
    std::int32_t nextHookId = 0;

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    void submit(const UiImage* image, float x, float y, float w, float h, render::Float2 uv0, render::Float2 uv1,
                const render::Color& tint, bool blend);

    // Every spelling get has seen, to its entry: one lookup per draw.
    std::unordered_map<std::string, Entries::value_type*, TextHash, std::equal_to<>> spellings_;
    std::string key_;  // reused for the keys of in-memory images
};

}  // namespace tvx::ui
