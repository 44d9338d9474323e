// The display settings inside the game's menus: the display screen (3) on
// the retail menu art, and the video (64) and lighting (65) pages drawn on
// its background. Changes go through a launcher Model, are saved at once and
// handed to the running game through the menus' display hook.

#include "launcher/game_screens.h"

#include <fmt/format.h>

#include "core/image.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/vfs.h"
#include "launcher/launcher_model.h"
#include "platform/display.h"
#include "render/renderer.h"
#include "save/settings_blob.h"
#include "ui/bitmap_font.h"
#include "ui/key_codes.h"
#include "ui/menu_system.h"
#include "ui/screen.h"
#include "ui/screen_ids.h"
#include "ui/screen_registry.h"

namespace tvx::launcher {
namespace {

using render::Color;

// Backslash paths are names inside the game's virtual file system; the background is also read
// through it as raw bytes by buildNotePlate.
constexpr const char* kBackground = "menu\\display\\display_background.jpg";
constexpr const char* kRefMap = "menu\\display\\display_ref.tga";
constexpr const char* kBackRoll = "menu\\display\\display_back_roll.jpg";
constexpr const char* kLeftArrowRoll = "menu\\display\\display_lt_res_arrow_roll.jpg";
constexpr const char* kRightArrowRoll = "menu\\display\\display_rt_res_arrow_roll.jpg";
constexpr std::int32_t kMouseOverSound = 3;
// Keys of the rectangles this code adds itself. Both lie below 0x10, where the row keys of
// VideoScreen start, so rowKey cannot take them for a row.
constexpr std::int32_t kMoreKey = 2;
constexpr std::int32_t kBackKey = 8;

// The order is the layout: the first six fields fill the left column, the next six the right one.
// A thirteenth would land on top of the seventh, because origin knows just two columns of six
// rows.
constexpr int kVideoFields[] = {kRenderer,  kResolution, kWindowMode,  kVsync,    kFpsLimit,         kMsaa,
                                kAnisotropy, kFogDistance, kHudLayout, kUiFilter, kPauseOnFocusLoss, kConfineMouse};
// Both arrays need static storage, since VideoScreen keeps a span on them and not a copy.
constexpr int kLightingFields[] = {kShadows, kTimeOfDay};

// A hit rectangle of our own: edges inclusive, the key in the top byte.
ui::HitRect hitRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                    std::int32_t key) {
    ui::HitRect r{};
    r.left = static_cast<std::uint32_t>(left);
    r.top = static_cast<std::uint32_t>(top);
    r.right = static_cast<std::uint32_t>(right);
    r.bottom = static_cast<std::uint32_t>(bottom);
    // The key sits in bits 16 to 23 here, the same packing keyOf uses, so a pick on this rectangle
    // compares equal to keyOf(key).
    r.value = static_cast<std::uint32_t>(key & 0xFF) << 16;
    return r;
}

// Turns a one-byte key into the form the hover and click handlers receive. They get the byte back
// with (pickKey >> 24) & 0xFF.
std::int32_t keyOf(std::int32_t small) { return ui::pickKeyOf(static_cast<std::uint32_t>(small) << 16); }

// Cuts the device name at the first " (", so "Card X (driver 1)" becomes "Card X"; a name without
// one is kept whole.
std::string deviceName(const render::IRenderer& renderer) {
    const std::string& device = renderer.info().device;
    const std::size_t cut = device.find(" (");
    return cut == std::string::npos ? device : device.substr(0, cut);
}

// The common base of the settings pages. It holds the Model that performs the changes, the two
// fonts, the drawing helpers, and afterChange, which carries a change on to the settings blob and
// the running game.
class SettingsScreen : public ui::Screen {
public:
    using Screen::Screen;

    // Builds the Model on the first call and returns that same one afterwards, so a screen object
    // works with a single Model that shares the menus' settings.
    Model& model() {
        if (!model_) {
            model_ = std::make_unique<Model>(
                menus.coreSettings, ModelPaths{menus.settingsPath, menus.savesDir, menus.inputPath}, menus.settings());
        }
        return *model_;
    }

