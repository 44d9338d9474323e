// The launcher object, its layout, its fonts and text, and one drawn frame.

#include <cstdlib>

#include <SDL3/SDL.h>
#include <fmt/format.h>

#include "core/game_mount.h"
#include "core/log.h"
#include "core/path_text.h"
#include "core/vfs.h"
#include "launcher/launcher.h"
#include "render/backend.h"
#include "render/renderer.h"
#include "ui/sprite_cache.h"

namespace tvx::launcher {
namespace {

using render::Color;
using render::Rect;

// Channels run from 0 to 1 with opacity last, so the row and dimming colours below 1 let the
// background show through.
constexpr Color kClear{0.05f, 0.05f, 0.06f, 1.0f};
constexpr Color kDim{0.0f, 0.0f, 0.0f, 0.7f};
constexpr Color kPlain{0.07f, 0.07f, 0.09f, 1.0f};
constexpr Color kBand{0.3f, 0.08f, 0.03f, 1.0f};
constexpr Color kTitle{1.0f, 0.55f, 0.12f, 1.0f};
constexpr Color kRowLit{1.0f, 0.55f, 0.1f, 0.3f};
constexpr Color kRowNormal{0.0f, 0.0f, 0.0f, 0.45f};
constexpr Color kBoxLit{0.85f, 0.32f, 0.08f, 0.95f};
constexpr Color kBoxNormal{0.55f, 0.16f, 0.05f, 0.85f};
constexpr Color kDisabled{0.2f, 0.2f, 0.2f, 0.8f};
constexpr Color kLabel{0.86f, 0.86f, 0.86f, 1.0f};
constexpr Color kDimText{0.55f, 0.55f, 0.55f, 1.0f};
constexpr Color kValue{1.0f, 0.83f, 0.35f, 1.0f};
constexpr Color kOk{0.45f, 0.92f, 0.45f, 1.0f};
constexpr Color kError{1.0f, 0.38f, 0.32f, 1.0f};
constexpr Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};

constexpr const char* kBackground = "menu/main/main_background.jpg";

void fill(ui::SpriteCache& sprites, const Rect& r, const Color& c) {
    sprites.fillRect(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w),
                     static_cast<float>(r.h), c);
}

// The font must be set. Callers ask fontCovers first, and because reloadGameData keeps both sizes
// or neither, a true answer vouches for the small font too.
const ui::GlyphTable& glyphsOf(const std::optional<LauncherFont>& font) { return font->glyphs; }

}  // namespace

// Turns the glyphs white and keeps their alpha, so that the colour given at drawing time decides
// how the text looks. The name becomes the start of the glyphs' cache keys and must differ between
// sizes, or one size would show the other's images.
std::optional<LauncherFont> loadLauncherFont(const core::Vfs& vfs, std::string& error, double scale,
                                             const std::string& name) {
    std::optional<ui::GlyphTable> glyphs = ui::BitmapFont::load(vfs, ui::kGameFontFolder, scale, error);
    if (!glyphs) return std::nullopt;
    for (ui::Glyph& glyph : *glyphs) {
        if (glyph.image.pixels.size() < 4) continue;
        // Pixels are four bytes each; the fourth, the alpha, is left alone because it holds the
        // letter's shape.
        for (std::size_t i = 0; i + 3 < glyph.image.pixels.size(); i += 4) {
            glyph.image.pixels[i] = glyph.image.pixels[i + 1] = glyph.image.pixels[i + 2] = 255;
        }
    }
    return LauncherFont{std::move(*glyphs), name};
}

// Shortens the home folder to "~": with HOME=/home/al/ the trailing slash is dropped and
// /home/al/games becomes ~/games. The result is for display and cannot be opened as a path.
std::string displayPath(const std::string& text) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return text;
    std::string prefix = home;
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (!text.starts_with(prefix)) return text;
    // Only a whole folder name: /home/al is no prefix of /home/alice.
    if (text.size() > prefix.size() && text[prefix.size()] != '/' && prefix != "/") return text;
    // With HOME=/ the slash is kept, so /games becomes ~/games and not ~games.
    return "~" + text.substr(prefix == "/" ? 0 : prefix.size());
}

