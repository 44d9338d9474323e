/*
 * Turns a level file into a posed, drawable scene and works out the lighting of each frame from
 * it. loadLevel parses the entities, builds the model instance, sets the sky node apart and
 * gathers lamp heads and lighting settings. For a frame, fillBaseFrameParams collects the level's
 * own lights and fog, and fillFrameParams adds spot lights, time of day and shadows on top. draw
 * and prepareDraws fill the main record `frame_` before the sky record `sky_`, because the sky
 * takes its tint from it.
 */
#include "scene/level.h"

#include <algorithm>
#include <cmath>

#include "core/ascii.h"
#include "core/log.h"
#include "core/vfs.h"
#include "render/renderer.h"
#include "scene/asset_cache.h"
#include "scene/model.h"

namespace tvx::scene {

namespace {

constexpr std::uint32_t kClassDetailEntity = 0x50021;
// The longest parent chain followed.
constexpr int kMaxDepth = 256;

// Node names that mark a street lamp, in upper case.
constexpr std::string_view kLampWords[] = {"STREETLIGHT", "LAMPPOST", "LIGHTPOST", "LAMP_PARKINGLOT",
                                           "LIGHT_BANNER_LAMP"};
// The head of a lamp is what lies within this height of its top; points
// nearer than this horizontally belong to one head.
constexpr float kHeadDepth = 0.35f;
constexpr float kHeadSpacing = 0.6f;

Float3 translationOf(const Mat4& m) { return {m[12], m[13], m[14]}; }

// The vector must have a non-zero length, as each component is divided by it.
Float3 normalised(const Float3& v) {
    const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / n, v[1] / n, v[2] / n};
}

// The record every frame starts from, keeping the lists' storage.
void resetFrame(render::FrameParams& p) {
    p.view = Mat4{};
    p.proj = Mat4{};
    p.cameraPos = {0, 0, 0};
    p.ambient = {0.3f, 0.3f, 0.3f};
    p.sunDir = {0, -1, 0};
    p.sunColor = {1, 1, 1};
    // The records are reused from frame to frame, so without clearing, the lights would pile up.
    p.pointLights.clear();
    p.spotLights.clear();
    p.tint = {1, 1, 1, 0};
    p.fogColor = {0.5f, 0.5f, 0.5f};
    // Fog starts 1e9 units away, far past the sky pass's far plane of 10000, unless
    // fillBaseFrameParams puts in the level's own distances.
    p.fogStart = 1e9f;
    p.fogEnd = 1e9f;
    p.shadows = true;
    p.shadowCenter = {0, 0, 0};
    p.shadowExtent = 25;
}

// The words are matched anywhere in the name, so Prop_StreetLight_03 counts as a lamp. New words
// must be upper case, because the name is raised before the search.
bool isLampName(const std::string& name) {
    const std::string upper = core::asciiUpper(name);
    return std::any_of(std::begin(kLampWords), std::end(kLampWords),
                       [&](std::string_view word) { return upper.find(word) != std::string::npos; });
}

// `x`, `y` and `z` are sums over the points gathered so far, and dividing by `count` gives the
// mean. `lowest` is the smallest height among them.
struct HeadCluster {
    float x = 0, y = 0, z = 0;
    int count = 0;
    float lowest = 0;
};

// The heads of one lamp: its mesh's points in the world, those near the top
// gathered by where they stand.
void addLampHeads(const assets::QvtMesh& mesh, const Mat4& m, std::vector<Float3>& heads) {
    if (mesh.vertexLoc.empty()) return;
    std::vector<Float3> points;
    points.reserve(mesh.vertexLoc.size());
    float top = -std::numeric_limits<float>::infinity();
    for (const assets::Float3& p : mesh.vertexLoc) {
        // Mesh points have z the other way round from the renderer's frame, so it is flipped
        // before the world matrix is applied.
        points.push_back(transformPoint(m, {p[0], p[1], -p[2]}));
        top = std::max(top, points.back()[1]);
    }
    std::vector<HeadCluster> clusters;
    for (const Float3& p : points) {
        // With the top at 6.0, points from 5.65 upwards are kept. The negated test also drops a
        // point whose height is NaN.
        if (!(p[1] >= top - kHeadDepth)) continue;
        // A point joins the first cluster whose running mean is near enough, so the grouping
        // depends on vertex order. With points at x 0 and 0.4 the mean is 0.2, and a point at 0.7
        // still joins, being 0.5 away from the mean although it is 0.7 from the first point.
        const auto near = std::find_if(clusters.begin(), clusters.end(), [&](const HeadCluster& c) {
            const float dx = c.x / static_cast<float>(c.count) - p[0], dz = c.z / static_cast<float>(c.count) - p[2];
            return std::sqrt(dx * dx + dz * dz) < kHeadSpacing;
        });
        if (near == clusters.end()) {
            // A cluster starts with a count of 1, so the divisions by `count` never meet zero.
            clusters.push_back({p[0], p[1], p[2], 1, p[1]});
            continue;
        }
        near->x += p[0];
        near->y += p[1];
        near->z += p[2];
        ++near->count;
        near->lowest = std::min(near->lowest, p[1]);
    }
    for (const HeadCluster& c : clusters) {
        const auto n = static_cast<float>(c.count);
        // The head is placed at the horizontal mean and just under the lowest gathered point: a
        // lowest height of 5.7 gives 5.65.
        heads.push_back({c.x / n, c.lowest - 0.05f, c.z / n});
    }
}

// Runs once while loading, so the heads stand where the lamps are in the instance's pose at that
// moment and do not follow later animation.
void findLampHeads(Level& level) {
    const assets::QvtScene& scene = level.instance->model->scene;
    for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
        const assets::QvtNode& node = scene.nodes[i];
        if (node.mesh < 0 || static_cast<std::size_t>(node.mesh) >= scene.meshes.size() || !isLampName(node.name)) {
            continue;
        }
        // The mesh has a matrix of its own below the node, so it is converted and applied before
        // the node's world matrix.
        const Mat4 m = mat4Multiply(level.instance->nodeWorldMatrix(static_cast<std::int32_t>(i)),
                                    convertGameMatrix(node.instanceMatrix, false));
        addLampHeads(scene.meshes[static_cast<std::size_t>(node.mesh)], m, level.lampHeads);
    }
    // With no heads, minmax_element would return the end iterator, which must not be dereferenced
    // below.
    if (level.lampHeads.empty()) return;
    const auto [low, high] = std::minmax_element(level.lampHeads.begin(), level.lampHeads.end(),
                                                 [](const Float3& a, const Float3& b) { return a[1] < b[1]; });
    core::logDebug("{}: {} street-lamp heads, y {:.2f}..{:.2f}", level.name, level.lampHeads.size(), (*low)[1],
                   (*high)[1]);
}

}  // namespace

