// The paint shop (screen 16): the current car turns on the car stage in the
// paint being chosen. Three sliders set hue, saturation and value, three
// buttons the paint type, the thumbnails a decal; the view turns and zooms
// while its buttons are held. Buying goes through the career's paint job.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "audio/ui_sounds.h"
#include "career_ui/car_stage.h"
#include "career_ui/screen_flow.h"
#include "career_ui/screen_parts.h"
#include "game/career.h"
#include "game/game_data.h"
#include "game/text_helpers.h"
#include "scene/car_model.h"
#include "ui/menu_system.h"

namespace tvx::career_ui {

scene::Mat4 axisRotation(float x, float y, float z, float angle) {
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length > 0) {
        x /= length;
        y /= length;
        z /= length;
    }
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    scene::Mat4 r;
    // Column-major: element 4 * column + row.
    r[0] = t * x * x + c;
    r[1] = t * x * y + s * z;
    r[2] = t * x * z - s * y;
    r[4] = t * x * y - s * z;
    r[5] = t * y * y + c;
    r[6] = t * y * z + s * x;
    r[8] = t * x * z + s * y;
    r[9] = t * y * z - s * x;
    r[10] = t * z * z + c;
    return r;
}

namespace {

constexpr auto kVoiceOver = static_cast<std::int32_t>(audio::UiSound::PaintCarScreen);
constexpr std::int32_t kVoiceHint = 16;
constexpr float kEntryTurn = -1.57f;
constexpr float kDefaultZoom = 65.0f;
constexpr float kTurnRate = 1.1775f;  // radians a second while a turn button is held
constexpr std::int32_t kThumbnails = 8;
constexpr std::array<std::int32_t, kThumbnails> kThumbRefs{1, 2, 7, 8, 12, 13, 15, 16};
constexpr std::array<std::uint32_t, kThumbnails> kThumbKeys{0xE8, 0xE4, 0xE0, 0xDC, 0xD8, 0xD4, 0xD0, 0xCC};
constexpr std::array<std::uint32_t, 3> kSliderKeys{0xB4, 0xB0, 0xAC};
constexpr std::array<std::int32_t, 3> kSliderTracks{22, 23, 24};
constexpr const char* kRedKnob = "menu\\paintshop\\paint_redslider.jpg";
constexpr const char* kGreenKnob = "menu\\paintshop\\paint_greenslider.jpg";
constexpr std::array<const char*, 4> kPriceParts{"B_Paint_00", "B_Paint_01", "B_Paint_02", "B_Decal_00"};

constexpr std::int32_t key(std::uint32_t topByte) { return static_cast<std::int32_t>(topByte << 24); }
constexpr std::uint32_t topByteOf(std::int32_t pickKey) { return static_cast<std::uint32_t>(pickKey) >> 24; }

struct RolloverSpec {
    const char* image;
    std::int32_t ref;
    std::uint32_t key;
};
constexpr RolloverSpec kRollovers[] = {
    {"menu\\generic\\voicetip_roll.jpg", 3, 0x94},
    {"menu\\paintshop\\paint_zoomin_roll.jpg", 4, 0xFF},
    {"menu\\paintshop\\paint_decalarrow_up.jpg", 5, 0xC8},
    {"menu\\paintshop\\paint_zoomout_roll.jpg", 6, 0xFC},
    {"menu\\paintshop\\paint_rotateup_roll.jpg", 9, 0xF8},
    {"menu\\paintshop\\paint_decalarrow_down.jpg", 10, 0xC4},
    {"menu\\paintshop\\paint_rotatedown_roll.jpg", 11, 0xF4},
    {"menu\\paintshop\\paint_rotateleft_roll.jpg", 14, 0xF0},
    {"menu\\paintshop\\paint_rotateright_roll.jpg", 17, 0xEC},
    {"menu\\paintshop\\paint_nodecal_roll.jpg", 18, 0xC0},
    {"menu\\paintshop\\paint_autorotate_roll.jpg", 19, 0xBC},
    {"menu\\paintshop\\paint_resetdefault_roll.jpg", 20, 0xB8},
    {"menu\\paintshop\\paint_gloss_rattlecan_select.JPG", 28, 0xA4},
    {"menu\\paintshop\\paint_gloss_standard_select.jpg", 29, 0xA0},
    {"menu\\paintshop\\paint_gloss_custom_select.jpg", 30, 0x9E},
    {"menu\\paintshop\\paint_buyit_roll.jpg", 26, 0x98},
    {"menu\\paintshop\\paint_back_roll.jpg", 27, 0xA8},
};
constexpr std::int32_t kFirstGlossRollover = 12;  // position of the rattle-can button above

class PaintShopScreen final : public ui::Screen {
public:
    explicit PaintShopScreen(ui::MenuSystem& m)
        : Screen(m, kPaintShopScreen, "menu\\paintshop\\paint_background.jpg", "menu\\paintshop\\paint_hit.tga",
                 "menu\\paintshop\\paint_ref.tga"),
          stage(m) {}