// The model is held by reference and must outlive the launcher. Loading the game data here also
// creates the sprite cache, which the drawing code uses without a null check.
Launcher::Launcher(Model& m) : model(m), vfs(std::make_unique<core::Vfs>()) { reloadGameData(); }

Launcher::~Launcher() {
    releaseRenderer();
    // The worker goes first of the members: the end waits for an import.
    if (worker.joinable()) worker.join();
}

// A null renderer detaches the launcher, and the model keeps the GPU details it already had. The
// sprite cache holds its own copy of the pointer, so both are set together.
void Launcher::setRenderer(render::IRenderer* r) {
    renderer = r;
    if (sprites) sprites->renderer = r;
    if (r == nullptr) return;
    model.setGpuInfo(std::string(render::backendName(r->backend())), r->info().device, r->info().maxAnisotropy);
}

// Cached images are released before the pointer is dropped. From then on draw still polls but
// returns before drawing.
void Launcher::releaseRenderer() {
    if (sprites) sprites->releaseAll();
    renderer = nullptr;
}

// Rebuilds all that depends on the game folder. The sprite cache holds a raw pointer to the vfs,
// so it is destroyed before the vfs is replaced and made again at the end, even when no game data
// could be mounted.
void Launcher::reloadGameData() {
    if (sprites) {
        sprites->releaseAll();
        sprites.reset();
    }
    largeFont.reset();
    smallFont.reset();
    vfs = std::make_unique<core::Vfs>();
    if (model.folderCheck.ok && model.gameDir) {
        std::string error;
        if (core::mountGameData(*vfs, *model.gameDir, {}, error)) {
            largeFont = loadLauncherFont(*vfs, error, 0.53, "lfont_l");
            if (largeFont) smallFont = loadLauncherFont(*vfs, error, 0.35, "lfont_s");
            // Both sizes or neither: fontCovers looks at the large font alone, and text drawing
            // then uses the small one unchecked.
            if (!largeFont || !smallFont) {
                core::logWarn("launcher: menu font unavailable ({}); built-in font used", error);
                largeFont.reset();
                smallFont.reset();
            }
        } else {
            core::logWarn("launcher: game data not mounted: {}", error);
            // A failed mount may have added part of the data, so an empty vfs takes its place.
            vfs = std::make_unique<core::Vfs>();
        }
    }
    sprites = std::make_unique<ui::SpriteCache>(vfs.get());
    sprites->renderer = renderer;
}

// Positions are on the fixed 800 by 600 canvas. The order here matters, because hover and focus
// are indices into rows. Rows added without minus and plus boxes keep empty ones.
void Launcher::buildLayout() {
    rows.clear();
    const auto add = [this](std::int32_t field, Rect rect, Rect minus = {}, Rect plus = {}) {
        rows.push_back({field, rect, minus, plus});
    };
    add(kGameDir, {20, 56, 512, 26});
    add(kImportCd, {540, 56, 156, 26});
    add(kBrowse, {704, 56, 76, 26});
    // Relies on the fields from kRenderer (1) to kConfineMouse (15) being consecutive. The rows
    // are 25 apart, so the last starts at 136 + 25 * 14 = 486; a sixteenth would reach the GPU
    // line at 518.
    for (std::int32_t i = 0; i < 15; ++i) {
        add(kRenderer + i, {20, 136 + 25 * i, 370, 24}, {180, 138 + 25 * i, 20, 20}, {366, 138 + 25 * i, 20, 20});
    }
    // Fields 16 to 20, the four volumes and the audio device, 30 apart; the last starts at 256,
    // above the CONTROLS title at 292.
    for (std::int32_t i = 0; i < 5; ++i) {
        add(kMasterVolume + i, {410, 136 + 30 * i, 370, 26}, {570, 138 + 30 * i, 22, 22},
            {754, 138 + 30 * i, 22, 22});
    }
    add(kController, {410, 316, 370, 26}, {570, 318, 22, 22}, {754, 318, 22, 22});
    add(kConfigureControls, {410, 346, 370, 26});
    add(kImportSaves, {530, 452, 130, 26});
    add(kOpenSaves, {668, 452, 112, 26});
    add(kLaunch, {440, 528, 160, 48});
    add(kQuit, {620, 528, 160, 48});
}

