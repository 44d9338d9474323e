#pragma once
// The three-dimensional picture of a running race: the level, both car
// models placed on their lanes from the race session (interpolated between
// ticks, following the ground), their lights at night, the particle effects
// the cars set off (tyre smoke, tail-pipe smoke, black smoke), a pool of
// 2048 skid marks, and the cameras: the chase camera, two car-mounted ones,
// the level's fly-over and end paths, the trackside cameras of the replay
// and the orbit of a showroom. The view reads the session and never changes
// the race.
//
// Per race tick update, per frame draw. Once loaded, a frame allocates
// nothing, except the trackside camera list of the replay. Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "race/race_session.h"
#include "race/race_setup.h"
#include "render/types.h"
#include "scene/camera.h"
#include "scene/car_model.h"
#include "scene/level.h"
#include "scene/model_instance.h"
#include "scene/particle_effect.h"

namespace tvx::scene {
class AssetCache;
}

namespace tvx::race {

using scene::Float3;
using scene::Mat4;

// Index into RaceView::effects.
enum class RaceEffect : std::int32_t { PeelOutSmoke = 0, TailPipeSmoke = 1, CarSmoke = 2, BlackSmoke = 3 };
inline constexpr std::size_t kRaceEffectCount = 4;
inline constexpr std::array<const char*, kRaceEffectCount> kRaceEffectPackages{
    "FX_PEELOUTSMOKE_01_PKG.PKG", "FX_TAILPIPEFLAMESMOKE_PKG_01.PKG", "FX_CAR_SMOKE.PKG", "E_CAR_SMOKE_BLACK.PKG"};
inline constexpr std::size_t kSkidMarkCount = 2048;

// A car's place on its lane at one tick.
struct CarPose {
    double distance = 0;    // along the lane, towards -Z of the start matrix
    double lateral = 0;     // sideways, towards -X of the start matrix
    double heading = 0;     // yaw, radians
    double pitch = 0;       // body pitch, radians
    double wheelAngle = 0;  // accumulated wheel rotation
    double steerAngle = 0;  // front wheels
    double height = 0;      // world y of the car's origin
    double groundPitch = 0; // of the ground under the car, radians
};

struct CarSlot {
    std::unique_ptr<scene::CarModel> car;  // none: the slot has no car
    Mat4 start;                            // the lane's start matrix; identity without a marker
    CarPose prevPose, pose;
    double effectTimer = 0;  // shared by the periodic smoke effects
    std::array<Float3, 2> lastSkidPoint{};  // rear left, rear right
    bool wasSkidding = false;
    bool visible = false;
    bool followGround = false;
};

// A triangle of the ground, in the view's coordinates.
struct GroundTriangle {
    std::array<Float3, 3> p{};
};

// A camera mounted on the car (from "Car_Cam.qvt"); all zero when not loaded.
struct CarCamera {
    double distance = 0;  // from the car's origin
    double forward = 0;   // share of the car's Z axis
    Float3 offset{0, 0, 0};  // world-axis part of the direction; its z is 0
};

struct SkidMark {
    Float3 position{0, 0, 0};
    Float3 axisX{1, 0, 0};
    Float3 axisY{0, 1, 0};
    Float3 axisZ{0, 0, 1};
    float age = -1;  // seconds since it was laid; negative: free
};

// One entry of the headlight table: the right-hand headlight of a body in
// its model's space (the left one is mirrored in x).
struct HeadlightRow {
    const char* body;
    std::int32_t points;
    std::array<Float3, 2> at;
};
extern const std::array<HeadlightRow, 20> kHeadlightTable;
const HeadlightRow* findHeadlightRow(std::string_view body);

// Makes an instance's matrices and animated vertices once, so that its first
// drawing in a race allocates nothing.
void warmInstance(scene::ModelInstance& instance);

// The hour of the "cycle" time of day: 16.5 at start, kept from race to race.
double& cycleHour();

class RaceView {
public:
    // The view of one race: the set-up's level (or its location's track), its
    // cars on their lanes, the effects, the car cameras and the skid marks.
    // Null with the scene's reason when the level or a car cannot be loaded.
    static std::unique_ptr<RaceView> load(scene::AssetCache& cache, const RaceSetup& setup, std::string& error);

