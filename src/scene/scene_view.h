#pragma once
// One scene built from names, for looking at: a level (or none), a car with
// its paint, rims and parts or a single model, and an effect package, seen
// through a camera chosen by name ("orbit" around the subject, the level's
// "start" and "end" cameras, "replay<n>", "chase"). Main thread only; the
// cache the view was built from must outlive it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "render/types.h"
#include "scene/camera.h"
#include "scene/car_model.h"
#include "scene/draw_context.h"
#include "scene/level.h"
#include "scene/mat4.h"
#include "scene/model_instance.h"
#include "scene/particle_effect.h"

namespace tvx::render {
class IRenderer;
}

namespace tvx::scene {

class AssetCache;

struct SceneViewOptions {
    std::string level;   // for loadLevel; empty for none
    std::string car;     // car body path for loadCarModel
    std::string model;   // any model, used only when `car` is empty
    std::string pkg;     // effect package for loadPackage
    std::string rims;    // rim set; empty keeps the car's stock rims
    std::string camera;  // camera mode
    CarPaint paint{0.75f, 0.1f, 0.1f, 1, -1};
    std::int32_t lod = 0;
    float yaw = 215;    // degrees
    float pitch = 12;   // degrees
    float dist = 0;     // orbit distance; 0 or less: 1.1 x the subject's radius
    float time = 0;     // seconds of animation run before the first frame
    bool brake = false;
    bool flames = false;
    bool disks = false;
    bool lowTextureDetail = false;
    Mat4 cameraMatrix = zeroMatrix();
    bool useCameraMatrix = false;  // every mode but "orbit" then looks from cameraMatrix
    Mat4 modelMatrix = zeroMatrix();
    bool useModelMatrix = false;   // the car's first mesh node lands on modelMatrix
    float fovDegrees = 0;          // 0 or less: 45 for the orbit camera, 60 for the fixed one
    std::array<float, 3> clearColor{0.35f, 0.38f, 0.42f};  // background without a level

    static Mat4 zeroMatrix() {
        Mat4 m;
        m.m.fill(0);
        return m;
    }
};

class SceneView {
public:
    // Null with the loader's reason (or "rims <name> not found") in `error`;
    // on success `error` is emptied.
    static std::unique_ptr<SceneView> setup(AssetCache& cache, const SceneViewOptions& options, std::string& error);
    // The effect, the model instance, the car, then the level.
    ~SceneView();
    SceneView(const SceneView&) = delete;
    SceneView& operator=(const SceneView&) = delete;

    // Has the renderer make ready what drawing the scene can need; setup
    // calls it.
    void prepareDraws(render::IRenderer& renderer);
    // Into `rect` (window pixels) of the frame the caller has begun.
    void draw(render::IRenderer& renderer, const render::Rect& rect);
    // One whole frame of width x height; false, drawing nothing, when the
    // renderer refuses to begin a frame.
    bool renderFrame(render::IRenderer& renderer, std::int32_t width, std::int32_t height);
    // The level's background, or the options' clear colour; alpha 1.
    render::Color clearColor() const;
    // The camera of the current frame.
    Camera camera();
    // Switches to the orbit camera and turns it; the pitch stays within
    // -1.5..1.5 radians.
    void orbitBy(float yawStep, float pitchStep);
    // The orbit distance times the factor, at least 0.05.
    void zoom(float factor);
    // Moves the level, the flames, the model and the effect on.
    void advance(double seconds);

    SceneViewOptions options;
    std::unique_ptr<Level> levelScene;
    std::unique_ptr<CarModel> carModel;
    std::unique_ptr<ModelInstance> modelInstance;
    std::unique_ptr<ParticleEffect> effect;
    SpecularSettings specular;
    Float3 orbitTarget{0, 0, 0};
    float orbitYaw = 0;
    float orbitPitch = 0;
    float orbitDistance = 1;
    float radius = 1;
    double time = 0;

private:
    SceneView() = default;
    bool build(AssetCache& cache, std::string& error);
    bool buildCar(AssetCache& cache, const std::string& path, std::string& error);
    void placeCar();
    void warmUp();
    void frame();
    Camera orbitCamera() const;
    Camera chaseCamera(const Mat4& base) const;
    void drawParts(const DrawContext& context);
    // The frame of a scene without a level: lit by the ambient light alone.
    static render::FrameParams objectParams(const Camera& camera, float aspect);

    std::function<void(const DrawContext&)> drawPartsHook_;  // made once, so drawing allocates nothing
};

}  // namespace tvx::scene
