/*
 * Builds and runs the 3D view of a race for up to two cars on a level. Loading assembles the
 * level, a list of near-flat ground triangles, the cars and the effects. On each tick, update
 * copies simulation or network state into car poses, keeping the previous pose beside the current
 * one. On each frame, draw blends the two poses by alpha, places the cars, derives the night
 * lights from them and hands the level a callback that draws cars, skid marks, effects and glows.
 * Slot 0 is the player and slot 1 the opponent, local or remote.
 */
#include "race/race_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "assets/level_entities.h"
#include "core/ascii.h"
#include "core/log.h"
#include "race/race_builders.h"
#include "race/snapshot_buffer.h"
#include "race/view_math.h"
#include "render/renderer.h"
#include "scene/asset_cache.h"

namespace tvx::race {

namespace {

using scene::Camera;

using namespace view_math;

// The file name after the last slash or backslash.
std::string_view fileNameOf(std::string_view path) {
    // The result is a view into the argument, so it lives no longer than the string passed in.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The decal of the car among the model's decals: the last whose file name
// matches ignoring case; -1 for none.
std::int32_t decalIndex(const scene::CarModel& model, const RaceCar& car) {
    if (car.decal.empty() || model.decals.empty()) return -1;
    // Both sides are reduced to a lower-case file name, so "Decals\Flame.TGA" matches
    // "textures/flame.tga".
    const std::string wanted = core::asciiLower(fileNameOf(car.decal));
    std::int32_t found = -1;
    for (std::size_t i = 0; i < model.decals.size(); ++i) {
        if (core::asciiLower(fileNameOf(model.decals[i])) == wanted) found = static_cast<std::int32_t>(i);
    }
    return found;
}

// Width and height of the glow texture in pixels. makeGlow divides by 32, half of this value, so
// the two must change together.
constexpr std::int32_t kGlowSize = 64;

}  // namespace

// Matrices come first, then the animated meshes. loadCars runs this on each part of a car once its
// paint and parts are chosen.
void warmInstance(scene::ModelInstance& instance) {
    instance.updateMatrices();
    instance.updateAnimatedMeshes();
}

// Headlight points per car body: the body name, the number of points per side, then the points in
// car space. Only one side is stored; gatherNightLights negates x for the other. It also negates
// z, because here positive z points to the front while a car's front lies along its negative Z
// axis. The count must match the points filled in, since it bounds the loop and divides their sum.
const std::array<HeadlightRow, 20> kHeadlightTable{{
    {"CARA_01", 1, {{{0.147f, 0.42f, 0.742f}}}},
    {"CARB_01", 1, {{{0.171f, 0.357f, 0.771f}}}},
    {"CARC_01", 1, {{{0.21f, 0.37f, 0.947f}}}},
    {"CARD_01", 1, {{{0.26f, 0.366f, 0.938f}}}},
    {"CARE_01", 2, {{{0.295f, 0.288f, 0.954f}, {0.223f, 0.288f, 0.962f}}}},
    {"CARF_01", 2, {{{0.2f, 0.248f, 0.857f}, {0.271f, 0.248f, 0.853f}}}},
    {"CARG_01", 1, {{{0.24f, 0.217f, 0.876f}}}},
    {"CARH_01", 1, {{{0.225f, 0.25f, 0.866f}}}},
    {"CARI_01", 2, {{{0.303f, 0.282f, 0.9f}, {0.232f, 0.281f, 0.9f}}}},
    {"CARJ_01", 2, {{{0.22f, 0.257f, 0.892f}, {0.294f, 0.258f, 0.892f}}}},
    {"CARK_01", 1, {{{0.292f, 0.297f, 0.956f}}}},
    {"CARL_01", 2, {{{0.287f, 0.257f, 1.005f}, {0.211f, 0.258f, 1.005f}}}},
    {"CARM_01", 1, {{{0.28f, 0.251f, 0.86f}}}},
    {"CARN_01", 2, {{{0.321f, 0.254f, 0.97f}, {0.243f, 0.254f, 0.973f}}}},
    {"CARO_01", 2, {{{0.155f, 0.268f, 0.936f}, {0.298f, 0.268f, 0.936f}}}},
    {"CARP_01", 2, {{{0.224f, 0.268f, 0.96f}, {0.295f, 0.268f, 0.952f}}}},
    {"CARQ_01", 1, {{{0.239f, 0.244f, 0.878f}}}},
    {"CARR_01", 1, {{{0.277f, 0.274f, 0.818f}}}},
    {"CARS_01", 1, {{{0.209f, 0.246f, 0.93f}}}},
    {"CART_01", 1, {{{0.27f, 0.235f, 0.881f}}}},
}};

// The match is exact and case-sensitive, so callers pass the upper-case name. The pointer refers
// to the static table and needs no release; null makes gatherNightLights derive the headlights
// from the brake lights.
const HeadlightRow* findHeadlightRow(std::string_view body) {
    for (const HeadlightRow& row : kHeadlightTable) {
        if (body == row.body) return &row;
    }
    return nullptr;
}

// The hour of the "cycle" lighting, shared by all views and kept for the life of the program, so a
// newly loaded race carries on from where the last one stopped. It starts at 16.5, and update
// moves it on.
double& cycleHour() {
    static double hour = 16.5;
    return hour;
}

// ---- loading --------------------------------------------------------------

std::unique_ptr<RaceView> RaceView::load(scene::AssetCache& cache, const RaceSetup& setup, std::string& error) {
    // The level has to come first, because the ground triangles and the cars' spawn points are
    // read from it. On failure the half-built view is destroyed on return, so the destructor has
    // to cope with members that were never filled.
    auto view = std::make_unique<RaceView>();
    view->cache = &cache;
    const std::string levelName = setup.levelFile.empty() ? trackLevelName(setup.location) : setup.levelFile;
    view->loadedLevel = scene::loadLevel(cache, levelName, error);
    if (!view->loadedLevel) return nullptr;
    view->loadedLevel->spotLights.reserve(render::kMaxSpotLights);
    view->loadGround();
    if (!view->loadCars(setup, error)) return nullptr;
    view->loadEffects();
    view->loadCarCameras();
    view->loadSkidMarks();
    view->makeGlow();
    // Eight covers two cars with two sides of up to two headlight points; four covers two brake
    // lights on each car.
    view->headGlows_.reserve(8);
    view->tailGlows_.reserve(4);
    // The callback holds a raw pointer to the view. That works because the view lives on the heap
    // and owns the callback, so its address stays the same when the unique_ptr is moved.
    view->drawCallback_ = [v = view.get()](const scene::DrawContext& context) { v->drawParts(context); };
    error.clear();
    view->reset(false);
    return view;
}

// The glow mesh and texture are plain handles that must be given back by hand through the cache's
// renderer, so the cache has to outlive the view. A handle of 0 means it was never created.
RaceView::~RaceView() {
    render::IRenderer* renderer = cache ? cache->renderer : nullptr;
    if (renderer) {
        if (glowMesh != 0) renderer->destroyMesh(glowMesh);
        if (glowTexture != 0) renderer->destroyTexture(glowTexture);
    }
    for (auto& effect : effects) effect.reset();
    for (CarSlot& slot : cars) slot.car.reset();
    loadedLevel.reset();
    skidInstance.reset();
}

// Collects the surfaces that groundHeight searches. Only physics objects with the first flag set
// and the second clear take part, and their points are read as consecutive triples, one triangle
// each.
void RaceView::loadGround() {
    const assets::LevelData& data = loadedLevel->data;
    for (const assets::LevelEntity& entity : data.entities) {
        if (entity.physicsIndex < 0 || static_cast<std::size_t>(entity.physicsIndex) >= data.physicsObjects.size()) {
            continue;
        }
        const assets::PhysicsObject& object = data.physicsObjects[static_cast<std::size_t>(entity.physicsIndex)];
        if (!object.flag3106 || object.flag310F) continue;
        const std::vector<assets::Float3> points = assets::entityWorldPoints(object);
        for (std::size_t i = 2; i < points.size(); i += 3) {
            const Float3 p0 = points[i - 2], p1 = points[i - 1], p2 = points[i];
            const Float3 n = cross(sub(p1, p0), sub(p2, p0));
            const float len = length(n);
            // Drops degenerate triangles and steep ones: the normal's vertical share must exceed
            // 0.7, which keeps slopes up to about 45 degrees. fabs accepts either winding, and the
            // negated comparison also rejects NaN lengths.
            if (!(len > 1e-8f) || !(std::fabs(n[1]) / len > 0.7f)) continue;
            GroundTriangle t;
            // Z is negated to bring the points into the space of the spawn and car matrices;
            // carPosition applies the same flip in the other direction.
            t.p = {Float3{p0[0], p0[1], -p0[2]}, Float3{p1[0], p1[1], -p1[2]}, Float3{p2[0], p2[1], -p2[2]}};
            groundTriangles.push_back(t);
        }
    }
}

// Fills slot 0 from the player and slot 1 from the opponent, if there is one. Returns false as
// soon as a car model fails to load.
bool RaceView::loadCars(const RaceSetup& setup, std::string& error) {
    const bool client = setup.link && !setup.link->isHost();
    for (std::size_t index = 0; index < 2; ++index) {
        const RaceCar* car = index == 0 ? &setup.player : (setup.opponent ? &*setup.opponent : nullptr);
        if (!car) continue;
        CarSlot& slot = cars[index];
        slot.car = scene::loadCarModel(*cache, car->body, error);
        if (!slot.car) return false;
        slot.car->applyPaint({car->color[0], car->color[1], car->color[2], car->gloss, decalIndex(*slot.car, *car)});
        slot.car->setPart(scene::CarPartKind::Rims, car->wheels);
        slot.car->setPart(scene::CarPartKind::TailpipeFlames, car->nitro != 0 ? "on" : "");
        for (scene::ModelInstance* part : slot.car->instances()) warmInstance(*part);
        // A network client swaps lanes: its own car takes lane 1 and the opponent lane 0. Both
        // machines thus show the same car in the same lane, although each keeps its own player in
        // slot 0.
        const std::uint32_t lane = static_cast<std::uint32_t>(index) ^ (client ? 1u : 0u);
        if (const std::optional<Mat4> start = loadedLevel->spawnPointMatrix(lane)) slot.start = *start;
        if (setup.kind == RaceKind::Showroom) {
            Mat4 placed;
            // In the showroom only the position of the spawn point is kept and its rotation is
            // dropped. The car also stays at spawn height instead of following the ground.
            placed[12] = slot.start[12], placed[13] = slot.start[13], placed[14] = slot.start[14];
            slot.start = placed;
            slot.followGround = false;
        } else {
            slot.followGround = true;
        }
        slot.visible = true;
    }
    return true;
}

// Creates the texture and the quad shared by all glows. Without a renderer both handles stay unset
// and drawParts skips the glows.
void RaceView::makeGlow() {
    render::IRenderer* renderer = cache->renderer;
    if (!renderer) return;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kGlowSize * kGlowSize * 4), 255);
    for (std::int32_t row = 0; row < kGlowSize; ++row) {
        for (std::int32_t col = 0; col < kGlowSize; ++col) {
            const double u = (col + 0.5) / 32 - 1, v = (row + 0.5) / 32 - 1;
            // White pixels whose alpha is 255 * (1 - r)^2, with r the distance from the centre in
            // half-widths. At column 48, row 32, r is about 0.516 and alpha 59. The outermost
            // pixels come out at 0, so clamped sampling shows no square edge.
            const double fall = 1 - std::min(std::sqrt(u * u + v * v), 1.0);
            pixels[static_cast<std::size_t>((row * kGlowSize + col) * 4 + 3)] =
                static_cast<std::uint8_t>(std::trunc(255 * fall * fall));
        }
    }
    render::TextureDesc texture;
    texture.width = texture.height = kGlowSize;
    texture.filter = render::TextureFilter::Linear;
    texture.wrapU = texture.wrapV = render::TextureWrap::Clamp;
    texture.mipmaps = false;
    texture.pixels = pixels;
    texture.name = "headlight_glow";
    glowTexture = renderer->createTexture(texture);