    // Gives the Model what it needs to know about this machine: the renderer's limits and the
    // display sizes. Both enter methods call it, so the facts are there before a click can cycle a
    // field. Without a renderer the GPU facts stay as they were.
    void refresh() {
        Model& m = model();
        const render::IRenderer* renderer = menus.sprites.renderer;
        if (renderer != nullptr) {
            m.setGpuInfo(renderer->backend() == render::Backend::Vulkan ? "vulkan" : "opengl",
                         renderer->info().device, renderer->info().maxAnisotropy);
        }
        // Two sizes are put in first, so the list is not empty even when the platform reports no
        // modes. Sizes are not compared here: a reported 1024x768 is appended as a second entry.
        std::vector<Resolution> modes{{800, 600}, {1024, 768}};
        for (const platform::DisplayMode& mode : platform::fullscreenModes(menus.coreSettings->display.display)) {
            // Both sides must reach 640x480: a 640x480 mode passes, while 1280x400 is dropped for
            // its height.
            if (mode.width > 639 && mode.height > 479) modes.push_back({mode.width, mode.height});
        }
        m.displayModeList(std::move(modes));
    }

    // Draws the text twice, the dark copy two pixels down and right first so that the white one
    // covers it. Both passes are recorded in printedTexts, so a label appears there twice.
    void drawLabel(ui::BitmapFont& font, std::int32_t x, std::int32_t y, const std::string& text) {
        menus.printedTexts.push_back(text);
        ui::drawTextTinted(font, menus.sprites, text, x + 2, y + 2, {0.0f, 0.0f, 0.0f, 0.8f});
        menus.printedTexts.push_back(text);
        ui::drawTextTinted(font, menus.sprites, text, x, y, {1.0f, 1.0f, 1.0f, 1.0f});
    }

    // Loads the font on first need and reports whether it can be used. The scale counts only for
    // the load that succeeds, which is why each text size has a font object of its own.
    bool ensureFont(ui::BitmapFont& font, double scale) {
        if (font.loaded || menus.vfs == nullptr) return font.loaded;
        std::string error;
        if (!ui::BitmapFont::loadGameFont(font, *menus.vfs, scale, error)) core::logError("ui: font: {}", error);
        return font.loaded;
    }

    void drawButton(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                    const std::string& text, bool hovered) {
        // The edges are inclusive, hence the + 1: 678 to 783 is 106 pixels wide and 504 to 557 is
        // 54 high.
        const std::int32_t w = right - left + 1;
        const std::int32_t h = bottom - top + 1;
        menus.sprites.fillRect(static_cast<float>(left + 4), static_cast<float>(top + 4), static_cast<float>(w),
                               static_cast<float>(h), {0.0f, 0.0f, 0.0f, 0.55f});
        menus.sprites.fillRect(static_cast<float>(left), static_cast<float>(top), static_cast<float>(w),
                               static_cast<float>(h), {237.0f / 255.0f, 28.0f / 255.0f, 34.0f / 255.0f, 1.0f});
        // Without a font the plate still shows, just without its caption.
        if (!ensureFont(buttonFont, 0.95)) return;
        const std::int32_t x = left + (w - ui::BitmapFont::textWidth(buttonFont.glyphs, text)) / 2;
        const std::int32_t y = top + 9;
        // The hover look is the caption without its shadow.
        if (hovered) {
            menus.printedTexts.push_back(text);
            ui::drawTextTinted(buttonFont, menus.sprites, text, x, y, {1.0f, 1.0f, 1.0f, 1.0f});
        } else {
            drawLabel(buttonFont, x, y, text);
        }
    }