// One missing glyph sends the whole string to the built-in font, so a line does not mix two fonts.
// A space needs no glyph. Text is tested byte by byte, and the cast keeps bytes above 127 from
// becoming negative indices.
bool Launcher::fontCovers(const std::string& text) const {
    if (!largeFont) return false;
    const ui::GlyphTable& glyphs = glyphsOf(largeFont);
    for (const char c : text) {
        if (c != ' ' && !glyphs[static_cast<unsigned char>(c)].loaded) return false;
    }
    return true;
}

// The height of the capital A stands for the line. Without a font the 9 and 14 pixel cells of
// drawText apply.
std::int32_t Launcher::lineHeight(bool small) const {
    const std::optional<LauncherFont>& font = small ? smallFont : largeFont;
    if (!font) return small ? 9 : 14;
    const ui::Glyph& a = font->glyphs[static_cast<unsigned char>('A')];
    return a.loaded ? a.height : 12;
}

// Makes the same fontCovers choice as drawText, so that centring and trimming measure what will be
// drawn. In the built-in font a byte is one cell: "ABC" is 27 wide when small and 42 when large.
std::int32_t Launcher::textWidth(const std::string& text, bool small) const {
    if (fontCovers(text)) return ui::BitmapFont::textWidth(glyphsOf(small ? smallFont : largeFont), text);
    return static_cast<std::int32_t>(text.size()) * (small ? 9 : 14);
}

void Launcher::drawText(const std::string& text, std::int32_t x, std::int32_t y, bool small, const Color& color) {
    if (text.empty()) return;
    if (fontCovers(text)) {
        const LauncherFont& font = small ? *smallFont : *largeFont;
        for (const ui::GlyphQuad& q : ui::BitmapFont::layout(font.glyphs, text, x, y)) {
            // The font name and character code form the key, so a large A is "lfont_l65" and a
            // small one "lfont_s65".
            const std::string key = font.name + std::to_string(q.c);
            const ui::UiImage* image = sprites->fromImage(key, font.glyphs[q.c].image);
            sprites->drawScaled(image, static_cast<float>(q.x), static_cast<float>(q.y),
                                static_cast<float>(q.width), static_cast<float>(q.height), true, color);
        }
        return;
    }
    // The prefix keeps these keys apart from glyph keys and file names in the same cache. One
    // image serves both sizes: "SAVES" is 80 by 16 pixels and is scaled to 70 by 14 or 45 by 9.
    const ui::UiImage* image = sprites->fromImage("ltext:" + text, fallbackTextImage(text));
    const std::int32_t unit = small ? 9 : 14;
    sprites->drawScaled(image, static_cast<float>(x), static_cast<float>(y),
                        static_cast<float>(static_cast<std::int32_t>(text.size()) * unit), static_cast<float>(unit),
                        true, color);
}

// Trims one byte at a time until the text and its dots fit. With the small built-in font and 90
// pixels, 12 characters (108) become 7 and "...", exactly 90. At least one byte stays, so a very
// narrow space can still overflow. keepEnd drops the start instead, which suits paths, whose last
// folders tell the most.
void Launcher::drawTextFitted(std::string text, std::int32_t x, std::int32_t y, std::int32_t maxWidth, bool small,
                              const Color& color, bool keepEnd) {
    if (textWidth(text, small) > maxWidth) {
        if (keepEnd) {
            while (text.size() >= 2 && textWidth("..." + text, small) > maxWidth) text.erase(0, 1);
            text = "..." + text;
        } else {
            while (text.size() >= 2 && textWidth(text + "...", small) > maxWidth) text.pop_back();
            text += "...";
        }
    }
    drawText(text, x, y, small, color);
}

