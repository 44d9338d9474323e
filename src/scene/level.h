#pragma once
// A loaded level of the retail game (a race track or a showroom): its entity
// data and markers as the asset readers deliver them, the drawable level
// model with one looping instance, the sky node drawn in a pass of its own,
// the street-lamp heads found in its geometry, its row of the lighting
// tables, and the lighting controls its owner sets (time of day, sun
// shadows, fog scale, extra spot lights). Positions are in the renderer's
// frame; animation time counts frames, 30 a second. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/level_entities.h"
#include "assets/level_markers.h"
#include "render/types.h"
#include "scene/camera.h"
#include "scene/draw_context.h"
#include "scene/level_lighting.h"
#include "scene/model_instance.h"

namespace tvx::render {
class IRenderer;
}

namespace tvx::scene {

class AssetCache;

class Level {
public:
    std::string name;  // the file's base name up to its first ".", upper case
    assets::LevelData data;
    assets::LevelMarkers markers;
    std::unique_ptr<ModelInstance> instance;
    LightingConfig lighting;
    SpecularSettings specular;  // pointed to by every DrawContext of the level
    std::int32_t skyNode = -1;
    float minMip = 0;
    double animTime = 0;
    double prevAnimTime = 0;
    float fogScale = 1;
    bool sunShadows = false;
    double hour = 0;
    bool timeOfDay = false;
    std::vector<render::SpotLight> spotLights;  // the owner's, added to every frame
    std::vector<Float3> lampHeads;

    // The scene's background colour, alpha 1.
    render::Color clearColor() const;
    // Moves the animation on by dt seconds (30 frames a second); returns the
    // instance's (wrapped) time.
    double advance(double dt);
    // The instance's time between the last two advances, for drawing between
    // fixed steps.
    double setAnimationPhase(double phase);
    // Where start marker 0 (SPAWNPOINT01) or 1 (SPAWNPOINT02) is now.
    std::optional<Mat4> spawnPointMatrix(std::uint32_t which);
    // One camera per camera entity, in entity order.
    std::vector<Camera> cameras();
    // A camera placed on the named node (case ignored) as posed at `time`.
    std::optional<Camera> nodeMatrixAt(std::string_view nodeName, double time);

    // The level's own lights, ambient and fog.
    render::FrameParams baseFrameParams(const Camera& camera, float aspect);
    // Those plus the owner's spot lights, the time of day, the street lamps
    // and the sun's shadow.
    render::FrameParams frameParams(const Camera& camera, float aspect);
    // Street-lamp brightness 0 to 1 for the owner (0 without time of day).
    float lampIntensity() const;
    // Draws the sky pass and the main pass into the viewport of the current
    // frame, then calls `callback` (when set) with the same context, so that
    // cars and effects share the lighting.
    void draw(render::IRenderer& renderer, const Camera& camera, const render::Rect& viewport,
              const std::function<void(const DrawContext&)>& callback);
    // Has the renderer make ready what drawing the level can need under its
    // lighting as it is now: the sky pass with every form of the sky's
    // nodes, the main pass with every form of the others and what `forms`
    // adds with the main pass's context (the owner's cars and effects).
    using FormsCallback = std::function<void(const DrawContext&, std::vector<render::DrawItem>&)>;
    void prepareDraws(render::IRenderer& renderer, const FormsCallback& forms);

private:
    // baseFrameParams into `out`, reusing its lists; returns nothing, but
    // leaves the sun's colour of the base record in baseSun_.
    void fillBaseFrameParams(const Camera& camera, float aspect, render::FrameParams& out);
    void fillFrameParams(const Camera& camera, float aspect, render::FrameParams& out);
    // The sky pass's frame parameters into sky_ for the main pass's in frame_.
    void fillSkyParams(const Camera& camera, float aspect);
    DrawContext mainContext(render::IRenderer& renderer) const;

    // Kept between frames so that drawing allocates nothing once warm.
    render::FrameParams frame_, sky_;
    Float3 baseSun_{0, 0, 0};
    std::vector<std::pair<float, std::size_t>> lampOrder_;
};

// The part after the last slash or backslash, or the whole text.
std::string baseName(std::string_view path);

// The level file `name` (read as given, else below "levels/"); null with the
// reason in `error` ("<base>: not found", or the reader's reason).
std::unique_ptr<Level> loadLevel(AssetCache& cache, std::string_view name, std::string& error);

}  // namespace tvx::scene