    // Follows up a change made through the Model; `changed` is the result of the Model call and
    // `field` says what was changed. The blob is brought in line first, then the running game is
    // told through the display hook.
    void afterChange(bool changed, int field) {
        if (!changed) return;
        save::SettingsBlob& blob = *menus.settings();
        const core::Settings& s = *menus.coreSettings;
        if (field == kMsaa) {
            // Entry 11 is a plain on/off switch, so 2, 4 or 8 samples store 1. Entry 12 depends on
            // it and is cleared together with it, the same rule toggleAdvanced keeps.
            blob.entry(11).value = s.renderer.msaa > 1 ? 1 : 0;
            if (s.renderer.msaa <= 1) blob.entry(12).value = 0;
            menus.saveSettings();
        } else if (field == kResolution) {
            // Just two sizes have a value in the blob. With another size, such as 1280x720, entry
            // 5 keeps its previous value and the real size is in the core settings alone.
            if (s.display.width == 800 && s.display.height == 600) blob.entry(5).value = 2;
            if (s.display.width == 1024 && s.display.height == 768) blob.entry(5).value = 3;
            menus.saveSettings();
        }
        // The hook may be unset. When it reports a failure, the error is logged and the setting
        // stays changed.
        if (menus.services.applyDisplay) {
            std::string error;
            if (!menus.services.applyDisplay(error)) core::logError("video: {}", error);
        }
    }

    ui::BitmapFont buttonFont;
    ui::BitmapFont noteFont;

private:
    std::unique_ptr<Model> model_;
};

// The screen built on the retail art. Clicks are resolved through the rollover table filled in
// enter: findRollover turns a pick key into an index, and the reference id stored there selects
// the action.
class DisplayScreen final : public SettingsScreen {
public:
    explicit DisplayScreen(ui::MenuSystem& menus)
        : SettingsScreen(menus, ui::kDisplayScreen, kBackground, "menu\\display\\display_hit.tga", kRefMap) {}

    void enter() override {
        // Loaded before the images are added, since these are placed by their numbers in the
        // reference map.
        loadRefMap();
        // The order of these additions matters: drawOptionStates addresses the ten bars as 0 to 9
        // and the advanced panel, added next, as 10.
        for (int i = 1; i <= 10; ++i) {
            addStateImage(fmt::format("menu\\display\\display_gammabar{}.JPG", i), i - 1, 0, 0, false);
        }
        addStateImage("menu\\display\\display_advanced_options.jpg", 19, 0, 0, false);
        // The popup is tied to the flag by address: setting antialiasPopup opens it, and the flag
        // has to live as long as the screen.
        addPopup("menu\\display\\display_antialias_popup.jpg", &antialiasPopup, 0, 212, 194);
        struct Roll {
            const char* image;
            std::int32_t ref;
            std::int32_t key;
            bool blend;
        };
        // Ties each image to its reference id, on which onClick switches, and to its pick key, by
        // which drawOptionStates finds the image again. A change to one of these numbers has to be
        // made in those methods too.
        static constexpr Roll kRolls[] = {
            {"menu\\display\\display_lt_res_arrow_roll.jpg", 12, 0xFF, false},
            {"menu\\display\\display_rt_res_arrow_roll.jpg", 14, 0xFC, false},
            {"menu\\display\\display_lt_gamma_arrow_roll.jpg", 10, 0xF8, false},
            {"menu\\display\\display_rt_gamma_arrow_roll.jpg", 11, 0xCC, false},
            {"menu\\display\\display_worlddetail_low_roll.jpg", 17, 0xC8, false},
            {"menu\\display\\display_worlddetail_high_roll.jpg", 18, 0xC4, false},
            {"menu\\display\\display_texturedetail_low_roll.jpg", 15, 0xC0, false},
            {"menu\\display\\display_texturedetail_high_roll.jpg", 16, 0xBC, false},
            {"menu\\display\\display_advanced_select.TGA", 20, 0xB8, true},
            {"menu\\display\\display_advanced_select.TGA", 21, 0xB4, true},
            {kBackRoll, 22, 0xB0, false},
        };
        for (const Roll& r : kRolls) addRollover(r.image, r.ref, keyOf(r.key), 0, 0, r.blend);
        hits.push_back(hitRect(678, 504, 783, 557, kMoreKey));
        save::SettingsBlob& blob = *menus.settings();
        blob.entry(5).count = 4;
        blob.entry(6).count = 1;
        // The flag outlives a visit to the screen, so it is reset here to start without the popup.
        antialiasPopup = false;
        refresh();
    }