    std::array<render::Vertex, 4> vertices{};
    // Each corner holds x, y, u, v. The quad spans -1 to 1, so the size given to drawGlow is half
    // the drawn width.
    const std::array<std::array<float, 4>, 4> corners{{{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}}};
    for (std::size_t i = 0; i < 4; ++i) {
        vertices[i].position = {corners[i][0], corners[i][1], 0};
        vertices[i].normal = {0, 0, 1};
        vertices[i].uv0 = {corners[i][2], corners[i][3]};
        vertices[i].uv1 = {0, 0};
    }
    const std::array<std::uint32_t, 6> indices{0, 1, 2, 0, 2, 3};
    render::MeshDesc mesh;
    mesh.vertices = vertices;
    mesh.indices = indices;
    mesh.topology = render::Topology::Triangles;
    mesh.dynamic = false;
    mesh.name = "headlight_glow";
    glowMesh = renderer->createMesh(mesh);
}

// ---- settings and measurements ---------------------------------------------

void RaceView::applyLighting(bool sunShadows, std::string_view tod) {
    loadedLevel->sunShadows = sunShadows;
    timeOfDay = std::string(tod);
    if (tod == "dusk") {
        loadedLevel->hour = 17.7;
        loadedLevel->timeOfDay = true;
    } else if (tod == "night") {
        loadedLevel->hour = 0.0;
        loadedLevel->timeOfDay = true;
    } else if (tod == "cycle") {
        loadedLevel->hour = cycleHour();
        loadedLevel->timeOfDay = true;
    } else {
        loadedLevel->hour = 0.0;
        loadedLevel->timeOfDay = false;
    }
}