// Both slash kinds count, so a/b\c gives c, and a path that ends in a slash gives an empty string.
std::string baseName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::unique_ptr<Level> loadLevel(AssetCache& cache, std::string_view name, std::string& error) {
    const std::string base = baseName(name);
    std::optional<std::vector<std::uint8_t>> bytes;
    if (cache.vfs) {
        bytes = cache.vfs->read(name);
        // Only the base name is kept for the second try: tracks/Foo.bar is looked up as
        // levels/Foo.bar. Without a file system `bytes` stays empty and the level counts as not
        // found.
        if (!bytes) bytes = cache.vfs->read("levels/" + base);
    }
    if (!bytes) {
        error = base + ": not found";
        return nullptr;
    }
    std::string reason;
    std::optional<assets::LevelData> data = assets::readLevelEntities(*bytes, reason);
    if (!data) {
        error = reason;
        return nullptr;
    }
    auto level = std::make_unique<Level>();
    // The cut is at the first dot, so Desert.Night.bin becomes DESERT. Without a dot, find returns
    // npos and substr keeps the whole name.
    level->name = core::asciiUpper(base.substr(0, base.find('.')));
    // The data is moved into the level first, since the markers, the model and the entity loop
    // below read it from there.
    level->data = std::move(*data);
    level->markers = assets::readLevelMarkers(level->data, level->name);
    level->instance = std::make_unique<ModelInstance>(buildLevelModel(cache, "levels/" + level->name, level->data.scene));
    level->instance->looping = true;
    level->skyNode = level->markers.skyboxNode;
    // Hiding the sky node keeps it out of the main pass; draw shows it through drawSubtree in a
    // pass with its own frame parameters.
    if (level->skyNode >= 0) level->instance->setNodeHidden(level->skyNode, 1);
    for (const assets::LevelEntity& e : level->data.entities) {
        if (e.classId == kClassDetailEntity && e.nodeIndex >= 0) level->instance->markDetailSubtree(e.nodeIndex, 1);
    }
    // Clears any text left in the caller's string, so a non-empty `error` means failure.
    error.clear();
    // Needs the instance for the node matrices and the level's name for the log line.
    findLampHeads(*level);
    if (cache.vfs) level->lighting = loadLightingConfig(*cache.vfs, base);
    level->specular.color = level->lighting.specularColor;
    level->specular.power = level->lighting.specularPower;
    // An empty name gives texture 0, which SpecularSettings defines as none, without asking the
    // cache.
    level->specular.texture = level->lighting.specularTexture.empty() ? 0 : cache.texture(level->lighting.specularTexture);
    return level;
}

