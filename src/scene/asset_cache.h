#pragma once
// The scene's resource cache for one owner's scenes (the race, the car stage,
// the scene view): the renderer and file system everything is loaded
// through, the renderer textures made so far by normalised image path, and
// the shared models by normalised model path. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tvx::core {
class Vfs;
}
namespace tvx::render {
class IRenderer;
}

namespace tvx::scene {

struct Model;

class AssetCache {
public:
    // Neither is owned; the renderer must outlive the cache.
    AssetCache(render::IRenderer* renderer, const core::Vfs* vfs);
    // Drops the models (and with the last reference their meshes), then
    // destroys every texture.
    ~AssetCache();
    AssetCache(const AssetCache&) = delete;
    AssetCache& operator=(const AssetCache&) = delete;

    // The texture of an image file, made once per normalised path; 0 when the
    // file is missing or cannot be decoded, which is remembered (and logged
    // once) until the next releaseTextures.
    std::uint32_t texture(std::string_view path);
    // True exactly when the path was tried and failed.
    bool textureFailed(std::string_view path) const;
    // Empties the model table, then destroys every texture and forgets every
    // path. Instances keep their models, but those draw with dead texture
    // handles: the owner drops its scenes first. The next load of a model
    // builds it anew with fresh textures.
    void releaseTextures();

    render::IRenderer* renderer;
    const core::Vfs* vfs;
    std::unordered_map<std::string, std::uint32_t> textures;  // 0 records a failed path
    std::map<std::string, std::shared_ptr<Model>> models;
};

}  // namespace tvx::scene