// Starts from built-in defaults and replaces them with what the level supplies: a marker length
// above zero and the spawn points that exist.
TrackInfo RaceView::trackInfo() const {
    TrackInfo info;
    info.length = 157.087;
    info.laneOffset = {-1.6775, 2.29};
    if (loadedLevel->markers.trackLength > 0) info.length = loadedLevel->markers.trackLength;
    for (std::uint32_t lane = 0; lane < 2; ++lane) {
        if (const std::optional<Mat4> start = loadedLevel->spawnPointMatrix(lane)) {
            // Negated to suit carMatrix, which subtracts the lateral offset along the spawn's X
            // axis.
            info.laneOffset[lane] = -static_cast<double>((*start)[12]);
        }
    }
    // Time of the last key on the named node, used as the length of that camera move. It is 0 if
    // the node is missing or has no keys.
    const auto lastKey = [&](std::string_view name) {
        const assets::QvtNode* node = assets::findNode(loadedLevel->instance->model->scene.nodes, name);
        return node && !node->track.empty() ? node->track.back().time : 0.0;
    };
    info.introLength = lastKey("STARTCAM");
    info.outroLength = lastKey("ENDCAM");
    return info;
}

Float3 RaceView::carPosition(std::int32_t car) const {
    // The mask maps any number to slot 0 or 1, and alpha 1.0 selects the current pose without
    // blending.
    const Mat4 m = carMatrix(cars[static_cast<std::size_t>(car & 1)], 1.0);
    return {m[12], m[13], -m[14]};
}