render::Color Level::clearColor() const {
    const Float3& c = data.scene.backgroundColor;
    return {c[0], c[1], c[2], 1};
}

// `animTime` itself is not wrapped, only the instance's time is. setAnimationPhase can therefore
// interpolate across the loop point without running backwards. A dt of 0.5 adds 15 frames.
double Level::advance(double dt) {
    prevAnimTime = animTime;
    animTime += dt * 30;
    return instance->setTime(animTime);
}

// Phase 0 is the previous step and 1 the latest: between frames 30 and 32, a phase of 0.25 poses
// the instance at 30.5. `animTime` is untouched, so the next advance is not affected.
double Level::setAnimationPhase(double phase) {
    return instance->setTime(prevAnimTime + phase * (animTime - prevAnimTime));
}

std::optional<Mat4> Level::spawnPointMatrix(std::uint32_t which) {
    if (which > 1) return std::nullopt;
    const assets::LevelMarker& marker = which == 0 ? markers.spawnPoint1 : markers.spawnPoint2;
    // The marker's node index is used only once the marker is known to have been found.
    if (!marker.found) return std::nullopt;
    return instance->nodeWorldMatrix(static_cast<std::int32_t>(marker.nodeIndex));
}

std::vector<Camera> Level::cameras() {
    std::vector<Camera> out;
    for (const assets::LevelEntity& e : data.entities) {
        if (!e.camera) continue;
        const assets::EntityCamera& c = *e.camera;
        // A camera tied to a node takes the node's present pose and so depends on the current
        // animation time; one without a node uses its stored matrix.
        const Mat4 m = e.nodeIndex >= 0 ? instance->nodeWorldMatrix(e.nodeIndex) : convertGameMatrix(c.matrix, false);
        Camera camera = Camera::fromMatrix(m);
        // A distance of zero or less is replaced by 1 to keep the division below defined.
        const double d = c.windowDistance > 0 ? c.windowDistance : 1;
        // Twice the angle whose tangent is half the window's extent over the distance: a window
        // from -1 to 1 at distance 1 gives 2 * atan(1), or 90 degrees.
        camera.fovY = static_cast<float>(2 * std::atan((c.windowMaxX - c.windowMinX) * 0.5 / d));
        camera.near = static_cast<float>(c.nearClip);
        camera.far = static_cast<float>(c.farClip);
        out.push_back(camera);
    }
    return out;
}

// Samples the matrix tracks directly instead of calling setTime, so the instance's current pose is
// not disturbed.
std::optional<Camera> Level::nodeMatrixAt(std::string_view nodeName, double time) {
    const std::int32_t n = instance->findNode(nodeName);
    if (n < 0) return std::nullopt;
    const auto& nodes = instance->model->scene.nodes;
    const auto count = static_cast<std::int32_t>(nodes.size());
    Mat4 m = assets::sampleMatrixTrack(nodes[static_cast<std::size_t>(n)], time);
    std::int32_t at = nodes[static_cast<std::size_t>(n)].parent;
    // Each parent is multiplied on the left, from the node up to the root. The step limit ends the
    // walk even if the parent links form a loop, and a parent index out of range ends it too.
    for (int step = 0; step < kMaxDepth && at >= 0 && at < count; ++step) {
        const assets::QvtNode& parent = nodes[static_cast<std::size_t>(at)];
        m = mat4Multiply(assets::sampleMatrixTrack(parent, time), m);
        at = parent.parent;
    }
    // The chain is combined in the game's own convention and converted once at the end, before the
    // instance's base matrix is applied.
    return Camera::fromMatrix(mat4Multiply(instance->baseMatrix, convertGameMatrix(m, false)));
}