    void drawHover(std::int32_t pickKey, std::int32_t dx, std::int32_t dy) override {
        if (drawPopupButtons()) return;
        Screen::drawHover(pickKey, dx, dy);
    }

    void drawOptionStates() override {
        drawAtRef(*this, 0, 3);
        Screen::drawOptionStates();
        for (std::int32_t t = 0; t < kThumbnails; ++t) {
            const std::int32_t d = decalRow * 2 + t;
            if (d < 0 || static_cast<std::size_t>(d) >= decals.size()) break;
            const ui::RefRect& at = refRect(kThumbRefs[static_cast<std::size_t>(t)]);
            drawImage(decals[static_cast<std::size_t>(d)].thumbnail, static_cast<std::int32_t>(at.left),
                      static_cast<std::int32_t>(at.top), false);
        }
        for (std::int32_t s = 0; s < 3; ++s) {
            const ui::RefRect& track = refRect(kSliderTracks[static_cast<std::size_t>(s)]);
            const std::int32_t x = knobX(track, sliderValue(s));
            drawImage(s == activeSlider ? kGreenKnob : kRedKnob, x, static_cast<std::int32_t>(track.top), false);
        }
        if (paintType >= 1 && paintType <= 3) {
            const std::int32_t index = glossImages[static_cast<std::size_t>(paintType - 1)];
            drawAtRef(*this, index, rollovers[static_cast<std::size_t>(index)].refId);
        }
        drawPopups();
    }

    void onClick(std::int32_t pickKey) override {
        if (anyPopup()) return;
        if (const std::int32_t t = thumbnailOf(pickKey); t >= 0) {
            const std::int32_t index = decalRow * 2 + t;
            if (static_cast<std::size_t>(index) < decals.size()) {
                decalIndex = index;
                decalChosen = true;
            }
            return;
        }
        if (cycleOption(pickKey)) return;
        const std::int32_t index = findRollover(pickKey);
        if (index >= 0) onButton(rollovers[static_cast<std::size_t>(index)].refId);
    }

    void update() override {
        const ui::PopupResult answer = handlePopups();
        if (answer.closed) {
            if (answer.popup == 2 && answer.accepted && menus.career != nullptr) buy();
            return;
        }
        if (anyPopup()) return;
        if (menus.keys.consume(ui::kDikEscape)) {
            stage.release();
            menus.stopSound(kVoiceOver);
            menus.gotoScreen(kGarageScreen);
        }
    }

