/*
 * Assembles a scene from the options, with an optional level, a car or a single model, and a
 * particle effect, then picks its camera and draws it. setup runs build, which loads the content,
 * steps it to the requested time and frames it, and then lets the renderer prepare its draws.
 * After that, advance moves the clock and draw renders the current state. With a level, the level
 * scene does the drawing and receives drawParts as a hook; without one, the view sets the frame
 * parameters itself and calls drawParts directly.
 */
#include "scene/scene_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string_view>

#include "render/renderer.h"
#include "scene/asset_cache.h"
#include "scene/model.h"

namespace tvx::scene {

namespace {

constexpr float kDegrees = 0.017453292f;  // radians per degree
constexpr double kFrame = 1.0 / 30.0;

Float3 translationOf(const Mat4& m) { return {m[12], m[13], m[14]}; }

// The number after "replay": blanks, a sign and decimal digits; 0 without
// digits, none when it does not fit in 32 bits.
std::optional<std::int64_t> replayIndex(std::string_view text) {
    // Text after the digits is ignored, so "12abc" gives 12. "-3" gives -3, which camera() turns
    // down.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Testing after each digit keeps the value below 2^32, so the next multiplication by 10
        // cannot overflow 64 bits.
        if (value > 0xFFFFFFFFll) return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace

std::unique_ptr<SceneView> SceneView::setup(AssetCache& cache, const SceneViewOptions& options, std::string& error) {
    std::unique_ptr<SceneView> view(new SceneView());
    view->options = options;
    // The hook holds a raw pointer to the view. It stays valid when the unique_ptr is moved,
    // because the object itself does not move.
    view->drawPartsHook_ = [v = view.get()](const DrawContext& context) { v->drawParts(context); };
    if (!view->build(cache, error)) return nullptr;
    // Must follow build, since the preparation needs the loaded parts and the framed camera.
    if (cache.renderer != nullptr) view->prepareDraws(*cache.renderer);
    error.clear();
    return view;
}

SceneView::~SceneView() {
    // Released in the reverse of the order in which build creates them, the level last.
    effect.reset();
    modelInstance.reset();
    carModel.reset();
    levelScene.reset();
}

bool SceneView::build(AssetCache& cache, std::string& error) {
    if (options.level.empty()) {
        specular = {cache.texture("images/CANDYCOAT_01.TGA"), {0.8f, 0.8f, 0.8f}, 500};
    } else {
        levelScene = loadLevel(cache, options.level, error);
        if (!levelScene) return false;
        levelScene->minMip = options.lowTextureDetail ? 1.0f : 0.0f;
    }

    std::string carPath = options.car;
    // A car path takes precedence; the model option is then not loaded.
    if (carPath.empty() && !options.model.empty()) {
        std::shared_ptr<Model> model = loadModel(cache, options.model, &error);
        if (!model) return false;
        // A model with this node is treated as a car and loaded again through buildCar. The
        // instance made here serves only the name lookup.
        if (ModelInstance(model).findNode("TIRE_FRONT_LEFT") >= 0) {
            carPath = options.model;
        } else {
            modelInstance = std::make_unique<ModelInstance>(std::move(model));
        }
    }
    if (!carPath.empty() && !buildCar(cache, carPath, error)) return false;
    if (modelInstance) modelInstance->looping = true;

    if (!options.pkg.empty()) {
        effect = loadPackage(cache, options.pkg, error);
        if (!effect) return false;
        // The matrix is set directly, not through setEmitter, so no particle is spawned here. It
        // is copied once and needs the car to be placed already.
        effect->matrix = carModel ? carModel->body->baseMatrix : Mat4{};
    }
    // Warm-up comes first so that the bounds are taken at the requested time.
    warmUp();
    frame();
    return true;
}

bool SceneView::buildCar(AssetCache& cache, const std::string& path, std::string& error) {
    carModel = loadCarModel(cache, path, error);
    if (!carModel) return false;
    carModel->applyPaint(options.paint);
    // Rims that cannot be found fail the build, while the results of the disk and flame parts
    // below are ignored.
    if (!options.rims.empty() && !carModel->setPart(CarPartKind::Rims, options.rims)) {
        error = "rims " + options.rims + " not found";
        return false;
    }
    carModel->setPart(CarPartKind::DiskBrakes, options.disks ? "1" : "");
    carModel->setPart(CarPartKind::TailpipeFlames, options.flames ? "1" : "");
    carModel->setFlames(options.flames);
    carModel->setBrakeLights(options.brake);
    placeCar();
    return true;
}

void SceneView::placeCar() {
    ModelInstance& body = *carModel->body;
    if (options.useModelMatrix) {
        // nodeWorldMatrix includes baseMatrix, so it is reset to identity to get the node's own
        // matrix.
        body.baseMatrix = Mat4{};
        const auto& nodes = body.model->scene.nodes;
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            if (nodes[n].mesh < 0) continue;
            const Mat4 node = body.nodeWorldMatrix(static_cast<std::int32_t>(n));
            // Solves base x node = modelMatrix, so the first node with a mesh lands exactly on the
            // requested matrix. Without such a node the matrix becomes the base itself.
            body.baseMatrix = mat4Multiply(options.modelMatrix, mat4Inverse(node));
            return;
        }
        body.baseMatrix = options.modelMatrix;
        return;
    }
    if (levelScene) {
        // Without a spawn point the car keeps the placement it was loaded with.
        if (const auto start = levelScene->spawnPointMatrix(0)) body.baseMatrix = *start;
    }
}

void SceneView::warmUp() {
    // A time of 1.5 gives 45 steps; zero or a negative time gives none. Stepping, not jumping, is
    // needed because particles depend on every earlier step.
    const auto steps = static_cast<std::int64_t>(std::round(static_cast<double>(options.time) * 30.0));
    for (std::int64_t i = 0; i < steps; ++i) {
        time += kFrame;
        if (levelScene) levelScene->advance(kFrame);
        if (carModel) carModel->advanceFlames(kFrame);
        // The model and the effect count frames, so they step by 1 where the level and the flames
        // take seconds.
        if (modelInstance) modelInstance->setTime(modelInstance->time + 1);
        if (effect) effect->update(1);
    }
}

void SceneView::frame() {
    // The box starts inverted. If nothing grows it, the test below fails and the target and radius
    // keep their values. The effect's particles are not measured.
    Float3 min{1e30f, 1e30f, 1e30f}, max{-1e30f, -1e30f, -1e30f};
    if (carModel) carModel->body->bounds(min, max);
    if (modelInstance) modelInstance->bounds(min, max);
    if (min[0] <= max[0]) {
        float squares = 0;
        for (std::size_t a = 0; a < 3; ++a) {
            orbitTarget[a] = (min[a] + max[a]) * 0.5f;
            squares += (max[a] - min[a]) * (max[a] - min[a]);
        }
        // Half the box diagonal: a box of 2 x 2 x 1 has diagonal 3 and radius 1.5, which gives a
        // default distance of 1.65.
        radius = std::sqrt(squares) * 0.5f;
    }
    orbitYaw = options.yaw * kDegrees;
    orbitPitch = options.pitch * kDegrees;
    orbitDistance = options.dist > 0 ? options.dist : radius * 1.1f;
}

Camera SceneView::orbitCamera() const {
    // The qualified name selects the free function; unqualified, the member would hide it.
    Camera c = scene::orbitCamera(orbitTarget, orbitYaw, orbitPitch, orbitDistance);
    c.fovY = options.fovDegrees > 0 ? options.fovDegrees * kDegrees : 0.7853982f;
    c.near = std::max(orbitDistance * 0.01f, 0.01f);
    // Without a level the range follows the object: radius 1.5 at distance 1.65 gives near 0.0165
    // and far 39.
    c.far = levelScene ? 1000.0f : radius * 4 + orbitDistance * 20;
    return c;
}

// Behind the placement's forward axis and a little above it.
Camera SceneView::chaseCamera(const Mat4& base) const {
    Float3 n{base[8], base[9], base[10]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Normalizing keeps the 2.2 distance independent of scale in the placement; a zero axis is
    // left alone to avoid dividing by zero.
    if (length > 0) {
        for (float& v : n) v /= length;
    }
    const Float3 p = translationOf(base);
    const Float3 eye{p[0] + 2.2f * n[0], p[1] + 2.2f * n[1] + 0.7f, p[2] + 2.2f * n[2]};
    const Float3 target{p[0] - n[0], p[1] - n[1] + 0.3f, p[2] - n[2]};
    return Camera::lookAt(eye, target, {0, 1, 0});
}

Camera SceneView::camera() {
    const std::string& mode = options.camera;
    // The orbit mode beats a given matrix, which lets orbitBy take over from a fixed camera.
    if (options.useCameraMatrix && mode != "orbit") {
        Camera c = Camera::fromMatrix(options.cameraMatrix);
        if (options.fovDegrees > 0) c.fovY = options.fovDegrees * kDegrees;
        c.near = 0.05f;
        c.far = 10000;
        return c;
    }
    // The modes below need a level, so without one they all fall back to the orbit.
    if (!levelScene) return orbitCamera();
    const double frames = time * 30;
    if (mode == "start" || mode == "end") {
        if (auto c = levelScene->nodeMatrixAt(mode == "start" ? "STARTCAM" : "ENDCAM", frames)) return *c;
        return orbitCamera();
    }
    // A bare "replay" passes too and means index 0. An index that is negative, too large or beyond
    // the list ends in the orbit camera.
    if (mode.size() > 5 && mode.starts_with("replay")) {
        const auto index = replayIndex(std::string_view(mode).substr(6));
        if (!index || *index < 0) return orbitCamera();
        std::vector<Camera> cameras = levelScene->cameras();
        if (static_cast<std::uint64_t>(*index) < cameras.size()) return cameras[static_cast<std::size_t>(*index)];
        return orbitCamera();
    }
    if (mode == "chase" && carModel) return chaseCamera(carModel->body->baseMatrix);
    // An empty mode chases the spawn point only when the level is shown alone; with a car or model
    // it orbits.
    if (mode == "chase" || (mode.empty() && !carModel && !modelInstance)) {
        if (const auto start = levelScene->spawnPointMatrix(0)) return chaseCamera(*start);
        // The same view chaseCamera gives for an identity placement.
        return Camera::lookAt({0, 0.7f, 2.2f}, {0, 0.3f, -1}, {0, 1, 0});
    }
    return orbitCamera();
}

void SceneView::drawParts(const DrawContext& context) {
    // The context is const and comes from the level or from draw, so the detail option is set on a
    // copy.
    DrawContext c = context;
    c.lod = options.lod;
    if (carModel) carModel->draw(c);
    if (modelInstance) modelInstance->draw(c);
    // Fraction 1 shows the particles at their current state, without blending.
    if (effect) effect->draw(c, 1.0);
}

void SceneView::prepareDraws(render::IRenderer& renderer) {
    const auto parts = [this](const DrawContext& context, std::vector<render::DrawItem>& out) {
        if (carModel) carModel->forms(context, out);
        if (modelInstance) modelInstance->forms(context, out);
        if (effect) effect->forms(context, out);
    };
    if (levelScene) {
        // The level receives the collector, so the parts are prepared along with its own draws.
        levelScene->prepareDraws(renderer, parts);
        return;
    }
    DrawContext context;
    context.renderer = &renderer;
    context.specular = &specular;
    context.minMip = options.lowTextureDetail ? 1.0f : 0.0f;
    std::vector<render::DrawItem> items;
    parts(context, items);
    // No target rectangle is known yet, hence the aspect of 1.
    renderer.prepareDraws(objectParams(camera(), 1), items);
}

render::FrameParams SceneView::objectParams(const Camera& c, float aspect) {
    render::FrameParams params;
    params.view = c.view();
    params.proj = c.projection(aspect);
    params.cameraPos = translationOf(c.world);
    // Full ambient, a black sun and no shadows: objects without a level get no directional light.
    params.ambient = {1, 1, 1};
    params.sunColor = {0, 0, 0};
    params.shadows = false;
    return params;
}

void SceneView::draw(render::IRenderer& renderer, const render::Rect& rect) {
    const Camera c = camera();
    if (levelScene) {
        levelScene->draw(renderer, c, rect, drawPartsHook_);
        return;
    }
    const render::FrameParams params =
        objectParams(c, static_cast<float>(rect.w) / static_cast<float>(rect.h > 0 ? rect.h : 1));
    renderer.setViewport(rect);
    renderer.setFrameParams(params);

    DrawContext context;
    context.renderer = &renderer;
    context.view = params.view;
    context.cameraPos = params.cameraPos;
    context.specular = &specular;
    context.minMip = options.lowTextureDetail ? 1.0f : 0.0f;
    drawParts(context);
}

bool SceneView::renderFrame(render::IRenderer& renderer, std::int32_t width, std::int32_t height) {
    // When the frame cannot begin, nothing is drawn and endFrame is not called.
    if (!renderer.beginFrame(clearColor())) return false;
    draw(renderer, {0, 0, width, height});
    renderer.endFrame();
    return true;
}

render::Color SceneView::clearColor() const {
    if (levelScene) return levelScene->clearColor();
    return {options.clearColor[0], options.clearColor[1], options.clearColor[2], 1};
}

void SceneView::orbitBy(float yawStep, float pitchStep) {
    // Switching the mode makes camera() use the angles changed here, whatever was selected before.
    options.camera = "orbit";
    orbitYaw += yawStep;
    // The limit of 1.5 radians, about 86 degrees, stops short of looking straight along the up
    // axis.
    orbitPitch = std::clamp(orbitPitch + pitchStep, -1.5f, 1.5f);
}

// Factors below 1 move closer; the floor keeps the distance positive, so later multiplications can
// still enlarge it.
void SceneView::zoom(float factor) { orbitDistance = std::max(orbitDistance * factor, 0.05f); }

void SceneView::advance(double seconds) {
    time += seconds;
    if (levelScene) levelScene->advance(seconds);
    if (carModel) carModel->advanceFlames(seconds);
    // Seconds become frames here: a step of 0.1 moves the model and the effect by 3.
    if (modelInstance) modelInstance->setTime(modelInstance->time + seconds * 30);
    if (effect) effect->update(seconds * 30);
}

}  // namespace tvx::scene