    // Shows the current values by drawing over the background: a chosen option is marked with its
    // own rollover image, looked up by key.
    void drawOptionStates() override {
        // The bars add up: level 4 draws bars 0 to 4, five of them.
        for (std::int32_t i = 0; i <= gammaLevel && i < 10; ++i) drawRefImage(i);
        const save::SettingsBlob& blob = *menus.settings();
        drawRefImage(10);  // the advanced panel
        drawRefImage(rolloverOf(blob.entry(7).value != 0 ? 0xC4 : 0xC8));
        drawRefImage(rolloverOf(blob.entry(8).value != 0 ? 0xBC : 0xC0));
        if (blob.entry(11).value != 0) drawRefImage(rolloverOf(0xB8));
        if (blob.entry(12).value != 0) drawRefImage(rolloverOf(0xB4));
        // Maps levels 0 to 9 to a brightness of 0.6 to 1.5. The starting level 4 gives 5 * 0.1 +
        // 0.5 = 1.0.
        menus.brightness = static_cast<float>(gammaLevel + 1) * 0.1f + 0.5f;
        // Reference 13 is the place for the resolution text, between the arrows 12 and 14.
        const ui::RefRect& at = refRect(13);
        const core::Settings& s = *menus.coreSettings;
        drawText(0, static_cast<std::int32_t>(at.left) + 40, static_cast<std::int32_t>(at.top) + 8,
                 fmt::format("  {}x{}", s.display.width, s.display.height));
        // Built on the first draw and kept. A failure is remembered, so that the background is not
        // read and decoded again on each draw.
        if (!notePlate && !notePlateFailed) buildNotePlate();
        if (notePlate) {
            menus.sprites.draw(menus.sprites.fromImage("port_display_note_plate", *notePlate), 38, 266, false,
                               {1.0f, 1.0f, 1.0f, 1.0f});
        }
        if (ensureFont(noteFont, 0.42)) {
            const std::string note = "Changes apply at once.";
            drawLabel(noteFont, 202 - ui::BitmapFont::textWidth(noteFont.glyphs, note) / 2, 278, note);
        }
    }

    // The order is the stacking: the button first, then the popups over it. When drawPopupButtons
    // reports true, the hover effects beneath are skipped.
    void drawHover(std::int32_t pickKey, std::int32_t dx, std::int32_t dy) override {
        drawButton(678, 504, 783, 557, "More", pickKey == keyOf(kMoreKey) && !antialiasPopup);
        drawPopups();
        if (drawPopupButtons()) return;
        if (pickKey == keyOf(kMoreKey)) {
            // hoverKey remembers the last key, so the sound plays on entering the button and not
            // on each draw while the pointer rests there.
            if (hoverKey != pickKey) menus.playSound(kMouseOverSound);
            hoverKey = pickKey;
            return;
        }
        // The rollover image of these two boxes is also their "on" mark in drawOptionStates;
        // drawing it on hover would make a switched-off option look switched on.
        if (pickKey == keyOf(0xB8) || pickKey == keyOf(0xB4)) return;
        Screen::drawHover(pickKey, dx, dy);
    }

    void onClick(std::int32_t pickKey) override {
        // While the popup is open, clicks belong to it and are dealt with by handlePopups in
        // update.
        if (antialiasPopup) return;
        if (pickKey == keyOf(kMoreKey)) {
            menus.gotoScreen(ui::kVideoScreen);
            return;
        }
        const std::int32_t small = (pickKey >> 24) & 0xFF;
        // The gamma bar itself: keys four apart, running backwards. 0xF4 gives level 0, 0xE4 gives
        // 16 / 4 = 4 and 0xD0 gives 36 / 4 = 9.
        if (small >= 0xD0 && small <= 0xF4 && (small - 0xD0) % 4 == 0) {
            gammaLevel = (0xF4 - small) / 4;
            return;
        }
        const std::int32_t index = findRollover(pickKey);
        // A negative index means that the pick hit no rollover.
        if (index < 0) return;
        save::SettingsBlob& blob = *menus.settings();
        Model& m = model();
        switch (rollovers[static_cast<std::size_t>(index)].refId) {
            // Together with the next case this keeps the level within 0 to 9, the range of the ten
            // bars.
            case 10: if (gammaLevel > 0) --gammaLevel; break;
            case 11: if (gammaLevel <= 8) ++gammaLevel; break;
            case 12: afterChange(m.cycle(kResolution, -1), kResolution); break;
            case 14: afterChange(m.cycle(kResolution, 1), kResolution); break;
            // Texture detail goes through the Model like the resolution, while world detail below
            // is written straight into the blob and therefore saved by hand.
            case 15: afterChange(m.setFromText(kTextureDetail, "low"), kTextureDetail); break;
            case 16: afterChange(m.setFromText(kTextureDetail, "high"), kTextureDetail); break;
            case 17:
            case 18:
                blob.entry(7).value = rollovers[static_cast<std::size_t>(index)].refId == 18 ? 1 : 0;
                menus.saveSettings();
                break;
            case 20:
            case 21: toggleAdvanced(rollovers[static_cast<std::size_t>(index)].refId == 20 ? 11 : 12); break;
            case 22: menus.gotoScreen(ui::kOptionsScreen); break;
            default: break;
        }
    }