void Level::fillBaseFrameParams(const Camera& camera, float aspect, render::FrameParams& out) {
    resetFrame(out);
    out.view = camera.view();
    out.proj = camera.projection(aspect);
    out.cameraPos = translationOf(camera.world);
    out.ambient = lighting.ambient;
    // Replaces the white sun from resetFrame, so a level without a directional light gets no
    // sunlight.
    out.sunColor = {0, 0, 0};
    out.shadows = false;
    bool sun = false;
    const auto& nodes = instance->model->scene.nodes;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!nodes[i].light) continue;
        const assets::QvtLight& light = *nodes[i].light;
        const Mat4 w = instance->nodeWorldMatrix(static_cast<std::int32_t>(i));
        const Float3 colour{light.diffuse[0] * light.intensity, light.diffuse[1] * light.intensity,
                            light.diffuse[2] * light.intensity};
        if (light.directionalEnabled) {
            // The light shines along its node's negative z axis. Normalising removes any scale in
            // the node's matrix.
            const Float3 along = normalised({-w[8], -w[9], -w[10]});
            // The first directional light in node order becomes the sun; later ones have to share
            // the point light list.
            if (!sun) {
                out.sunColor = colour;
                out.sunDir = along;
                sun = true;
            } else if (out.pointLights.size() < render::kMaxPointLights) {
                // A further directional light is imitated by a point light very far up its
                // direction: one shining along (0, -1, 0) is put at (0, 100000, 0), with a range
                // that easily spans the gap.
                out.pointLights.push_back({{-100000 * along[0], -100000 * along[1], -100000 * along[2]}, colour, 1e9f});
            }
        } else if (out.pointLights.size() < render::kMaxPointLights) {
            // The first positive value wins: an attenuation end of 0 with a safe range of 40 gives
            // 40, and with neither the range is 100. Once the list is full, remaining lights are
            // dropped.
            const double range = light.farAttenuationEnd > 0 ? light.farAttenuationEnd
                                 : light.safeRange > 0       ? light.safeRange
                                                             : 100.0;
            out.pointLights.push_back({translationOf(w), colour, static_cast<float>(range)});
        }
    }
    const assets::LevelFog& fog = data.fog;
    if (fog.present && fog.value1403 > fog.value1402) {
        out.fogColor = fog.color;
        // With values 100 and 200 and a fog scale of 1, fog starts at 100 and ends at 700, since
        // only the end is stretched by 3.5.
        out.fogStart = static_cast<float>(fog.value1402 * fogScale);
        out.fogEnd = static_cast<float>(fog.value1403 * 3.5 * fogScale);
    }
    // Saved before the time of day changes the sun's colour, because draw scales the specular
    // colour by the level's own sun.
    baseSun_ = out.sunColor;
}

void Level::fillFrameParams(const Camera& camera, float aspect, render::FrameParams& out) {
    // Must come first, as it resets the whole record; everything below adds to it or scales it.
    fillBaseFrameParams(camera, aspect, out);
    out.spotLights.assign(spotLights.begin(), spotLights.end());
    if (timeOfDay || sunShadows) {
        const auto& nodes = instance->model->scene.nodes;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (!nodes[i].light || !nodes[i].light->directionalEnabled) continue;
            const Float3 t = translationOf(instance->nodeWorldMatrix(static_cast<std::int32_t>(i)));
            const float length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
            // Here the direction runs from the light's position to the origin instead of along its
            // axis: a light at (0, 30, 40) gives (0, -0.6, -0.8). A light within 1 unit of the
            // origin keeps the axis direction. Only the first directional light, the one used as
            // the sun, is considered.
            if (length > 1) out.sunDir = {-t[0] / length, -t[1] / length, -t[2] / length};
            break;
        }
    }
    if (timeOfDay) {
        const float e = sunElevation(hour);
        const Daylight light = daylightAt(e);
        // The sun has its own daylight factor, while ambient, fog and point lights share the tint.
        // The owner's spot lights, already in the list, are not scaled.
        for (std::size_t c = 0; c < 3; ++c) {
            out.tint[c] = light.tint[c];
            out.sunColor[c] *= light.sun[c];
            out.ambient[c] *= light.tint[c];
            out.fogColor[c] *= light.tint[c];
            for (render::PointLight& p : out.pointLights) p.color[c] *= light.tint[c];
        }
        out.sunDir = sunDirectionAt(out.sunDir, hour, e);
        const float lamps = lampFactor(e);
        // Lamp lights are appended after the owner's spot lights, so the assignment above must
        // come before this.
        if (lamps > 0) appendLampLights(lampHeads, out.cameraPos, lamps, out.spotLights, lampOrder_);
    }
    if (sunShadows) {
        out.shadows = true;
        out.shadowExtent = 32;
        const Float3 ahead = normalised({camera.world[8], camera.world[9], camera.world[10]});
        // The shadow area is centred 19.2 units along the camera's negative z axis: an unturned
        // camera at (0, 5, 0) gives (0, 5, -19.2).
        for (std::size_t c = 0; c < 3; ++c) out.shadowCenter[c] = out.cameraPos[c] - 19.2f * ahead[c];
        const Float3& s = out.sunColor;
        // The fourth tint component follows the sun's brightness: white gives 0.6, half-bright
        // grey 0.3. It reads the sun colour after the daylight scaling, so this block has to stay
        // below the time-of-day one.
        out.tint[3] = 0.6f * std::clamp(0.3f * s[0] + 0.59f * s[1] + 0.11f * s[2], 0.0f, 1.0f);
    }
}