    void enter() override {
        loadRefMap();
        activeSlider = -1;
        noMoneyPopup = confirmPopup = false;
        addStateImage("menu\\generic\\voicetip.jpg", 3, 0, 0, false);
        addPopup("menu\\paintshop\\paint_nomoney_popup.JPG", &noMoneyPopup, 0, 212, 310);
        addPopup("menu\\paintshop\\paint_areyousure_popup.JPG", &confirmPopup, 1, 212, 310);
        std::int32_t position = 0;
        for (const RolloverSpec& r : kRollovers) {
            const std::int32_t index = addRollover(r.image, r.ref, key(r.key), 0, 0, false);
            const std::int32_t gloss = position - kFirstGlossRollover;
            if (gloss >= 0 && gloss < 3) glossImages[static_cast<std::size_t>(gloss)] = index;
            ++position;
        }
        if (menus.preloading) return;
        if (menus.firstTime(kVoiceHint)) menus.playSound(kVoiceOver);
        stage.release();
        decals.clear();
        game::Career* career = menus.career;
        const game::OwnedCar* car = career != nullptr ? career->state.currentCarRecord() : nullptr;
        if (car == nullptr || !stage.loadCar(*career, *car)) return;
        stage.model = axisRotation(0, 1, 0, kEntryTurn);
        stage.fovDegrees = zoom;
        stage.eyeHeight = 0.4f;
        stage.targetHeight = 0.3f;
        stage.eyeDistance = stage.radius;
        if (menus.vfs != nullptr) decals = decalCatalogue(*menus.vfs, stage.car->decals);
        takeCarPaint(*car);
        takePrices(career->data());
    }

    void drawOverlay(std::int32_t pickKey) override {
        const std::int32_t k = anyPopup() ? 0 : pickKey;
        if (dragAndHold(k)) holdButtons(k);
        const game::Career* career = menus.career;
        textAtRef(*this, kLargeFont, 21, 4, 4, fmt::format("${}", career != nullptr ? career->state.money : 0));
        textAtRef(*this, kLargeFont, 25, 4, 4, fmt::format("${}  {} hours", cost(), hours()));
        const ui::RefRect& back = refRect(0);
        stage.drawBackdrop({static_cast<std::int32_t>(back.left), static_cast<std::int32_t>(back.top),
                            static_cast<std::int32_t>(back.right), static_cast<std::int32_t>(back.bottom)});
    }

    void afterInput() override {
        if (!stage.loaded()) return;
        if (autoRotate) {
            stage.model = scene::mat4Multiply(axisRotation(0, 1, 0, static_cast<float>(menus.dt)), stage.model);
        }
        previewPaint();
        const ui::RefRect& at = refRect(0);
        stage.draw(static_cast<float>(at.left), static_cast<float>(at.top), static_cast<float>(at.right - at.left),
                   static_cast<float>(at.bottom - at.top));
    }

    void leave() override { stage.release(); }

    CarStage stage;
    std::vector<DecalEntry> decals;
    std::array<std::int32_t, 3> glossImages{};
    float hue = 0.5f;
    float saturation = 0.9f;
    float value = 0.9f;
    std::int32_t activeSlider = -1;
    std::int32_t paintType = 1;
    bool decalChosen = false;
    std::int32_t decalIndex = -1;
    std::int32_t decalRow = 0;
    bool autoRotate = true;
    float zoom = kDefaultZoom;
    // Paint prices of types 1..3, their hours, the decal's price and hours.
    std::array<std::int32_t, 8> prices{};
    bool noMoneyPopup = false;
    bool confirmPopup = false;

private:
    bool anyPopup() const { return noMoneyPopup || confirmPopup; }

    float& sliderValue(std::int32_t s) { return s == 0 ? hue : s == 1 ? saturation : value; }

    static std::int32_t knobX(const ui::RefRect& track, float at) {
        const auto left = static_cast<float>(track.left), right = static_cast<float>(track.right);
        return static_cast<std::int32_t>(left + (right - left) * at);
    }