    void update() override {
        const ui::PopupResult popup = handlePopups();
        // Stops here also when the popup was closed by this very call, so that closing it does not
        // leave the screen as well.
        if (popup.closed || antialiasPopup) return;
        if (menus.keys.consume(ui::kDikEscape)) {
            menus.gotoScreen(ui::kOptionsScreen);
        } else if (menus.keys.consume(ui::kDikReturn) || menus.keys.consume(ui::kDikNumpadEnter)) {
            // Return acts as a mouse click at the pointer's present place.
            menus.clicked = true;
        }
    }

    std::int32_t gammaLevel = 4;
    bool antialiasPopup = false;

private:
    std::int32_t rolloverOf(std::int32_t small) const { return findRollover(keyOf(small)); }

    // Flips one of the two antialiasing entries and derives the sample count from the pair. Entry
    // 12 needs entry 11: switching 12 on alone switches 11 on too and opens the popup. Switching
    // 11 off while 12 is on takes the same branch, so 11 comes back on.
    void toggleAdvanced(std::size_t entry) {
        save::SettingsBlob& blob = *menus.settings();
        blob.entry(entry).value = blob.entry(entry).value != 0 ? 0 : 1;
        const char* msaa = "1";
        if (blob.entry(11).value != 0) {
            msaa = "4";
        } else if (blob.entry(12).value != 0) {
            blob.entry(11).value = 1;
            antialiasPopup = true;
            msaa = "4";
        }
        afterChange(model().setFromText(kMsaa, msaa), kMsaa);
        // Saves again because afterChange does nothing when the sample count stayed the same.
        // Switching 12 off with 11 on keeps "4", yet the blob has changed.
        menus.saveSettings();
    }

    // Makes a patch of 336 by 46 pixels that hides what the background shows under the note. Each
    // column blends from the pixel just above the patch to the one just below it.
    void buildNotePlate() {
        // Set up front so that each early return below counts as a failure; cleared at the end on
        // success.
        notePlateFailed = true;
        if (menus.vfs == nullptr) return;
        const std::optional<std::vector<std::uint8_t>> bytes = menus.vfs->read(kBackground);
        if (!bytes || bytes->empty()) return;
        std::string error;
        const std::optional<core::Image> back = core::decodeImage(*bytes, kBackground, error);
        // The reads below go as far as column 38 + 335 = 373 and row 312, so a smaller image has
        // to be turned away here.
        if (!back || back->width < 374 || back->height < 314) return;
        core::Image plate;
        plate.width = 336;
        plate.height = 46;
        plate.pixels.resize(336 * 46 * 4);
        const auto pixel = [&](std::int32_t x, std::int32_t y, std::int32_t c) {
            return static_cast<double>(back->pixels[(static_cast<std::size_t>(y) * back->width + x) * 4 + c]);
        };
        for (std::int32_t r = 0; r < 46; ++r) {
            for (std::int32_t c = 0; c < 336; ++c) {
                for (std::int32_t ch = 0; ch < 4; ++ch) {
                    const double a = pixel(38 + c, 265, ch);
                    const double b = pixel(38 + c, 312, ch);
                    // Rows 265 and 312 would have the weights 0 and 1, and the 46 rows between
                    // them step by 1/47. With 100 above and 147 below, the first row gets 101 and
                    // the last 146.
                    plate.pixels[(static_cast<std::size_t>(r) * 336 + c) * 4 + ch] =
                        static_cast<std::uint8_t>(a + (b - a) * (r + 1) / 47.0);
                }
            }
        }
        notePlate = std::move(plate);
        notePlateFailed = false;
    }