render::FrameParams Level::baseFrameParams(const Camera& camera, float aspect) {
    render::FrameParams p;
    fillBaseFrameParams(camera, aspect, p);
    return p;
}

render::FrameParams Level::frameParams(const Camera& camera, float aspect) {
    render::FrameParams p;
    fillFrameParams(camera, aspect, p);
    return p;
}

float Level::lampIntensity() const { return timeOfDay ? lampIntensityAt(hour) : 0.0f; }

// The view and camera position keep their defaults here, and draw sets them for each pass. The
// context points at this level's `specular`, so it must not outlive the level.
DrawContext Level::mainContext(render::IRenderer& renderer) const {
    DrawContext context;
    context.renderer = &renderer;
    context.specular = &specular;
    context.lod = 0;
    context.minMip = minMip;
    context.anisotropic = true;
    return context;
}

void Level::fillSkyParams(const Camera& camera, float aspect) {
    Camera sky = camera;
    // The sky's view is widened by scaling the tangent of the half angle: 90 degrees becomes about
    // 101.5.
    sky.fovY = 2 * std::atan(std::tan(0.5f * camera.fovY) * 1.223801f);
    sky.near = 0.05f;
    sky.far = 10000;
    resetFrame(sky_);
    sky_.view = sky.view();
    sky_.proj = sky.projection(aspect);
    sky_.cameraPos = translationOf(sky.world);
    // Reads `frame_`, which must already hold this frame's parameters, so that the sky takes on
    // the same daylight tint.
    sky_.tint = {frame_.tint[0], frame_.tint[1], frame_.tint[2], 0};
    sky_.sunColor = {0, 0, 0};
    sky_.shadows = false;
}

void Level::prepareDraws(render::IRenderer& renderer, const FormsCallback& forms) {
    const Camera camera;
    const float aspect = 4.0f / 3.0f;
    DrawContext context = mainContext(renderer);
    fillFrameParams(camera, aspect, frame_);
    std::vector<render::DrawItem> items;
    if (skyNode >= 0) {
        fillSkyParams(camera, aspect);
        instance->forms(context, items, skyNode);
        renderer.prepareDraws(sky_, items);
        // The list is reused for the main pass, so the sky's items must not stay in it.
        items.clear();
    }
    instance->forms(context, items, -1, skyNode);
    if (forms) forms(context, items);
    renderer.prepareDraws(frame_, items);
}

void Level::draw(render::IRenderer& renderer, const Camera& camera, const render::Rect& viewport,
                 const std::function<void(const DrawContext&)>& callback) {
    // An empty viewport height gives an aspect of 1 instead of a division by zero.
    const float aspect = viewport.h > 0 ? static_cast<float>(viewport.w) / static_cast<float>(viewport.h) : 1.0f;
    DrawContext context = mainContext(renderer);
    fillFrameParams(camera, aspect, frame_);
    if (skyNode >= 0) {
        fillSkyParams(camera, aspect);
        renderer.setViewport(viewport);
        renderer.setFrameParams(sky_);
        context.view = sky_.view;
        context.cameraPos = sky_.cameraPos;
        instance->drawSubtree(context, skyNode);
    }
    renderer.setViewport(viewport);
    renderer.setFrameParams(frame_);
    context.view = frame_.view;
    context.cameraPos = frame_.cameraPos;
    // Dividing by the base sun keeps the factor independent of the time of day: a channel of 2
    // gives 0.5. The floor of 0.001 limits it to 1000 when the level has no sun.
    for (std::size_t c = 0; c < 3; ++c) context.specularScale[c] = 1 / std::max(baseSun_[c], 0.001f);
    instance->draw(context);
    // Runs last, while the main pass's viewport and frame parameters are still set.
    if (callback) callback(context);
}

}  // namespace tvx::scene