// ---- car placement ---------------------------------------------------------

Mat4 RaceView::carMatrix(const CarSlot& slot, double alpha) const {
    const CarPose& p = slot.prevPose;
    const CarPose& q = slot.pose;
    const Float3 X = column(slot.start, 0), Y = column(slot.start, 1), Z = column(slot.start, 2),
                 T = column(slot.start, 3);
    const double d = lerp(p.distance, q.distance, alpha), l = lerp(p.lateral, q.lateral, alpha);
    Float3 at;
    // Driving forward runs along negative Z. With an unrotated spawn at the origin, distance 10
    // and lateral 2 give x = -2 and z = -10. Y is overwritten next, because the pose height is
    // absolute and not an offset from the spawn.
    for (std::size_t c = 0; c < 3; ++c) at[c] = static_cast<float>(T[c] - l * X[c] - d * Z[c]);
    at[1] = static_cast<float>(lerp(p.height, q.height, alpha));
    const auto h = static_cast<float>(lerp(p.heading, q.heading, alpha));
    const float ch = std::cos(h), sh = std::sin(h);
    const Float3 X1 = sub(scale(X, ch), scale(Z, sh)), Y1 = Y, Z1 = add(scale(X, sh), scale(Z, ch));
    const auto a = static_cast<float>(lerp(p.pitch + p.groundPitch, q.pitch + q.groundPitch, alpha));
    const float ca = std::cos(a), sa = std::sin(a);
    const Float3 Y2 = add(scale(Y1, ca), scale(Z1, sa)), Z2 = sub(scale(Z1, ca), scale(Y1, sa));
    Mat4 m;
    for (std::size_t r = 0; r < 3; ++r) {
        m[static_cast<int>(r)] = X1[r];
        m[4 + static_cast<int>(r)] = Y2[r];
        m[8 + static_cast<int>(r)] = Z2[r];
        m[12 + static_cast<int>(r)] = at[r];
    }
    return m;
}