    std::optional<core::Image> notePlate;
    bool notePlateFailed = false;
};

// One class for both drawn pages: a list of fields, each shown as a label over a left arrow, a
// value box and a right arrow. The pages differ in their fields and in where Back and More lead; a
// negative moreScreen means there is no More button.
class VideoScreen final : public SettingsScreen {
public:
    VideoScreen(ui::MenuSystem& menus, std::int32_t id, std::span<const int> fields, std::int32_t backScreen,
                std::int32_t moreScreen)
        : SettingsScreen(menus, id, kBackground, "", kRefMap),
          fields_(fields),
          backScreen_(backScreen),
          moreScreen_(moreScreen) {}

    void enter() override {
        loadRefMap();
        refresh();
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const auto [x0, y0] = origin(i);
            // Three keys per row, decoded again by rowKey: row 0 has 0x10 to 0x12, row 11 ends at
            // 0x33. The rectangles must match the places drawOptionStates draws to, since both
            // start from origin.
            const auto k = static_cast<std::int32_t>(3 * i);
            hits.push_back(hitRect(x0, y0, x0 + 39, y0 + 29, 0x10 + k));
            hits.push_back(hitRect(x0 + 43, y0, x0 + 237, y0 + 29, 0x12 + k));
            hits.push_back(hitRect(x0 + 241, y0, x0 + 280, y0 + 29, 0x11 + k));
        }
        hits.push_back(hitRect(17, 504, 112, 557, kBackKey));
        if (moreScreen_ >= 0) hits.push_back(hitRect(678, 504, 783, 557, kMoreKey));
    }