    RaceView() = default;
    // Destroys the glow mesh and texture through the cache's renderer.
    ~RaceView();
    RaceView(const RaceView&) = delete;
    RaceView& operator=(const RaceView&) = delete;

    // One race tick (dt 1/60 s); `remoteEvents` the remote car's event bits
    // gathered since the last tick (0 without a link).
    void update(const RaceSession& session, double dt, std::uint32_t remoteEvents);
    // The frame's picture into `viewport`, between the last two ticks.
    void draw(render::IRenderer& renderer, const render::Rect& viewport, const RaceSession& session, double alpha);
    // "dusk", "night", "cycle" or anything else (day), exactly.
    void applyLighting(bool sunShadows, std::string_view timeOfDay);
    // Has the renderer make ready what the race's frames can draw under the
    // lighting as it is now (the level, the cars with every part, the skid
    // marks, the effects, the night glows); for the loading screen.
    void prepareDraws(render::IRenderer& renderer);
    // The track measurements the session needs.
    TrackInfo trackInfo() const;
    // Where car `car` (modulo 2) is, in the positional audio's coordinates.
    Float3 carPosition(std::int32_t car) const;
    scene::Level& level() { return *loadedLevel; }

    // The cameras, the effects and the skid marks.
    scene::Camera camera(const RaceSession& session, double alpha);
    void cycleCamera();
    void reset(bool trackside);
    void triggerEffects(CarSlot& slot, std::uint32_t events, bool nitro, bool wheelie, bool burnout, bool blown,
                        double dt);
    void emitEffect(RaceEffect effect, CarSlot& slot, std::string_view node, double alpha);
    void laySkidMarks(CarSlot& slot, bool skidding);
    SkidMark& newSkidMark();

    // The car's matrix between its two poses; the ground under a point (NaN
    // where there is none below `limit`); a pose put on the ground.
    Mat4 carMatrix(const CarSlot& slot, double alpha) const;
    float groundHeight(float x, float z, float limit) const;
    void followGround(const CarSlot& slot, CarPose& pose) const;

    scene::AssetCache* cache = nullptr;
    std::unique_ptr<scene::Level> loadedLevel;
    std::array<CarSlot, 2> cars;
    std::array<std::unique_ptr<scene::ParticleEffect>, kRaceEffectCount> effects;
    std::array<CarCamera, 4> carCameras;
    std::int32_t cameraMode = 0;
    bool tracksideCameras = false;
    Float3 prevEye{0, 0, 0}, eye{0, 0, 0}, target{0, 0, 0}, prevTarget{0, 0, 0}, startEye{0, 0, 0},
        prevStartEye{0, 0, 0};
    double roll = 0, prevRoll = 0, prevClock = 0, clock = 0;
    bool startCamActive = false;
    Float3 listenerPosition{0, 0, 0}, listenerRight{1, 0, 0};
    std::string timeOfDay = "day";
    std::uint32_t glowTexture = 0, glowMesh = 0;
    std::vector<SkidMark> skidMarks;
    std::vector<GroundTriangle> groundTriangles;
    std::unique_ptr<scene::ModelInstance> skidInstance;
    double skidLifetime = 0;
    double orbitYaw = 0, orbitPitch = 0;
    bool orbitActive = false;
    double prevOrbitYaw = 0, prevOrbitPitch = 0;

private:
    void loadGround();
    bool loadCars(const RaceSetup& setup, std::string& error);
    void loadEffects();
    void loadCarCameras();
    void loadSkidMarks();
    void makeGlow();
    void stepCar(CarSlot& slot, const CarSim& car, const RaceSession& session, bool player, double dt);
    void stepRemoteCar(const RaceSession& session, double dt, std::uint32_t remoteEvents);
    void stepCamera(const RaceSession& session, double dt);
    void placeCars(double alpha);
    void gatherNightLights(float night);
    void drawParts(const scene::DrawContext& context);
    void drawGlow(const scene::DrawContext& context, const Float3& point, float size, const render::Color& colour);
    render::DrawItem glowItem() const;

    // The frame being drawn, for the level's callback.
    std::function<void(const scene::DrawContext&)> drawCallback_;
    scene::Camera frameCamera_;
    double frameAlpha_ = 0;
    float night_ = 0;
    std::vector<Float3> headGlows_, tailGlows_;
};

}  // namespace tvx::race