    static std::int32_t thumbnailOf(std::int32_t pickKey) {
        if ((static_cast<std::uint32_t>(pickKey) & 0x00FFFFFFu) != 0) return -1;
        for (std::size_t t = 0; t < kThumbKeys.size(); ++t) {
            if (kThumbKeys[t] == topByteOf(pickKey)) return static_cast<std::int32_t>(t);
        }
        return -1;
    }

    std::int32_t paintIndex() const { return std::clamp(paintType, 1, 3) - 1; }
    std::int32_t cost() const {
        return prices[static_cast<std::size_t>(paintIndex())] + (decalChosen ? prices[6] : 0);
    }
    std::int32_t hours() const {
        return prices[static_cast<std::size_t>(3 + paintIndex())] + (decalChosen ? prices[7] : 0);
    }

    // The chosen decal's entry, when the choice still names one.
    const DecalEntry* chosenDecal() const {
        if (!decalChosen || decalIndex < 0 || static_cast<std::size_t>(decalIndex) >= decals.size()) return nullptr;
        return &decals[static_cast<std::size_t>(decalIndex)];
    }

    void takeCarPaint(const game::OwnedCar& car) {
        const std::array<float, 3> hsv = rgbToHsv(car.rgb[0], car.rgb[1], car.rgb[2]);
        hue = 1 - hsv[0] * (1.0f / 360);
        saturation = hsv[1];
        value = hsv[2];
        paintType = car.gloss >= 1 && car.gloss <= 3 ? car.gloss : 1;
        decalIndex = -1;
        decalChosen = car.decal != 0;
        if (!decalChosen) return;
        const std::string stored = fileNameOf(game::stringFromCharField(car.decalName));
        for (std::size_t d = 0; d < decals.size(); ++d) {
            if (game::namesEqualNoCase(stored, fileNameOf(decals[d].menuPath))) decalIndex = static_cast<std::int32_t>(d);
        }
        if (decalIndex < 0) decalChosen = false;
    }

    void takePrices(const game::GameData& data) {
        for (std::size_t p = 0; p < kPriceParts.size(); ++p) {
            const std::int32_t part = data.findPartByName(kPriceParts[p]);
            if (part < 0) continue;
            const game::CatalogPart& catalog = data.parts[static_cast<std::size_t>(part)];
            const std::size_t price = p < 3 ? p : 6, time = p < 3 ? p + 3 : 7;
            prices[price] = catalog.price;
            prices[time] = static_cast<std::int32_t>(catalog.workHours);
        }
    }

    std::array<float, 3> chosenRgb() const {
        return hsvToRgb(360 - hue * 360, saturation, value);
    }

    void onButton(std::int32_t ref) {
        switch (ref) {
        case 3: return menus.playSound(kVoiceOver);
        case 5:
            if (decalRow > 0) --decalRow;
            return;
        case 10:
            if (decalRow + 4 < (static_cast<std::int32_t>(decals.size()) + 1) / 2) ++decalRow;
            return;
        case 18: decalChosen = false; return;
        case 19: autoRotate = !autoRotate; return;
        case 20:
            stage.model = axisRotation(0, 1, 0, kEntryTurn);
            autoRotate = true;
            zoom = kDefaultZoom;
            stage.fovDegrees = kDefaultZoom;
            return;
        case 26:
            if (menus.career == nullptr) {
                confirmPopup = true;
            } else if (menus.career->state.money < cost()) {
                noMoneyPopup = true;
            } else {
                confirmPopup = true;
            }
            return;
        case 27:
            stage.release();
            menus.gotoScreen(kGarageScreen);
            return;
        case 28:
        case 29:
        case 30: paintType = ref - 27; return;
        default: return;
        }
    }

    void buy() {
        const DecalEntry* decal = chosenDecal();
        const game::CareerStatus status = menus.career->paintCar(paintType, decal != nullptr,
                                                                 decal != nullptr ? decal->menuPath : std::string(),
                                                                 chosenRgb());
        if (status == game::CareerStatus::ok) menus.gotoScreen(kGarageScreen);
    }

