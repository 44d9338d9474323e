#pragma once
// A car assembled from the retail game's models: the body named after the
// car, and attached to it a ground shadow, brake lights, a licence plate,
// rims and disk brakes on the four wheels and tail-pipe flames, each part a
// model instance. It carries the car's paint (colour, gloss level, decal or
// candy-coat texture) and the decal textures that exist for it. Main thread
// only; the cache must outlive the car.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scene/draw_context.h"
#include "scene/model_instance.h"

namespace tvx::scene {

class AssetCache;

struct CarPaint {
    float r = 1, g = 1, b = 1;  // 0 to 1
    std::int32_t gloss = 1;     // 0 (candy coat) to 3
    std::int32_t decal = -1;    // index into CarModel::decals, -1 for none
};

enum class CarPartKind : std::int32_t { Rims = 0, DiskBrakes = 1, TailpipeFlames = 2, LicensePlate = 3 };

// Wheel order: front left, front right, back left, back right; odd indices
// are right-hand wheels.
inline constexpr std::array<const char*, 4> kTireNodes{"TIRE_FRONT_LEFT", "TIRE_FRONT_RIGHT", "TIRE_BACK_LEFT",
                                                       "TIRE_BACK_RIGHT"};
// The instance's gloss (environment reflection) of each gloss level.
inline constexpr std::array<float, 4> kGlossTable{0.0f, 16.0f / 255, 48.0f / 255, 96.0f / 255};

class CarModel {
public:
    explicit CarModel(AssetCache* cache);
    // The parts go first (members in reverse order), then the body.
    ~CarModel();
    CarModel(const CarModel&) = delete;
    CarModel& operator=(const CarModel&) = delete;

    // Installs or removes one kind of part; false for a rim set that fails to
    // load, a plate without its node, or an unknown kind.
    bool setPart(CarPartKind kind, std::string_view partName);
    void applyPaint(const CarPaint& newPaint);
    void setWheelRotation(float radians);
    void setSteerAngle(float radians);
    // The attachment offsets of the eight wheel parts from the two angles.
    void updateWheels();
    void setBrakeLights(bool on);
    void setFlames(bool on);
    void setShadowVisible(bool visible);
    // Moves the flames' animation on by seconds x 30 frames while they show.
    void advanceFlames(double seconds);
    // The body with every attached part.
    void draw(const DrawContext& context);
    // Every draw item of the body and of each part it has, attached or not
    // (ModelInstance::forms).
    void forms(const DrawContext& context, std::vector<render::DrawItem>& out);
    // The body first, then shadow, plate, brake lights 1 and 2, flames 1 and
    // 2, then each wheel's rim and disk, each only when present.
    std::vector<ModelInstance*> instances();
    // A new instance of the model at time 1; none (logged as "car {}: {}"
    // when `logFailure`) when it cannot be loaded.
    std::unique_ptr<ModelInstance> loadPartInstance(std::string_view path, bool logFailure);

    AssetCache* cache;
    std::string name;       // the path without its folder and ".QVT"
    std::string upperName;
    CarPaint paint;         // the last applied, gloss clamped to 0..3
    std::string rims;       // the installed rim set, empty until the first
    std::vector<std::string> decals;  // decal texture paths, sorted
    std::unique_ptr<ModelInstance> body;
    std::unique_ptr<ModelInstance> shadow;
    std::unique_ptr<ModelInstance> licensePlate;
    std::array<std::unique_ptr<ModelInstance>, 4> rimInstances;
    std::array<std::unique_ptr<ModelInstance>, 4> diskInstances;
    std::array<std::unique_ptr<ModelInstance>, 2> brakeLights;
    std::array<std::unique_ptr<ModelInstance>, 2> flames;
    std::array<std::int32_t, 4> tireNodes{-1, -1, -1, -1};
    float wheelRotation = 0;
    float steerAngle = 0;
    bool flamesOn = false;

private:
    friend std::unique_ptr<CarModel> loadCarModel(AssetCache& cache, std::string_view path, std::string& error);
    bool setRims(std::string_view set);
    // Detaches and destroys `part`, then attaches `with` (when any) at the
    // body's node with the identity offset in its place.
    void replace(std::unique_ptr<ModelInstance>& part, std::unique_ptr<ModelInstance> with, std::int32_t node);
};

// The car of the body model `path` (any folder, ".QVT" optional) with its
// shadow, brake lights, stock rims, decal list and white paint; null with
// "cannot load car model <NAME>.QVT" in `error` when the body cannot be loaded.
std::unique_ptr<CarModel> loadCarModel(AssetCache& cache, std::string_view path, std::string& error);

}  // namespace tvx::scene
