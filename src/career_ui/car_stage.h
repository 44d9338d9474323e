#pragma once
// The career's current car in three dimensions inside a rectangle of a menu
// screen (the garage and the paint shop each own one). The stage builds the
// car through the scene with the menus' renderer and file system, draws it
// with its own camera and lighting, and gives it up whenever the menus
// release their textures (a change of renderer). Next to it: the decal list
// of the paint shop with its thumbnails, the colour conversions, the file
// name of a path and the garage's car figures. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "render/types.h"
#include "scene/draw_context.h"
#include "scene/mat4.h"

namespace tvx::core {
class Vfs;
}
namespace tvx::render {
class IRenderer;
}
namespace tvx::scene {
class AssetCache;
class CarModel;
}  // namespace tvx::scene
namespace tvx::game {
class Career;
struct OwnedCar;
}  // namespace tvx::game
namespace tvx::ui {
class MenuSystem;
}

namespace tvx::career_ui {

class CarStage {
public:
    explicit CarStage(ui::MenuSystem& menus);
    ~CarStage();
    CarStage(const CarStage&) = delete;
    CarStage& operator=(const CarStage&) = delete;

    // Drops the car and the stage's textures; nothing loaded is fine.
    void release();
    // Builds the stage for a career car; false when nothing could be built
    // (no file system or renderer yet, or a body that cannot load, which is
    // logged as "garage: <reason>").
    bool loadCar(const game::Career& career, const game::OwnedCar& car);
    bool loaded() const { return car != nullptr; }
    // The loaded car into a rectangle of the 800 x 600 menu canvas.
    void draw(float x, float y, float w, float h);
    // Opaque black under the stage's rectangle (left, top, right, bottom),
    // while a car is loaded.
    void drawBackdrop(const std::array<std::int32_t, 4>& rect);

    // The viewport of a canvas rectangle in a window of that size.
    static render::Rect viewportFor(float x, float y, float w, float h, std::int32_t windowWidth,
                                    std::int32_t windowHeight);

    scene::Mat4 model;  // the car's world matrix; the screens turn it
    float fovDegrees = 45.0f;
    float eyeHeight = 0.6f;
    float targetHeight = 0.3f;
    float eyeDistance = 2.0f;
    ui::MenuSystem& menus;
    std::int32_t hookId = 0;
    render::IRenderer* renderer = nullptr;  // the one the car was built with
    std::unique_ptr<scene::AssetCache> cache;
    std::unique_ptr<scene::CarModel> car;
    scene::SpecularSettings coat;  // the gloss layer over the paint
    float radius = 2.5f;           // half the diagonal of the body's box

private:
    render::FrameParams params_;  // reused: a draw allocates nothing
};

// One decal of the paint shop.
struct DecalEntry {
    std::int32_t index = 0;  // position in the car model's decal list
    std::string thumbnail;   // the picture shown for it
    std::string menuPath;    // "Paintshop\<folder>\<file>", in the stored letter case
};

// The decals that have a thumbnail ("<path without extension>_GUI.jpg"), in
// list order; one without is logged and left out.
std::vector<DecalEntry> decalCatalogue(const core::Vfs& vfs, const std::vector<std::string>& decals);

// Hue in degrees, everything else 0..1. A grey gives hue -1.
std::array<float, 3> hsvToRgb(float h, float s, float v);
std::array<float, 3> rgbToHsv(float r, float g, float b);

// The text after the last '/' or '\', or the whole path without either.
std::string fileNameOf(std::string_view path);

struct GarageFigures {
    std::int32_t power = 0;  // the race car's rating, truncated
    double condition = 0;    // the mean of its wt and st tuning factors
};
GarageFigures garageCarFigures(const game::Career& career, const game::OwnedCar& car);

}  // namespace tvx::career_ui
