/*
 * Turns image paths and in-memory pixels into renderer textures on first use and draws them as
 * sprites. get and fromImage find or make an entry and pass it to load, which returns the texture
 * it has or uploads one. The draw calls check their arguments and end in submit, which checks
 * nothing. renderer is a public field set from outside; it is null at first and again after
 * releaseAll, and until it is set drawing does nothing.
 */
#include "ui/sprite_cache.h"

#include <algorithm>
#include <optional>

#include "core/archive.h"
#include "core/log.h"
#include "core/vfs.h"
#include "render/renderer.h"
#include "render/viewport.h"

namespace tvx::ui {

namespace {

constexpr render::Color kUntinted{1, 1, 1, 1};

const core::Image& whitePixel() {
    static const core::Image white{1, 1, {255, 255, 255, 255}};
    return white;
}

}  // namespace

SpriteCache::SpriteCache(const core::Vfs* v) : vfs(v) {}

// The hooks run from here too, so whatever they use must still exist, as must the renderer if it
// is set.
SpriteCache::~SpriteCache() { releaseAll(); }

UiImage* SpriteCache::get(std::string_view path) {
    Entries::value_type* slot = nullptr;
    // A spelling seen before skips the normalising, and the transparent hash finds it without
    // building a std::string.
    if (const auto seen = spellings_.find(path); seen != spellings_.end()) {
        slot = seen->second;
    } else {
        // The pointer kept in spellings_ outlives rehashing, as unordered_map never moves its
        // elements; erasing from entries would leave it dangling.
        slot = &*entries.try_emplace(core::normalizeArchivePath(path)).first;
        spellings_.emplace(std::string(path), slot);
    }
    SpriteEntry& entry = slot->second;
    // load does not look at this mark, so without the check a bad file would be read and logged on
    // every draw.
    if (entry.failed) return nullptr;
    // A file image is shown under its key.
    return load(entry, slot->first);
}

UiImage* SpriteCache::fromImage(std::string_view name, const core::Image& image) {
    key_.assign("#");
    key_.append(name);
    auto found = entries.find(key_);
    if (found == entries.end()) found = entries.try_emplace(key_).first;
    SpriteEntry& entry = found->second;
    // The pixels are copied because a new texture must be made from them after releaseAll, when
    // the caller's image may be gone.
    if (!entry.hasImage) {
        entry.image = image;
        entry.hasImage = true;
    }
    return load(entry, name);
}

UiImage* SpriteCache::load(SpriteEntry& entry, std::string_view displayName) {
    if (entry.ui.texture != 0) return &entry.ui;
    // Having no renderer is not a failure: the entry stays unmarked and loads once one is set.
    if (renderer == nullptr) return nullptr;

    const core::Image* pixels = nullptr;
    // Declared outside the branch because pixels points into it until the upload. It goes on
    // return, so a file image is read again after releaseAll.
    std::optional<core::Image> decoded;
    std::string reason;
    if (entry.hasImage) {
        pixels = &entry.image;
    } else {
        // The display name is also the path read, which is why get passes the normalised key.
        const auto bytes = vfs != nullptr ? vfs->read(displayName) : std::nullopt;
        if (!bytes) {
            reason = "not found";
        } else {
            decoded = core::decodeImage(*bytes, displayName, reason);
            pixels = decoded ? &*decoded : nullptr;
        }
    }
    if (pixels == nullptr) {
        core::logError("ui: cannot load {}: {}", displayName, reason);
        entry.failed = true;
        return nullptr;
    }

    render::TextureDesc desc;
    // Clamped before the cast, since a width of -1 would become 4294967295.
    desc.width = static_cast<std::uint32_t>(std::max(pixels->width, 0));
    desc.height = static_cast<std::uint32_t>(std::max(pixels->height, 0));
    desc.filter = render::TextureFilter::Linear;
    desc.wrapU = render::TextureWrap::Clamp;
    desc.wrapV = render::TextureWrap::Clamp;
    desc.mipmaps = false;
    desc.pixels = pixels->pixels;
    desc.name = std::string(displayName);
    const std::uint32_t handle = renderer->createTexture(desc);
    if (handle == 0) return nullptr;
    entry.ui = {handle, pixels->width, pixels->height};
    return &entry.ui;
}

void SpriteCache::releaseAll() {
    // Hooks run while renderer is still set. They stay registered and run again on the next call,
    // so each must bear repeating, and none may add or remove hooks during this loop.
    for (const ReleaseHook& hook : releaseHooks) {
        if (hook.fn) hook.fn();
    }
    for (auto& [key, entry] : entries) {
        if (entry.ui.texture == 0) continue;
        if (renderer != nullptr) renderer->destroyTexture(entry.ui.texture);
        // UiImage pointers already handed out stay valid but show 0 here; the next load fills the
        // same object again.
        entry.ui.texture = 0;
    }
    renderer = nullptr;
}

std::int32_t SpriteCache::addReleaseHook(std::function<void()> fn) {
    // The first id is 1, so a client can keep 0 for no hook.
    releaseHooks.push_back({++nextHookId, std::move(fn)});
    return nextHookId;
}

void SpriteCache::removeReleaseHook(std::int32_t id) {
    std::erase_if(releaseHooks, [id](const ReleaseHook& hook) { return hook.id == id; });
}

void SpriteCache::beginCanvas(std::int32_t windowWidth, std::int32_t windowHeight) {
    if (renderer == nullptr) return;
    renderer->setViewport({0, 0, windowWidth, windowHeight});
    renderer->beginCanvas({kCanvasWidth, kCanvasHeight},
                          render::fitRect({kCanvasWidth, kCanvasHeight}, windowWidth, windowHeight));
}

void SpriteCache::submit(const UiImage* image, float x, float y, float w, float h, render::Float2 uv0,
                         render::Float2 uv1, const render::Color& tint, bool blend) {
    render::Sprite sprite;
    sprite.texture = image->texture;
    sprite.x = x;
    sprite.y = y;
    sprite.w = w;
    sprite.h = h;
    sprite.uvTopLeft = uv0;
    sprite.uvBottomRight = uv1;
    sprite.tint = tint;
    sprite.mode = blend ? render::BlendMode::AlphaBlend : render::BlendMode::Opaque;
    renderer->drawSprite(sprite);
}

void SpriteCache::draw(const UiImage* image, float x, float y, bool blend, const render::Color& tint) {
    if (image == nullptr || renderer == nullptr) return;
    // A tint with alpha below 1 forces blending: blend false with alpha 0.5 still draws as
    // AlphaBlend.
    submit(image, x, y, static_cast<float>(image->width), static_cast<float>(image->height), {0, 0}, {1, 1}, tint,
           blend || tint.a < 1.0f);
}

void SpriteCache::drawScaled(const UiImage* image, float x, float y, float width, float height, bool blend,
                             const render::Color& tint) {
    if (image == nullptr || renderer == nullptr) return;
    submit(image, x, y, width, height, {0, 0}, {1, 1}, tint, blend || tint.a < 1.0f);
}

void SpriteCache::drawRegion(const UiImage* image, float sx, float sy, float sw, float sh, float dx, float dy,
                             bool blend, float dw, float dh) {
    // The size test keeps the divisions below from dividing by zero.
    if (image == nullptr || renderer == nullptr || image->width <= 0 || image->height <= 0) return;
    const auto w = static_cast<float>(image->width);
    const auto h = static_cast<float>(image->height);
    // Pixels become fractions of the image: in a 256 x 128 image, the 64 x 32 region at (64, 32)
    // runs from (0.25, 0.25) to (0.5, 0.5).
    submit(image, dx, dy, dw > 0 ? dw : sw, dh > 0 ? dh : sh, {sx / w, sy / h}, {(sx + sw) / w, (sy + sh) / h},
           kUntinted, blend);
}

void SpriteCache::fillRect(float x, float y, float width, float height, const render::Color& color) {
    if (renderer == nullptr) return;
    const UiImage* white = fromImage("white", whitePixel());
    if (white == nullptr) return;
    submit(white, x, y, width, height, {0, 0}, {1, 1}, color, true);
}

}  // namespace tvx::ui
