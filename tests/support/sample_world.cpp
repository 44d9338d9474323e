/*
 * Builds the sample game in memory and sets up a drag strip scene on top of it. StripScene loads
 * the level, two cars and the smoke through one asset cache, and drawParts hands the cars and
 * smoke to the level's own draw. load() must return true before the other methods are called,
 * since they use the loaded objects without a null check.
 */
#include "sample_world.h"

#include "levels.h"
#include "models.h"
#include "render/renderer.h"
#include "sample_game.h"

namespace tvx::test {

SampleWorld::SampleWorld() {
    sampledata::SampleGame game;
    sampledata::addConfigTables(game);
    sampledata::addCatalogueCars(game);
    sampledata::addGameFolder(game);
    sampledata::addModels(game);
    sampledata::addLevels(game);
    // Paths that end in "/" stand for folders and have no data to add.
    const auto wanted = [](const sampledata::GameFile& f) {
        return !f.path.starts_with("mods/") && !f.path.ends_with("/");
    };
    // Folder files go in first, so an archive entry of the same path is added after them.
    for (const sampledata::Place place : {sampledata::Place::Folder, sampledata::Place::Archive}) {
        for (const sampledata::GameFile& f : game.files) {
            if (f.place == place && wanted(f)) archive->add(f.path, f.data);
        }
    }
}

StripScene::StripScene(render::IRenderer& renderer, const core::Vfs& vfs) : cache(&renderer, &vfs) {
    // The lambda holds this and looks the parts up at draw time, so it can be set before load()
    // has filled them.
    drawParts = [this](const scene::DrawContext& context) {
        carA->draw(context);
        carB->draw(context);
        smoke->draw(context, 1.0);
    };
}

// Lets go of the parts before the level, and of all of them while the cache they were loaded
// through still exists.
StripScene::~StripScene() {
    smoke.reset();
    carB.reset();
    carA.reset();
    level.reset();
}

bool StripScene::load(std::string& error) {
    level = scene::loadLevel(cache, "TRACK_DRAG_01.LVL", error);
    if (!level) return false;
    carA = scene::loadCarModel(cache, "CARA_01", error);
    carB = scene::loadCarModel(cache, "cars\\carb_02.qvt", error);
    if (!carA || !carB) return false;
    for (scene::CarModel* car : {carA.get(), carB.get()}) {
        car->setPart(scene::CarPartKind::DiskBrakes, "on");
        car->setPart(scene::CarPartKind::LicensePlate, "TVX 18");
    }
    carA->setPart(scene::CarPartKind::TailpipeFlames, "on");
    carA->setFlames(true);
    carA->applyPaint({0.78f, 0.08f, 0.06f, 2, 0});
    // The result is checked here because a missing rim set would leave car B looking like stock;
    // setPart gives no error text, so one is set.
    if (!carB->setPart(scene::CarPartKind::Rims, "RIM_05")) {
        error = "no second rim set";
        return false;
    }
    carB->applyPaint({0.1f, 0.3f, 0.8f, 0, -1});
    const auto startA = level->spawnPointMatrix(0), startB = level->spawnPointMatrix(1);
    if (!startA || !startB) {
        error = "the strip has no start markers";
        return false;
    }
    carA->body->baseMatrix = *startA;
    carB->body->baseMatrix = *startB;
    smoke = scene::loadPackage(cache, "FX_PEELOUTSMOKE_01_PKG.PKG", error);
    return smoke != nullptr;
}

void StripScene::startSmoke() {
    scene::Mat4 at;
    const scene::Float3 origin = smokeOrigin();
    // Elements 12 to 14 hold the translation of the matrix.
    at[12] = origin[0], at[13] = origin[1], at[14] = origin[2];
    smoke->setEmitter(at, scene::kIdentityBasis);
}

void StripScene::setHour(double hour) {
    level->timeOfDay = true;
    level->hour = hour;
    level->sunShadows = true;
}

void StripScene::run(int frames) {
    for (int i = 0; i < frames; ++i) {
        // The two clocks differ: 30 frames move the smoke by 30 and the flames by 1.
        smoke->update(1.0);
        carA->advanceFlames(1.0 / 30);
        carB->advanceFlames(1.0 / 30);
    }
}

scene::Float3 StripScene::smokeOrigin() const {
    const scene::Mat4 tyre = carA->body->nodeWorldMatrix(carA->tireNodes[3]);
    // Height 0 puts the smoke on the ground whatever the height of the tyre's centre.
    return {tyre[12] + 0.08f, 0, tyre[14] + 0.1f};
}

bool StripScene::drawFrame(render::IRenderer& renderer, const scene::Camera& camera, const render::Rect& viewport) {
    if (!renderer.beginFrame(level->clearColor())) return false;
    level->draw(renderer, camera, viewport, drawParts);
    renderer.endFrame();
    return true;
}

}  // namespace tvx::test