// Finds the highest ground at x, z that is not above limit, or NaN if there is none. The limit
// keeps a car from being lifted onto a surface overhead.
float RaceView::groundHeight(float x, float z, float limit) const {
    float best = std::numeric_limits<float>::quiet_NaN();
    for (const GroundTriangle& t : groundTriangles) {
        const Float3 &a = t.p[0], &b = t.p[1], &c = t.p[2];
        const float det = (b[0] - a[0]) * (c[2] - a[2]) - (c[0] - a[0]) * (b[2] - a[2]);
        if (std::fabs(det) < 1e-9f) continue;
        // u and v are the weights of corners b and c in the horizontal plane. For a = (0,0,0), b =
        // (4,1,0), c = (0,0,4) and the point x = 1, z = 1, det is 16, u and v are 0.25 and the
        // height is 0.25. Dividing by the signed det makes either winding work.
        const float u = ((c[2] - a[2]) * (x - a[0]) - (c[0] - a[0]) * (z - a[2])) / det;
        const float v = ((b[0] - a[0]) * (z - a[2]) - (b[2] - a[2]) * (x - a[0])) / det;
        if (u < 0 || v < 0 || u + v > 1) continue;
        const float h = a[1] + u * (b[1] - a[1]) + v * (c[1] - a[1]);
        if (h > limit) continue;
        if (std::isnan(best) || h > best) best = h;
    }
    return best;
}

// Sets the height and slope of a pose from the ground below it. It writes only what it finds, so
// callers must first set the height to the spawn height and groundPitch to 0.
void RaceView::followGround(const CarSlot& slot, CarPose& pose) const {
    const Float3 X = column(slot.start, 0), Z = column(slot.start, 2), T = column(slot.start, 3);
    Float3 P;
    for (std::size_t c = 0; c < 3; ++c) P[c] = static_cast<float>(T[c] - pose.lateral * X[c] - pose.distance * Z[c]);
    const float limit = P[1] + 1.0f;
    const auto sh = static_cast<float>(std::sin(pose.heading)), ch = static_cast<float>(std::cos(pose.heading));
    // Points 0.65 forward along the heading. The two probes therefore lie 1.3 apart, the run used
    // for the slope: a rise of 0.13 from rear to front gives about 0.1 radians, nose up.
    const Float3 B = scale(normalised(add(scale(X, sh), scale(Z, ch))), -0.65f);
    const float here = groundHeight(P[0], P[2], limit);
    if (!std::isnan(here)) pose.height = here;
    const Float3 front = add(P, B), rear = sub(P, B);
    const float hf = groundHeight(front[0], front[2], limit), hr = groundHeight(rear[0], rear[2], limit);
    if (!std::isnan(hf) && !std::isnan(hr)) pose.groundPitch = std::atan2(static_cast<double>(hf - hr), 1.3);
}

// ---- the race tick ---------------------------------------------------------

void RaceView::stepCar(CarSlot& slot, const CarSim& car, const RaceSession& session, bool player, double dt) {
    slot.prevPose = slot.pose;
    CarPose& pose = slot.pose;
    pose.distance = car.distance;
    pose.lateral = car.lateral;
    pose.heading = car.heading;
    pose.pitch = car.pitch;
    // The wheel angle is summed from the gauge speed rather than taken from the distance, so
    // wheels can spin while the car stands still.
    pose.wheelAngle += car.gaugeSpeedMph() * dt;
    pose.steerAngle = 0.25 * car.steerInput;
    pose.height = slot.start[13];
    pose.groundPitch = 0;
    if (slot.followGround) followGround(slot, pose);

    bool brakes = session.playerBrakeLights;
    // The opponent's brake lights are worked out here: on before green, after the finish, after a
    // collision or when blown. The player's come ready from the session.
    if (!player) brakes = !session.lights.green || car.finished || car.collided ? true : car.blown;
    slot.car->setBrakeLights(brakes);
    slot.car->setFlames(car.nitroActive);
    slot.car->advanceFlames(dt);

    const bool sliding = brakes && std::fabs(car.prevSpeed) > 2.0;
    const bool burnout = player ? session.burnoutSmoke : sliding;
    triggerEffects(slot, static_cast<std::uint32_t>(car.flags), car.nitroActive, car.wheeliePhase, burnout,
                   car.blown, dt);
    laySkidMarks(slot, sliding);
}

