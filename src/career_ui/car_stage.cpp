/*
 * Shows a career car as a 3D model inside a rectangle of the 2D menu canvas, and holds the paint
 * shop's decal list and colour conversions. loadCar turns the career's car into race form, loads
 * the model through an asset cache of the stage's own and applies paint and wheels; draw then
 * renders it with fixed, even lighting. release drops the model, cache and renderer pointer
 * together, and it also runs from a hook on the menu sprites. Until loadCar succeeds, draw and
 * drawBackdrop do nothing.
 */
#include "career_ui/car_stage.h"

#include <algorithm>
#include <cmath>

#include "core/archive.h"
#include "core/ascii.h"
#include "core/log.h"
#include "core/vfs.h"
#include "game/career.h"
#include "race/race_builders.h"
#include "render/renderer.h"
#include "render/viewport.h"
#include "scene/asset_cache.h"
#include "scene/camera.h"
#include "scene/car_model.h"
#include "ui/menu_system.h"
#include "ui/retail_options.h"

namespace tvx::career_ui {

namespace {

constexpr const char* kCoatTexture = "images/CANDYCOAT_01.TGA";
constexpr const char* kFallbackWheels = "STOCK_B";
constexpr std::int32_t kTextureDetailOption = 8;

// The last listed decal whose file name is the car's, ignoring case; -1.
std::int32_t decalIndexOf(const scene::CarModel& model, const std::string& decal) {
    if (decal.empty() || model.decals.empty()) return -1;
    const std::string wanted = core::asciiLower(fileNameOf(decal));
    std::int32_t found = -1;
    for (std::size_t i = 0; i < model.decals.size(); ++i) {
        // No early exit, so that the last of several equal names wins.
        if (core::asciiLower(fileNameOf(model.decals[i])) == wanted) found = static_cast<std::int32_t>(i);
    }
    return found;
}

// The folder of a path: the text before its last separator, or all of it.
std::string_view folderOf(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(0, slash);
}

// The file system's own spelling of a path, or the path itself.
std::string storedName(const core::Vfs& vfs, const std::string& path) {
    const std::string wanted = core::normalizeArchivePath(path);
    for (const core::ArchiveEntry& entry : vfs.list(folderOf(path), false)) {
        if (entry.path == wanted && !entry.name.empty()) return entry.name;
    }
    return path;
}

// "Paintshop\<last folder>\<file>" of a stored name.
std::string menuPathOf(std::string_view name) {
    const std::size_t j = name.find_last_of("/\\");
    if (j == std::string_view::npos) return "Paintshop\\\\" + std::string(name);
    // A separator at position 0 has nothing before it, and j - 1 would wrap round. For
    // "images/decals/flame.tga" j is 13 and the earlier separator 6, so the folder part is
    // "decals".
    const std::size_t before = j == 0 ? std::string_view::npos : name.find_last_of("/\\", j - 1);
    const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
    return "Paintshop\\" + std::string(name.substr(start, j - start)) + "\\" + std::string(name.substr(j + 1));
}

}  // namespace

CarStage::CarStage(ui::MenuSystem& m) : menus(m) {
    // The hook captures this, so the stage must stay at its address until the destructor removes
    // the hook.
    hookId = menus.sprites.addReleaseHook([this] { release(); });
}

CarStage::~CarStage() {
    menus.sprites.removeReleaseHook(hookId);
    release();
}

void CarStage::release() {
    // The model was loaded from the cache, so it goes first.
    car.reset();
    cache.reset();
    renderer = nullptr;
}

bool CarStage::loadCar(const game::Career& career, const game::OwnedCar& owned) {
    // Clearing first means that a failed load leaves an empty stage and not the previous car.
    release();
    if (menus.vfs == nullptr || menus.sprites.renderer == nullptr) return false;
    const race::RaceCar r = race::raceCarFromCareerCar(career, owned);
    cache = std::make_unique<scene::AssetCache>(menus.sprites.renderer, menus.vfs);
    renderer = menus.sprites.renderer;
    std::string error;
    car = scene::loadCarModel(*cache, r.body, error);
    if (!car) {
        core::logError("garage: {}", error);
        release();
        return false;
    }
    car->applyPaint({r.color[0], r.color[1], r.color[2], r.gloss, decalIndexOf(*car, r.decal)});
    // When the model has no wheels of that name, the stock set is tried instead.
    if (!car->setPart(scene::CarPartKind::Rims, r.wheels)) car->setPart(scene::CarPartKind::Rims, kFallbackWheels);
    car->setShadowVisible(false);
    coat.texture = cache->texture(kCoatTexture);
    coat.color = {0.8f, 0.8f, 0.8f};
    coat.power = 500.0f;
    // The box starts inside out, so if bounds finds nothing to widen it, lo stays above hi and
    // radius keeps its old value. Otherwise radius is half the diagonal: sides of 3, 4 and 12 give
    // 6.5.
    scene::Float3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    car->body->bounds(lo, hi);
    if (lo[0] <= hi[0]) {
        const float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
        radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return true;
}

render::Rect CarStage::viewportFor(float x, float y, float w, float h, std::int32_t windowWidth,
                                   std::int32_t windowHeight) {
    // Canvas units are scaled into the fitted area of the window and moved by its offset. If that
    // area is twice the canvas in width, x = 100 lands at fit.x + 200; fractions of a pixel are
    // cut off.
    const render::Rect fit = render::fitRect({ui::kCanvasWidth, ui::kCanvasHeight}, windowWidth, windowHeight);
    const float sx = static_cast<float>(fit.w) / ui::kCanvasWidth;
    const float sy = static_cast<float>(fit.h) / ui::kCanvasHeight;
    return {fit.x + static_cast<std::int32_t>(x * sx), fit.y + static_cast<std::int32_t>(y * sy),
            static_cast<std::int32_t>(w * sx), static_cast<std::int32_t>(h * sy)};
}

void CarStage::draw(float x, float y, float w, float h) {
    // A model is drawn only with the renderer it was loaded on; if the sprites have moved to
    // another, nothing appears until the next loadCar.
    if (!car || renderer == nullptr || menus.sprites.renderer != renderer) return;
    const render::Rect viewport = viewportFor(x, y, w, h, menus.windowWidth, menus.windowHeight);
    // Also keeps the aspect ratio below from dividing by a zero height.
    if (viewport.w <= 0 || viewport.h <= 0) return;
    car->body->baseMatrix = model;

    const scene::Float3 eye{0, eyeHeight, eyeDistance};
    scene::Camera camera = scene::Camera::lookAt(eye, {0, targetHeight, 0}, {0, 1, 0});
    camera.fovY = fovDegrees * 3.14159265f / 180.0f;
    camera.near = 0.05f;
    camera.far = 200.0f;

    params_.view = camera.view();
    params_.proj = camera.projection(static_cast<float>(viewport.w) / static_cast<float>(viewport.h));
    params_.cameraPos = eye;
    // Full ambient with a black sun lights the car evenly from all sides.
    params_.ambient = {1, 1, 1};
    params_.sunDir = {0, -1, 0};
    params_.sunColor = {0, 0, 0};
    params_.shadows = false;
    params_.tint = {1, 1, 1, 0};
    params_.fogColor = {0.5f, 0.5f, 0.5f};
    // Puts the fog far beyond the far plane at 200, so it never tints the car.
    params_.fogStart = params_.fogEnd = 1e9f;
    params_.shadowExtent = 25.0f;
    renderer->setViewport(viewport);
    renderer->setFrameParams(params_);

    scene::DrawContext context;
    context.renderer = renderer;
    context.view = params_.view;
    context.cameraPos = eye;
    context.specular = &coat;
    context.specularScale = {1, 1, 1};
    context.anisotropic = true;
    const auto detail = ui::optionValue(menus.settings(), kTextureDetailOption);
    // Detail 0 starts at mip level 1, leaving out the largest level; a missing setting counts as
    // full detail.
    context.minMip = detail && *detail == 0 ? 1.0f : 0.0f;
    car->draw(context);
}

void CarStage::drawBackdrop(const std::array<std::int32_t, 4>& rect) {
    if (!car) return;
    // The rectangle holds left, top, right and bottom, while fillRect takes a size: {10, 20, 110,
    // 70} fills 100 by 50.
    menus.sprites.fillRect(static_cast<float>(rect[0]), static_cast<float>(rect[1]),
                           static_cast<float>(rect[2] - rect[0]), static_cast<float>(rect[3] - rect[1]),
                           {0, 0, 0, 1});
}

std::vector<DecalEntry> decalCatalogue(const core::Vfs& vfs, const std::vector<std::string>& decals) {
    std::vector<DecalEntry> out;
    for (std::size_t i = 0; i < decals.size(); ++i) {
        const std::string& path = decals[i];
        // Swaps a four-character extension for the thumbnail suffix: "flame.tga" gives
        // "flame_GUI.jpg". The length test keeps size() - 4 from wrapping on very short names.
        const std::string thumbnail = (path.size() < 4 ? path : path.substr(0, path.size() - 4)) + "_GUI.jpg";
        if (!vfs.exists(thumbnail)) {
            core::logWarn("paint shop: decal {} has no thumbnail {}; skipped", path, thumbnail);
            continue;
        }
        // Keeps the position in the full list, so indices stay valid when entries before it were
        // skipped.
        out.push_back({static_cast<std::int32_t>(i), thumbnail, menuPathOf(storedName(vfs, path))});
    }
    return out;
}

std::array<float, 3> hsvToRgb(float h, float s, float v) {
    const float p = (1 - s) * v;
    // Greys return before the hue is looked at, so the hue of -1 from rgbToHsv is accepted here.
    if (s <= 0) return {v, v, v};
    if (h >= 360) return {v, p, p};
    const float hh = h / 60.0f;
    // The hue circle has six sectors of 60 degrees, i being the sector and f the way through it.
    // Hue 90 at full saturation and value gives i = 1, f = 0.5, q = 0.5 and so {0.5, 1, 0}.
    const auto i = static_cast<std::int32_t>(std::floor(hh));
    const float f = hh - static_cast<float>(i);
    const float q = (1 - s * f) * v;
    const float t = (1 - s * (1 - f)) * v;
    switch (i) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}

std::array<float, 3> rgbToHsv(float r, float g, float b) {
    const float v = std::max({r, g, b});
    const float m = std::min({r, g, b});
    const float d = v - m;
    // Black is tested first to avoid dividing by zero; black and greys have no hue and report -1.
    if (v == 0 || d / v == 0) return {-1, 0, v};
    float h = 0;
    if (r == v) {
        h = 60 * ((g - b) / d);
    } else if (g == v) {
        h = 60 * ((b - r) / d + 2);
    } else {
        h = 60 * ((r - g) / d + 4);
    }
    // Reds leaning to blue come out negative: {1, 0, 0.5} gives -30, which becomes 330.
    if (h < 0) h += 360;
    return {h, d / v, v};
}

std::string fileNameOf(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

GarageFigures garageCarFigures(const game::Career& career, const game::OwnedCar& car) {
    // Uses the same conversion as loadCar, so the figures and the model shown come from the same
    // race data.
    const race::RaceCar r = race::raceCarFromCareerCar(career, car);
    return {static_cast<std::int32_t>(r.rating), (static_cast<double>(r.tuning.wt) + r.tuning.st) / 2.0};
}

}  // namespace tvx::career_ui
