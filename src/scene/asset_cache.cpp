/*
 * Turns image files into renderer textures once per normalised path and holds the handles until
 * releaseTextures or destruction. Failures are stored as handle 0 beside the successes, so a
 * missing or undecodable image is not read again on every request. The model table is only emptied
 * here.
 */
#include "scene/asset_cache.h"

#include "core/archive.h"
#include "core/image.h"
#include "core/log.h"
#include "core/vfs.h"
#include "render/renderer.h"
#include "scene/model.h"

namespace tvx::scene {

namespace {

std::uint32_t makeTexture(render::IRenderer& renderer, const core::Vfs& vfs, const std::string& key) {
    const auto bytes = vfs.read(key);
    if (!bytes) {
        core::logDebug("texture {} not found", key);
        return 0;
    }
    std::string error;
    const auto image = core::decodeImage(*bytes, key, error);
    if (!image) {
        core::logWarn("texture {}: {}", key, error);
        return 0;
    }
    render::TextureDesc desc;
    desc.width = static_cast<std::uint32_t>(image->width);
    desc.height = static_cast<std::uint32_t>(image->height);
    desc.filter = render::TextureFilter::Trilinear;
    desc.wrapU = render::TextureWrap::Repeat;
    desc.wrapV = render::TextureWrap::Repeat;
    desc.mipmaps = true;
    desc.pixels = image->pixels;
    desc.name = key;
    return renderer.createTexture(desc);
}

}  // namespace

AssetCache::AssetCache(render::IRenderer* r, const core::Vfs* v) : renderer(r), vfs(v) {}

AssetCache::~AssetCache() {
    models.clear();
    releaseTextures();
}

std::uint32_t AssetCache::texture(std::string_view path) {
    std::string key = core::normalizeArchivePath(path);
    if (const auto found = textures.find(key); found != textures.end()) return found->second;
    // Without a renderer or file system the 0 is stored too, so the path counts as failed until
    // the next release, even if the pointers are set later.
    const std::uint32_t handle = renderer && vfs ? makeTexture(*renderer, *vfs, key) : 0;
    textures.emplace(std::move(key), handle);
    return handle;
}

bool AssetCache::textureFailed(std::string_view path) const {
    const auto found = textures.find(core::normalizeArchivePath(path));
    return found != textures.end() && found->second == 0;
}

void AssetCache::releaseTextures() {
    // Models go first, so those nobody else holds are gone before the texture handles die.
    models.clear();
    for (const auto& [key, handle] : textures) {
        if (handle != 0 && renderer) renderer->destroyTexture(handle);
    }
    textures.clear();
}

}  // namespace tvx::scene