// Does the work of stepCar for a car driven over the network, using the current snapshot instead
// of a simulation. Without a link or any snapshot the pose stays as it was. It lays no skid marks.
void RaceView::stepRemoteCar(const RaceSession& session, double dt, std::uint32_t remoteEvents) {
    CarSlot& slot = cars[1];
    if (!session.setup.link || !slot.visible || !slot.car) return;
    const SnapshotBuffer& buffer = session.setup.link->snapshots();
    if (buffer.empty()) return;
    const CarSnapshot& s = buffer.current();
    slot.prevPose = slot.pose;
    CarPose& pose = slot.pose;
    pose.distance = s.distance;
    pose.lateral = s.lateral;
    pose.heading = s.heading;
    pose.pitch = s.pitch;
    pose.wheelAngle += s.gaugeSpeedMph * dt;
    pose.steerAngle = 0.25 * s.steering;
    pose.height = slot.start[13];
    pose.groundPitch = 0;
    if (slot.followGround) followGround(slot, pose);
    // A previous pose at exactly 0, 0 is taken as not yet set. Copying the new one stops the car
    // from sweeping from the spawn point to its first reported position within one tick.
    if (slot.prevPose.distance == 0 && slot.prevPose.lateral == 0) slot.prevPose = pose;
    slot.car->setBrakeLights((s.stateBits & kSnapBrakeLights) != 0);
    slot.car->setFlames((s.stateBits & kSnapNitroBurning) != 0);
    slot.car->advanceFlames(dt);
    triggerEffects(slot, remoteEvents, (s.stateBits & kSnapNitroBurning) != 0, (s.stateBits & kSnapLaunchPhase) != 0,
                   false, (s.stateBits & kSnapFailed) != 0, dt);
}

void RaceView::update(const RaceSession& session, double dt, std::uint32_t remoteEvents) {
    if (cars[0].visible && cars[0].car) stepCar(cars[0], session.playerCar, session, true, dt);
    if (cars[1].visible && cars[1].car && session.opponentCar) {
        stepCar(cars[1], *session.opponentCar, session, false, dt);
    }
    stepRemoteCar(session, dt, remoteEvents);
    for (auto& effect : effects) {
        // Effects count time in frames at 30 per second, hence the factor.
        if (effect) effect->update(dt * 30);
    }
    for (SkidMark& mark : skidMarks) {
        // A negative age marks a free entry, which is neither aged nor drawn.
        if (mark.age < 0) continue;
        mark.age += static_cast<float>(dt);
        if (mark.age >= skidLifetime) mark.age = -1;
    }
    loadedLevel->advance(dt);
    if (timeOfDay == "cycle") {
        // One hour passes every 30 seconds, so a full day takes 12 minutes; fmod wraps it at 24.
        // The level's hour is set after advance so that the shared clock has the last word.
        cycleHour() = std::fmod(cycleHour() + dt / 30, 24.0);
        loadedLevel->hour = cycleHour();
        loadedLevel->timeOfDay = true;
    }
    stepCamera(session, dt);
}

// ---- the frame -------------------------------------------------------------

void RaceView::placeCars(double alpha) {
    for (const CarSlot& slot : cars) {
        if (!slot.visible || !slot.car) continue;
        slot.car->body->baseMatrix = carMatrix(slot, alpha);
        slot.car->setWheelRotation(static_cast<float>(lerp(slot.prevPose.wheelAngle, slot.pose.wheelAngle, alpha)));
        slot.car->setSteerAngle(static_cast<float>(lerp(slot.prevPose.steerAngle, slot.pose.steerAngle, alpha)));
    }
}

