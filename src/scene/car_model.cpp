/*
 * Builds a car out of one body model and separate part models hung on the body's named nodes, then
 * changes its parts, paint, wheel angles and lights. loadCarModel loads the body first, because
 * node lookups, attachments and paint act on it. Parts are put in, swapped and removed through
 * replace, which keeps the owning slots and the body's attachments in step. The two wheel angles
 * are stored and turned into attachment matrices by updateWheels, which must run again whenever a
 * rim or disk is fitted.
 */
#include "scene/car_model.h"

#include <algorithm>
#include <cmath>

#include "core/ascii.h"
#include "core/log.h"
#include "core/vfs.h"
#include "scene/asset_cache.h"
#include "scene/model.h"

namespace tvx::scene {

namespace {

constexpr const char* kStockRims = "STOCK_B";

// Clamped to 0..1 (NaN gives 0) and rounded to a whole 1/255.
float paintChannel(float v) {
    // The negated test also catches NaN, which `v < 0` would let through. An input of 0.5 becomes
    // 127.5, rounds to 128 and returns 128/255, about 0.502.
    if (!(v > 0)) v = 0;
    if (v > 1) v = 1;
    return std::round(v * 255.0f) / 255.0f;
}

}  // namespace

CarModel::CarModel(AssetCache* c) : cache(c) {}

CarModel::~CarModel() = default;

// A failure is logged under `name`, so loadCarModel sets the name before its first call.
std::unique_ptr<ModelInstance> CarModel::loadPartInstance(std::string_view path, bool logFailure) {
    std::string reason;
    std::shared_ptr<Model> model = loadModel(*cache, path, &reason);
    if (!model) {
        if (logFailure) core::logWarn("car {}: {}", name, reason);
        return nullptr;
    }
    auto instance = std::make_unique<ModelInstance>(std::move(model));
    instance->setTime(1.0);
    return instance;
}

// The body must be loaded already. With a null `with` the node is not used, so callers that only
// remove a part pass -1.
void CarModel::replace(std::unique_ptr<ModelInstance>& part, std::unique_ptr<ModelInstance> with, std::int32_t node) {
    if (part) {
        // attach was given the raw pointer, so the body has to let go of it before the instance is
        // destroyed.
        body->detach(part.get());
        part.reset();
    }
    part = std::move(with);
    if (part) body->attach(node, part.get(), Mat4{});
}

// All needed rims are loaded before the first one is swapped, so a failed load leaves the old set
// and `rims` as they were. An empty name selects the stock set.
bool CarModel::setRims(std::string_view set) {
    const std::string rimSet = set.empty() ? std::string(kStockRims) : std::string(set);
    std::array<std::unique_ptr<ModelInstance>, 4> loaded;
    for (std::size_t w = 0; w < 4; ++w) {
        if (tireNodes[w] < 0) continue;
        // Odd wheels take the right-hand model: for STOCK_B, wheel 1 loads STOCK_B_R.qvt and wheel
        // 2 loads STOCK_B_L.qvt.
        loaded[w] = loadPartInstance(rimSet + (w % 2 ? "_R.qvt" : "_L.qvt"), true);
        if (!loaded[w]) return false;
    }
    for (std::size_t w = 0; w < 4; ++w) replace(rimInstances[w], std::move(loaded[w]), tireNodes[w]);
    rims = rimSet;
    // replace attaches with the identity offset, so the current roll and steering have to be
    // applied again.
    updateWheels();
    return true;
}

// Except for rims, `partName` only says whether the part is wanted: an empty name removes it, and
// any other name fits the same fixed model.
bool CarModel::setPart(CarPartKind kind, std::string_view partName) {
    switch (kind) {
    case CarPartKind::LicensePlate: {
        // The old plate goes first, so a missing node or a failed load leaves the car without one.
        replace(licensePlate, nullptr, -1);
        const std::int32_t node = body->findNode("LICENSEPLATE_01");
        if (partName.empty()) return true;
        if (node < 0) return false;
        replace(licensePlate, loadPartInstance("Car_LicensePlate_01.QVT", true), node);
        return licensePlate != nullptr;
    }
    case CarPartKind::Rims: return setRims(partName);
    case CarPartKind::DiskBrakes:
        for (std::size_t w = 0; w < 4; ++w) {
            // A wheel without a tire node, or a disk that fails to load, ends up with an empty
            // slot, and the call still returns true.
            const bool fit = !partName.empty() && tireNodes[w] >= 0;
            replace(diskInstances[w], fit ? loadPartInstance("Car_DiskBrake_01.QVT", true) : nullptr, tireNodes[w]);
        }
        updateWheels();
        return true;
    case CarPartKind::TailpipeFlames:
        for (std::size_t k = 0; k < 2; ++k) {
            replace(flames[k], nullptr, -1);
            const std::int32_t node = body->findNode(k == 0 ? "BOOST_NODE_01" : "BOOST_NODE_02");
            if (node < 0 || partName.empty()) continue;
            std::unique_ptr<ModelInstance> flame = loadPartInstance("FX_TAILPIPEFLAME_01.QVT", true);
            if (!flame) continue;
            flame->looping = true;
            // loadPartInstance leaves an instance at time 1, so the looping flame is set back to
            // its start. Its visibility follows `flamesOn`, so a flame fitted while flames are on
            // shows at once.
            flame->setTime(0);
            flame->hidden = !flamesOn;
            replace(flames[k], std::move(flame), node);
        }
        return true;
    }
    return false;
}

// Rims on the front wheels roll and steer, those at the back only roll. Disks do not roll: the
// front ones follow the steering and the back ones keep the identity offset.
void CarModel::updateWheels() {
    const float cs = std::cos(steerAngle), ss = std::sin(steerAngle);
    const float cw = std::cos(wheelRotation), sw = std::sin(wheelRotation);
    Mat4 steer, roll;
    // The steering matrix turns about the y axis and the roll matrix about the x axis, the latter
    // by minus `wheelRotation`.
    steer[0] = cs, steer[2] = -ss, steer[8] = ss, steer[10] = cs;
    roll[5] = cw, roll[6] = -sw, roll[9] = sw, roll[10] = cw;
    // The right-hand matrix acts first, so the wheel rolls about its own axle and is then steered.
    // Swapping the two would tilt the roll axis out of the steered wheel.
    const Mat4 frontRim = mat4Multiply(steer, roll);
    for (std::size_t w = 0; w < 4; ++w) {
        const bool front = w < 2;
        if (rimInstances[w]) body->setAttachmentMatrix(rimInstances[w].get(), front ? frontRim : roll);
        if (diskInstances[w]) body->setAttachmentMatrix(diskInstances[w].get(), front ? steer : Mat4{});
    }
}

void CarModel::setWheelRotation(float radians) {
    wheelRotation = radians;
    updateWheels();
}

void CarModel::setSteerAngle(float radians) {
    steerAngle = radians;
    updateWheels();
}

void CarModel::applyPaint(const CarPaint& newPaint) {
    paint = newPaint;
    // The clamped level is also the index into kGlossTable, which has four entries.
    paint.gloss = std::clamp(newPaint.gloss, 0, 3);
    body->tint = {paintChannel(paint.r), paintChannel(paint.g), paintChannel(paint.b)};
    // Clearing the override first lets a plain paint drop the texture of an earlier decal or candy
    // coat.
    body->textureOverride = 0;
    body->gloss = kGlossTable[static_cast<std::size_t>(paint.gloss)];
    if (paint.gloss == 0) {
        std::string stem = name;
        // A name ending in 1 loses its last three characters, so Truck_01 gives the stem Truck.
        // The length test keeps the subtraction from going below zero.
        if (stem.size() > 2 && stem.back() == '1') stem.resize(stem.size() - 3);
        body->textureOverride = cache->texture("images/CandyCoat_" + stem + "_Body.tga");
    } else if (paint.decal >= 0 && static_cast<std::size_t>(paint.decal) < decals.size()) {
        body->textureOverride = cache->texture(decals[static_cast<std::size_t>(paint.decal)]);
    }
}

void CarModel::setBrakeLights(bool on) {
    for (const auto& light : brakeLights) {
        if (light) light->hidden = !on;
    }
}

// The state is stored as well as applied, because setPart reads it for flames fitted later.
void CarModel::setFlames(bool on) {
    flamesOn = on;
    for (const auto& flame : flames) {
        if (flame) flame->hidden = !on;
    }
}

void CarModel::setShadowVisible(bool visible) {
    if (shadow) shadow->hidden = !visible;
}

// Flames that are off keep their time. A step of 0.1 seconds moves visible ones on by 3 frames.
void CarModel::advanceFlames(double seconds) {
    const double frames = seconds * 30;
    if (flames[0] && !flamesOn) return;
    if (flames[0]) flames[0]->setTime(flames[0]->time + frames);
    if (flames[1] && flamesOn) flames[1]->setTime(flames[1]->time + frames);
}

void CarModel::draw(const DrawContext& context) { body->draw(context); }

void CarModel::forms(const DrawContext& context, std::vector<render::DrawItem>& out) {
    for (const ModelInstance* part : instances()) part->forms(context, out);
}

std::vector<ModelInstance*> CarModel::instances() {
    // The body is added without a null check, unlike the parts, so it must be loaded by then.
    std::vector<ModelInstance*> out{body.get()};
    for (ModelInstance* part : {shadow.get(), licensePlate.get(), brakeLights[0].get(), brakeLights[1].get(),
                                flames[0].get(), flames[1].get()}) {
        if (part) out.push_back(part);
    }
    for (std::size_t w = 0; w < 4; ++w) {
        if (rimInstances[w]) out.push_back(rimInstances[w].get());
        if (diskInstances[w]) out.push_back(diskInstances[w].get());
    }
    return out;
}

// `error` is written only when the body fails; a missing shadow, light or rim set still yields a
// car.
std::unique_ptr<CarModel> loadCarModel(AssetCache& cache, std::string_view path, std::string& error) {
    auto car = std::make_unique<CarModel>(&cache);
    std::string_view base = path;
    if (const std::size_t slash = base.find_last_of("/\\"); slash != std::string_view::npos) base.remove_prefix(slash + 1);
    // At least one character must remain, so cars/Truck_01.qvt becomes Truck_01 while a bare
    // ".qvt" stays whole.
    if (base.size() > 4 && core::asciiUpper(base.substr(base.size() - 4)) == ".QVT") base.remove_suffix(4);
    car->name = std::string(base);
    car->upperName = core::asciiUpper(base);
    car->body = car->loadPartInstance(car->upperName + ".QVT", true);
    if (!car->body) {
        error = "cannot load car model " + car->upperName + ".QVT";
        return nullptr;
    }
    // The nodes must be known before the rims are fitted, since setRims skips a wheel whose index
    // is negative.
    for (std::size_t w = 0; w < 4; ++w) car->tireNodes[w] = car->body->findNode(kTireNodes[w]);
    car->replace(car->shadow, car->loadPartInstance("Car_Shadow.QVT", true), 0);
    for (std::size_t k = 0; k < 2; ++k) {
        const std::int32_t node = car->body->findNode(k == 0 ? "BRAKELIGHT_01" : "BRAKELIGHT_02");
        if (node < 0) continue;
        std::unique_ptr<ModelInstance> light = car->loadPartInstance("Car_BrakeLight_01.qvt", true);
        if (light) light->hidden = true;
        car->replace(car->brakeLights[k], std::move(light), node);
    }
    if (cache.vfs) {
        for (const core::ArchiveEntry& entry : cache.vfs->list("paintshop/" + car->upperName, false)) {
            if (entry.path.size() > 4 && entry.path.ends_with(".tga")) car->decals.push_back(entry.path);
        }
        // CarPaint::decal is an index into this list, so sorting makes the numbering independent
        // of the order in which the archive lists its entries.
        std::sort(car->decals.begin(), car->decals.end());
    }
    car->setPart(CarPartKind::Rims, kStockRims);
    car->applyPaint({1, 1, 1, 1, -1});
    return car;
}

}  // namespace tvx::scene
