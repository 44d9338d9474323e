#pragma once
// The sample game's scene data in memory, and the drag strip with both
// sample cars and the tyre smoke, as the scene tests, the pictures and the
// scene benchmark draw it.

#include <functional>
#include <memory>
#include <string>

#include "memory_archive.h"
#include "render/types.h"
#include "scene/asset_cache.h"
#include "scene/camera.h"
#include "scene/car_model.h"
#include "scene/level.h"
#include "scene/particle_effect.h"

namespace tvx::test {

// The cfg tables, decals, models, levels and packages of the sample game,
// each under the path it has in the game (an archive entry over a folder
// file of the same name; the mod folders left out).
struct SampleWorld : MemoryGame {
    SampleWorld();
};

// The strip "TRACK_DRAG_01.LVL" with car A on start marker 0 (red, gloss 2,
// the first decal, stock rims, flames on) and car B on start marker 1 (blue
// candy paint, gloss 0, the second rim set), both with disk brakes and
// plates, and the tyre smoke at car A's right rear tyre.
class StripScene {
public:
    StripScene(render::IRenderer& renderer, const core::Vfs& vfs);
    ~StripScene();
    StripScene(const StripScene&) = delete;
    StripScene& operator=(const StripScene&) = delete;

    // False with the reason when a part of the scene cannot be loaded.
    bool load(std::string& error);
    // Places the smoke at car A's right rear tyre (with the first puff).
    void startSmoke();
    // Time of day on at this hour, sun shadows on.
    void setHour(double hour);
    // Lets the smoke and the flames run for that many frames.
    void run(int frames);
    // One whole frame: the level with the cars and the smoke.
    bool drawFrame(render::IRenderer& renderer, const scene::Camera& camera, const render::Rect& viewport);

    // Where car A's smoke starts (beside its right rear tyre, on the ground).
    scene::Float3 smokeOrigin() const;

    scene::AssetCache cache;
    std::unique_ptr<scene::Level> level;
    std::unique_ptr<scene::CarModel> carA, carB;
    std::unique_ptr<scene::ParticleEffect> smoke;
    std::function<void(const scene::DrawContext&)> drawParts;
};

}  // namespace tvx::test