// Rebuilds the glow points and spot lights for this frame at strength g. The lists are cleared
// before the test, so no lights linger once g falls to 0. It reads the body matrices and therefore
// has to run after placeCars.
void RaceView::gatherNightLights(float g) {
    headGlows_.clear();
    tailGlows_.clear();
    std::vector<render::SpotLight>& spots = loadedLevel->spotLights;
    spots.clear();
    if (!(g > 0)) return;
    for (const CarSlot& slot : cars) {
        if (!slot.visible || !slot.car) continue;
        scene::ModelInstance& body = *slot.car->body;
        const Mat4 base = body.baseMatrix;
        const Float3 X = column(base, 0), Y = column(base, 1), Z = column(base, 2), T = column(base, 3);
        const Float3 F = scale(normalised(Z), -1), U = normalised(Y), Zn = normalised(Z);
        std::array<Float3, 2> brake{};
        int brakeCount = 0;
        for (const char* name : {"BRAKELIGHT_01", "BRAKELIGHT_02"}) {
            const std::int32_t node = body.findNode(name);
            if (node < 0) continue;
            const Float3 p = column(body.nodeWorldMatrix(node), 3);
            brake[static_cast<std::size_t>(brakeCount++)] = p;
            // Moved 0.02 towards the rear so that the glow sits just outside the body instead of
            // in its surface. Headlight glows are moved forward in the same way.
            tailGlows_.push_back(sub(p, scale(F, 0.02f)));
        }
        const HeadlightRow* row = findHeadlightRow(slot.car->upperName);
        for (int side = 0; side < 2; ++side) {
            Float3 light{0, 0, 0};
            bool found = false;
            if (row) {
                Float3 sum{0, 0, 0};
                for (std::int32_t k = 0; k < row->points; ++k) {
                    const Float3& pt = row->at[static_cast<std::size_t>(k)];
                    // For side 0 of CARA_01 this gives (0.147, 0.42, -0.742), and for side 1 the
                    // same point with x = -0.147.
                    const Float3 local{side == 0 ? pt[0] : -pt[0], pt[1], -pt[2]};
                    const Float3 w = add(add(add(T, scale(X, local[0])), scale(Y, local[1])), scale(Z, local[2]));
                    headGlows_.push_back(add(w, scale(F, 0.02f)));
                    sum = add(sum, w);
                }
                // A side with two points gets two glows but only one spot light, placed midway
                // between them.
                light = scale(sum, 1.0f / static_cast<float>(row->points));
                found = true;
            } else if (brakeCount == 2) {
                // Without a table row the headlights mirror the brake lights: each one is taken
                // into car space and its z is negated, so a lamp at z = 0.9 yields a headlight at
                // z = -0.9. This needs both brake light nodes.
                const Float3 local = scene::transformPoint(scene::mat4Inverse(base), brake[static_cast<std::size_t>(side)]);
                light = sub(add(add(T, scale(X, local[0])), scale(Y, local[1])), scale(Z, local[2]));
                headGlows_.push_back(add(light, scale(F, 0.02f)));
                found = true;
            }
            if (!found) continue;
            render::SpotLight spot;
            spot.position = light;
            // Tilts the beam about 7 degrees down. The cone below is full to about 12 degrees from
            // its axis and ends at about 25.
            spot.direction = normalised(sub(F, scale(U, 0.12f)));
            spot.color = {1.6f * g, 1.488f * g, 1.248f * g};
            spot.range = 18;
            spot.cosInner = 0.978f;
            spot.cosOuter = 0.906f;
            spots.push_back(spot);
        }
        // One weak red light per car, midway between the brake lights or at the only one found,
        // aimed backwards and down.
        if (brakeCount > 0) {
            render::SpotLight spot;
            spot.position = brakeCount == 2 ? scale(add(brake[0], brake[1]), 0.5f) : brake[0];
            spot.direction = normalised(sub(Zn, scale(U, 0.5f)));
            spot.color = {0.35f * g, 0.02f * g, 0.01f * g};
            spot.range = 2.5f;
            spot.cosInner = 0.7f;
            spot.cosOuter = 0.2f;
            spots.push_back(spot);
        }
    }
}