// Text wider than the rectangle sticks out on both sides, as nothing is cut here.
void Launcher::drawTextCentered(const std::string& text, const Rect& rect, bool small, const Color& color) {
    const std::int32_t y = rect.y + (rect.h - lineHeight(small)) / 2;
    const std::int32_t x = rect.x + (rect.w - textWidth(text, small)) / 2;
    drawText(text, x, y, small, color);
}

// The disabled colour wins over the highlight, so a button that cannot be used does not light up
// under the mouse.
void Launcher::drawButton(const Row& row, bool highlighted, bool enabled) {
    fill(*sprites, row.rect, !enabled ? kDisabled : highlighted ? kBoxLit : kBoxNormal);
    const bool small = row.field != kLaunch && row.field != kQuit;
    drawTextCentered(fieldLabel(row.field), row.rect, small, enabled ? kLabel : kDimText);
}

void Launcher::drawValueRow(const Row& row, bool highlighted) {
    fill(*sprites, row.rect, highlighted ? kRowLit : kRowNormal);
    drawText(fieldLabel(row.field), row.rect.x + 8, row.rect.y + (row.rect.h - lineHeight(true)) / 2, true, kLabel);
    fill(*sprites, row.minus, highlighted ? kBoxLit : kBoxNormal);
    drawTextCentered("-", row.minus, true, kLabel);
    fill(*sprites, row.plus, highlighted ? kBoxLit : kBoxNormal);
    drawTextCentered("+", row.plus, true, kLabel);
    const Rect area{row.minus.x + row.minus.w, row.rect.y, row.plus.x - (row.minus.x + row.minus.w), row.rect.h};
    // The value gets the gap between the two boxes less 7 pixels. In a graphics row that is 366 -
    // 200 - 7 = 159, and the text must stay below it: 17 small built-in characters (153) fit,
    // while 18 (162) are cut to 14 and the dots.
    const std::int32_t room = area.w - 7;
    std::string text = model.displayText(row.field);
    if (textWidth(text, true) >= room) {
        while (text.size() >= 2 && textWidth(text + "...", true) >= room) text.pop_back();
        text += "...";
    }
    drawTextCentered(text, area, true, kValue);
}

// Draws the text once with SDL's 8 by 8 debug font at double size and keeps the image under its
// text. If SDL cannot create the surface or renderer, the transparent image is kept instead and
// the text stays invisible.
const core::Image& Launcher::fallbackTextImage(const std::string& text) {
    const std::string key = fmt::format("{}|{}", text, 2);
    const auto found = textCache.find(key);
    if (found != textCache.end()) return found->second;
    core::Image image;
    // Empty text still gets a width of 1, since a surface needs a size.
    image.width = std::max<std::int32_t>(1, 16 * static_cast<std::int32_t>(text.size()));
    image.height = 16;
    image.pixels.assign(static_cast<std::size_t>(image.width) * 16 * 4, 0);
    SDL_Surface* surface = SDL_CreateSurface(image.width, image.height, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* soft = surface != nullptr ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (soft != nullptr) {
        SDL_SetRenderDrawColor(soft, 0, 0, 0, 0);
        SDL_RenderClear(soft);
        SDL_SetRenderScale(soft, 2.0f, 2.0f);
        SDL_SetRenderDrawColor(soft, 255, 255, 255, 255);
        SDL_RenderDebugText(soft, 0, 0, text.c_str());
        // SDL queues drawing commands; without the flush the surface could be read before the text
        // is in it.
        SDL_FlushRenderer(soft);
        SDL_DestroyRenderer(soft);
        const auto row = static_cast<std::size_t>(image.width) * 4;
        for (std::int32_t y = 0; y < image.height; ++y) {
            // Copied row by row because the surface's pitch may be larger than four bytes per
            // pixel times the width.
            const auto* source = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
            std::copy(source, source + row, image.pixels.begin() + static_cast<std::ptrdiff_t>(row * y));
        }
    }
    if (surface != nullptr) SDL_DestroySurface(surface);
    return textCache.emplace(key, std::move(image)).first->second;
}

// Names the first device and counts the rest, so three devices end in " (+2)".
std::string Launcher::controllersLine() const {
    const std::vector<std::string>& names = model.controllerNames;
    if (names.empty()) return "No joystick, gamepad or wheel connected";
    std::string line = fmt::format("Connected: {}", names.front());
    if (names.size() > 1) line += fmt::format(" (+{})", names.size() - 1);
    return line;
}

void Launcher::drawRows() {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const auto index = static_cast<std::int32_t>(i);
        // The mouse and the keyboard keep separate positions, so two rows can be lit at once.
        const bool lit = index == hover || index == focus;
        if (row.field == kGameDir) {
            fill(*sprites, row.rect, lit ? kRowLit : kRowNormal);
            drawText(fieldLabel(kGameDir), row.rect.x + 8, row.rect.y + (row.rect.h - lineHeight(true)) / 2, true,
                     kLabel);
            const std::string folder = model.gameDir ? displayPath(core::pathToUtf8(*model.gameDir)) : "(not set)";
            drawTextFitted(folder, row.rect.x + 160, row.rect.y + (row.rect.h - lineHeight(true)) / 2,
                           row.rect.w - 168, true, kValue, true);
        } else if (isActionField(row.field)) {
            // Both need a folder that passed its check. This decides the look alone; the other
            // buttons stay enabled so that a folder can still be chosen.
            const bool needsData = row.field == kConfigureControls || row.field == kLaunch;
            drawButton(row, lit, needsData ? model.folderCheck.ok : true);
        } else {
            drawValueRow(row, lit);
        }
    }
}