    void setCursorFlags(bool on) {
        menus.hideCursor = on;
        menus.freezeCursor = on;
    }

    // The slider grab and drag; true when the held view buttons come next.
    bool dragAndHold(std::int32_t k) {
        if (activeSlider == -1) {
            if (!menus.leftDown) {
                setCursorFlags(false);
                return false;
            }
            for (std::int32_t s = 0; s < 3; ++s) {
                if (topByteOf(k) != kSliderKeys[static_cast<std::size_t>(s)]) continue;
                const ui::RefRect& track = refRect(kSliderTracks[static_cast<std::size_t>(s)]);
                activeSlider = s;
                const auto left = static_cast<float>(track.left), right = static_cast<float>(track.right);
                sliderValue(s) = right > left ? (static_cast<float>(menus.cursorX) - left) / (right - left) : 0;
                setCursorFlags(true);
                break;
            }
            return true;
        }
        float& v = sliderValue(activeSlider);
        v = std::clamp(v + static_cast<float>(menus.mouseDeltaX) * 0.005f, 0.0f, 1.0f);
        const ui::RefRect& track = refRect(kSliderTracks[static_cast<std::size_t>(activeSlider)]);
        const auto left = static_cast<std::int32_t>(track.left), right = static_cast<std::int32_t>(track.right);
        menus.setCursor(left + static_cast<std::int32_t>(static_cast<float>(right - left) * v),
                        static_cast<std::int32_t>(track.top));
        return true;
    }

    void holdButtons(std::int32_t k) {
        if (!menus.leftDown) {
            activeSlider = -1;
            setCursorFlags(false);
            return;
        }
        if (!stage.loaded()) return;
        const std::uint32_t top = topByteOf(k);
        const auto a = static_cast<float>(menus.dt) * kTurnRate;
        switch (top) {
        case 0xEC: turn(0, 1, 0, a); break;
        case 0xF0: turn(0, 1, 0, -a); break;
        case 0xF4: turn(1, 0, 0, -a); break;
        case 0xF8: turn(1, 0, 0, a); break;
        case 0xFC: zoom = std::min(zoom + 5, 90.0f); stage.fovDegrees = zoom; break;
        case 0xFF: zoom = std::max(zoom - 5, 15.0f); stage.fovDegrees = zoom; break;
        default: break;
        }
        if (top >= 0xEC && top <= 0xF8) menus.freezeCursor = true;
    }

    void turn(float x, float y, float z, float angle) {
        stage.model = scene::mat4Multiply(axisRotation(x, y, z, angle), stage.model);
    }

    void previewPaint() {
        const std::array<float, 3> rgb = chosenRgb();
        scene::CarPaint next;
        next.r = std::clamp(rgb[0], 0.0f, 1.0f);
        next.g = std::clamp(rgb[1], 0.0f, 1.0f);
        next.b = std::clamp(rgb[2], 0.0f, 1.0f);
        next.gloss = paintType;
        const DecalEntry* decal = chosenDecal();
        next.decal = decal != nullptr ? decal->index : -1;
        const scene::CarPaint& now = stage.car->paint;
        if (next.r == now.r && next.g == now.g && next.b == now.b && next.gloss == now.gloss &&
            next.decal == now.decal) {
            return;
        }
        stage.car->applyPaint(next);
        ++paintsApplied;
    }

public:
    std::int64_t paintsApplied = 0;  // preview paints since start
};

}  // namespace

std::unique_ptr<ui::Screen> makePaintShopScreen(ui::MenuSystem& menus) {
    return std::make_unique<PaintShopScreen>(menus);
}

std::int64_t previewPaintsApplied(const ui::Screen& screen) {
    const auto* shop = dynamic_cast<const PaintShopScreen*>(&screen);
    return shop != nullptr ? shop->paintsApplied : -1;
}

}  // namespace tvx::career_ui