    void drawOptionStates() override {
        ui::SpriteCache& sprites = menus.sprites;
        // Covers the controls printed on the borrowed background; the two strips cut from that
        // same picture then frame the panel at its top and bottom.
        sprites.fillRect(20, 182, 760, 312, {0.035f, 0.04f, 0.09f, 1.0f});
        const ui::UiImage* back = sprites.get(kBackground);
        sprites.drawRegion(back, 320, 2, 460, 30, 20, 176, false, 760, 8);
        sprites.drawRegion(back, 320, 2, 460, 30, 20, 492, false, 760, 8);
        Model& m = model();
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const auto [x0, y0] = origin(i);
            const std::string label = fieldLabel(fields_[i]);
            // The middle of the 281 pixel wide row: 68 + 140 and 451 + 140.
            const std::int32_t centre = i < 6 ? 208 : 591;
            drawLabel(menus.fonts[0], centre - textWidth(0, label) / 2, 184 + 50 * static_cast<std::int32_t>(i % 6),
                      label);
            const auto fx = static_cast<float>(x0);
            const auto fy = static_cast<float>(y0);
            // The arrows and the box are cut out of the background, where they belong to the
            // display screen's resolution control, and scaled to the row's size.
            sprites.drawRegion(back, 37, 228, 47, 35, fx, fy, false, 40, 30);
            sprites.drawRegion(back, 88, 228, 227, 35, fx + 43, fy, false, 195, 30);
            sprites.drawRegion(back, 318, 228, 47, 35, fx + 241, fy, false, 40, 30);
            const std::string value = m.displayText(fields_[i]);
            drawText(0, x0 + 43 + (195 - textWidth(0, value)) / 2, y0 + 6, value);
        }
        const render::IRenderer* renderer = sprites.renderer;
        if (renderer != nullptr && ensureFont(noteFont, 0.42)) {
            const std::string line = fmt::format(
                "{} - {}", renderer->backend() == render::Backend::Vulkan ? "Vulkan" : "OpenGL", deviceName(*renderer));
            // Centred on x 400, between the Back and More buttons.
            drawLabel(noteFont, 400 - ui::BitmapFont::textWidth(noteFont.glyphs, line) / 2, 522, line);
        }
    }

    void drawHover(std::int32_t pickKey, std::int32_t, std::int32_t) override {
        // Key 0 means nothing is under the pointer, so leaving a control is silent.
        if (pickKey != hoverKey && pickKey != 0) menus.playSound(kMouseOverSound);
        hoverKey = pickKey;
        if (moreScreen_ >= 0) drawButton(678, 504, 783, 557, "More", pickKey == keyOf(kMoreKey));
        const std::int32_t small = (pickKey >> 24) & 0xFF;
        if (small == kBackKey) {
            drawImage(kBackRoll, 17, 504, false);
            return;
        }
        const std::optional<std::pair<std::size_t, std::int32_t>> row = rowKey(small);
        // The value box gets no highlight, although it can be clicked.
        if (!row || row->second == 2) return;
        const auto [x0, y0] = origin(row->first);
        const ui::UiImage* image = menus.sprites.get(row->second == 0 ? kLeftArrowRoll : kRightArrowRoll);
        menus.sprites.drawScaled(image, static_cast<float>(row->second == 0 ? x0 : x0 + 241), static_cast<float>(y0),
                                 40, 30, false, {1.0f, 1.0f, 1.0f, 1.0f});
    }

    void onClick(std::int32_t pickKey) override {
        const std::int32_t small = (pickKey >> 24) & 0xFF;
        if (small == kBackKey) {
            menus.gotoScreen(backScreen_);
            return;
        }
        if (small == kMoreKey) {
            if (moreScreen_ >= 0) menus.gotoScreen(moreScreen_);
            return;
        }
        const std::optional<std::pair<std::size_t, std::int32_t>> row = rowKey(small);
        if (!row) return;
        const int field = fields_[row->first];
        // A click on the value box steps forward, just like the right arrow.
        afterChange(model().cycle(field, row->second == 0 ? -1 : 1), field);
    }

    void update() override {
        if (menus.keys.consume(ui::kDikEscape)) {
            menus.gotoScreen(backScreen_);
        } else if (menus.keys.consume(ui::kDikReturn) || menus.keys.consume(ui::kDikNumpadEnter)) {
            menus.clicked = true;
        }
    }

private:
    // The top left corner of a row, fifty pixels apart, six to a column: row 7 is at 451, 252.
    static std::pair<std::int32_t, std::int32_t> origin(std::size_t i) {
        return {i < 6 ? 68 : 451, 202 + 50 * static_cast<std::int32_t>(i % 6)};
    }

    // The row of a key and its part: 0 the left arrow, 1 the right arrow, 2 the value box.
    std::optional<std::pair<std::size_t, std::int32_t>> rowKey(std::int32_t small) const {
        // Key 0x17 is 7 past the start, so row 2 and part 1, the right arrow of the third field.
        // Keys past the last field give no row, so a page with two fields accepts 0x10 to 0x15.
        if (small < 0x10) return std::nullopt;
        const auto row = static_cast<std::size_t>((small - 0x10) / 3);
        if (row >= fields_.size()) return std::nullopt;
        return std::make_pair(row, (small - 0x10) % 3);
    }

    std::span<const int> fields_;
    std::int32_t backScreen_;
    std::int32_t moreScreen_;
};

}  // namespace

// The pages form a chain: More leads from display to video to lighting, and Back or Escape goes
// one step back. Lighting passes -1 because it is the last.
void registerGameScreens() {
    ui::registerScreen(ui::kDisplayScreen,
                       [](ui::MenuSystem& menus) { return std::make_unique<DisplayScreen>(menus); });
    ui::registerScreen(ui::kVideoScreen, [](ui::MenuSystem& menus) {
        return std::make_unique<VideoScreen>(menus, ui::kVideoScreen, kVideoFields, ui::kDisplayScreen,
                                             ui::kLightingScreen);
    });
    ui::registerScreen(ui::kLightingScreen, [](ui::MenuSystem& menus) {
        return std::make_unique<VideoScreen>(menus, ui::kLightingScreen, kLightingFields, ui::kVideoScreen, -1);
    });
}

}  // namespace tvx::launcher