// Prepares the frame in a fixed order: camera, cars, night strength, lights, then the level. The
// level calls drawParts through the callback, which relies on the camera, alpha and night strength
// stored here.
void RaceView::draw(render::IRenderer& renderer, const render::Rect& viewport, const RaceSession& session,
                    double alpha) {
    frameCamera_ = camera(session, alpha);
    frameAlpha_ = alpha;
    const Mat4& w = frameCamera_.world;
    listenerPosition = {w[12], w[13], -w[14]};
    listenerRight = {w[0], w[1], -w[2]};
    placeCars(alpha);
    loadedLevel->setAnimationPhase(alpha);
    // Smoothstep of the lamp intensity: 0 up to 0.25, 1 from 0.6 upwards. An intensity of 0.3375
    // gives s = 0.25 and a night strength of about 0.16.
    const float s = std::clamp((loadedLevel->lampIntensity() - 0.25f) / 0.35f, 0.0f, 1.0f);
    night_ = s * s * (3 - 2 * s);
    gatherNightLights(night_);
    loadedLevel->draw(renderer, frameCamera_, viewport, drawCallback_);
}

void RaceView::drawParts(const scene::DrawContext& context) {
    for (const CarSlot& slot : cars) {
        if (slot.visible && slot.car) slot.car->draw(context);
    }
    if (skidInstance) {
        for (const SkidMark& mark : skidMarks) {
            if (mark.age < 0) continue;
            // All marks share one model instance, so its matrix and time are set anew before each
            // draw.
            Mat4& m = skidInstance->baseMatrix;
            for (std::size_t r = 0; r < 3; ++r) {
                m[static_cast<int>(r)] = mark.axisX[r];
                m[4 + static_cast<int>(r)] = mark.axisY[r];
                m[8 + static_cast<int>(r)] = mark.axisZ[r];
                m[12 + static_cast<int>(r)] = mark.position[r];
            }
            skidInstance->setTime(mark.age);
            skidInstance->draw(context);
        }
    }
    for (auto& effect : effects) {
        if (effect) effect->draw(context, frameAlpha_);
    }
    // Glows come last, because they blend additively over what is already drawn.
    if (glowMesh == 0 || !(night_ > 0)) return;
    const float g = night_;
    for (const Float3& p : headGlows_) drawGlow(context, p, 0.13f, {1.0f, 0.96f, 0.88f, g});
    for (const Float3& p : tailGlows_) drawGlow(context, p, 0.09f, {1.0f, 0.1f, 0.06f, 0.8f * g});
    for (const Float3& p : loadedLevel->lampHeads) drawGlow(context, p, 0.7f, {1.0f, 0.78f, 0.5f, g});
}

// The render state common to all glows. prepareDraws and drawGlow both use it, so the state
// prepared in advance matches the one drawn. Depth is tested but not written: solid objects hide a
// glow, while glows do not cut into one another.
render::DrawItem RaceView::glowItem() const {
    render::DrawItem item;
    item.mesh = glowMesh;
    item.baseTexture = glowTexture;
    item.specular = {0, 0, 0, 16};
    item.blend = render::BlendMode::Additive;
    item.depthTest = 1;
    item.depthWrite = 0;
    item.cull = render::CullMode::None;
    item.lit = 0;
    item.fog = 1;
    item.alphaRef = 0.5f;
    item.anisotropic = 1;
    return item;
}

// Collects the kinds of draws a race can need. Visibility and mark ages are not checked, so cars,
// skid marks and effects are covered even if they appear only later.
void RaceView::prepareDraws(render::IRenderer& renderer) {
    loadedLevel->prepareDraws(renderer, [this](const scene::DrawContext& context, std::vector<render::DrawItem>& out) {
        for (CarSlot& slot : cars) {
            if (slot.car) slot.car->forms(context, out);
        }
        if (skidInstance) skidInstance->forms(context, out);
        for (const auto& effect : effects) {
            if (effect) effect->forms(context, out);
        }
        // The glows show only at night.
        if (glowMesh != 0 && loadedLevel->timeOfDay) out.push_back(glowItem());
    });
}

void RaceView::drawGlow(const scene::DrawContext& context, const Float3& point, float size,
                        const render::Color& colour) {
    const Mat4& w = frameCamera_.world;
    render::DrawItem item = glowItem();
    item.color = colour;
    for (int r = 0; r < 3; ++r) {
        // Copying the camera's axes makes the quad face the viewer from any angle. Only X and Y
        // are scaled, as the quad is flat.
        item.model[r] = size * w[r];
        item.model[4 + r] = size * w[4 + r];
        item.model[8 + r] = w[8 + r];
        item.model[12 + r] = point[static_cast<std::size_t>(r)];
    }
    item.sortDistance = length(sub(point, column(w, 3)));
    context.renderer->draw(item);
}

}  // namespace tvx::race