void Launcher::drawTexts() {
    drawTextFitted(model.gameDataLine(), 24, 88, 752, true, model.folderCheck.ok ? kOk : kError, false);
    drawText("GRAPHICS", 20, 112, false, kTitle);
    drawText("AUDIO", 410, 112, false, kTitle);
    drawText("CONTROLS", 410, 292, false, kTitle);
    drawText("SAVES", 410, 400, false, kTitle);
    drawTextFitted(model.gpuLine(), 24, 518, 366, true, kLabel, false);
    drawTextFitted(controllersLine(), 414, 378, 366, true, kDimText, false);
    drawTextFitted(displayPath(core::pathToUtf8(model.savesDir)), 414, 428, 366, true, kLabel, true);
    // The status and the last save error share one line, and a status hides the error until it is
    // cleared.
    if (!status.empty()) {
        drawTextFitted(status, 414, 488, 366, true, statusIsError ? kError : kOk, false);
    } else if (!model.lastError.empty()) {
        drawTextFitted(model.lastError, 414, 488, 366, true, kError, false);
    }
    drawText("Mouse, or arrows + Enter", 20, 540, true, kDimText);
    drawText("Graphics apply on launch. Esc quits.", 20, 556, true, kDimText);
}

// Draws one frame on the 800 by 600 canvas, back to front. The dialog and the import are polled
// before the renderer is checked, so their results arrive even when no frame can be drawn.
void Launcher::draw(std::int32_t width, std::int32_t height) {
    pollDialog();
    pollImport();
    if (rows.empty()) buildLayout();
    // When beginFrame fails there is no frame to end, so endFrame is skipped as well.
    if (renderer == nullptr || !renderer->beginFrame(kClear)) return;
    sprites->beginCanvas(width, height);
    // Without mounted game data the picture is missing as a matter of course, so the vfs is asked
    // first; a picture that fails to load also leads to the plain panel.
    const ui::UiImage* background = vfs->exists(kBackground) ? sprites->get(kBackground) : nullptr;
    if (background != nullptr) {
        sprites->drawScaled(background, 0, 0, 800, 600, false, kWhite);
        sprites->fillRect(0, 0, 800, 600, kDim);
    } else {
        sprites->fillRect(0, 0, 800, 600, kPlain);
        sprites->fillRect(0, 0, 800, 44, kBand);
    }
    drawTextCentered("TORVEX: VELMORINE", {0, 8, 800, 30}, false, kTitle);
    drawRows();
    drawTexts();
    renderer->endFrame();
}

}  // namespace tvx::launcher
