/*
 * Holds what the menu screens share: loading a page's two image maps, keeping its lists of images
 * and popups, drawing them, and taking the popups' input. loadRefMap() comes first, since it fills
 * the maps and empties the lists; the add functions then register images and return their indices.
 * A pick key found by hitAt() leads through findRollover() to an image, whose ref id gives its
 * place through refRect(). Popups share the image list and point at flags owned by the screen: the
 * screen raises a flag, drawPopups() shows the image, and handlePopups() takes the reply and
 * lowers the flag.
 */
#include "ui/screen.h"

#include <fmt/format.h>

#include "audio/ui_sounds.h"
#include "core/log.h"
#include "core/vfs.h"
#include "ui/menu_system.h"
#include "ui/retail_options.h"

namespace tvx::ui {

namespace {

constexpr render::Color kUntinted{1, 1, 1, 1};

// Where the yes and no buttons of a yes/no popup lie, from its top-left.
struct PopupButton {
    std::uint32_t left, top, right, bottom;  // cursor range, inclusive
    std::int32_t drawX, drawY;
    const char* image;
    const char* paperImage;
};
// For a popup at (212, 194) this covers x 288 to 356 and y 265 to 298.
constexpr PopupButton kYesButton{76, 71, 144, 104, 76, 71, "menu\\generic\\popup_yes_roll.JPG",
                                 "menu\\generic\\popup_paper_yes_roll.JPG"};
constexpr PopupButton kNoButton{246, 70, 314, 104, 246, 70, "menu\\generic\\popup_no_roll.JPG",
                                "menu\\generic\\popup_paper_no_roll.JPG"};

// Unsigned differences: a cursor left of or above the popup never matches.
bool cursorOn(const MenuSystem& menus, const Popup& popup, const PopupButton& button) {
    // With the popup at x 212 and the cursor at 200 the difference wraps to 4294967284, beyond the
    // right edge of both buttons.
    const std::uint32_t dx = static_cast<std::uint32_t>(menus.cursorX) - static_cast<std::uint32_t>(popup.x);
    const std::uint32_t dy = static_cast<std::uint32_t>(menus.cursorY) - static_cast<std::uint32_t>(popup.y);
    return button.left <= dx && dx <= button.right && button.top <= dy && dy <= button.bottom;
}

bool isVisible(const Popup& popup) { return popup.visible != nullptr && *popup.visible; }

// Only for a popup that passed isVisible(), which also rules out a null flag. The number is the
// index plus 1, since 0 stands for no popup.
PopupResult closePopup(Popup& popup, std::size_t index, bool accepted) {
    *popup.visible = false;
    return {static_cast<std::int32_t>(index + 1), accepted, true};
}

}  // namespace

Screen::Screen(MenuSystem& m, std::int32_t screenId, std::string bg, std::string hit, std::string ref)
    : menus(m), id(screenId), background(std::move(bg)), hitName(std::move(hit)), refName(std::move(ref)) {}

Screen::~Screen() = default;

void Screen::drawHover(std::int32_t pickKey, std::int32_t dx, std::int32_t dy) {
    if (pickKey == 0) return;
    const std::int32_t index = findRollover(pickKey);
    if (index < 0) return;
    // The sound plays when the lit button changes, not in every frame. Leaving a button does not
    // reset hoverKey, so coming straight back to the same one stays silent.
    if (pickKey != hoverKey) {
        menus.playSound(static_cast<std::int32_t>(audio::UiSound::MouseOver));
        hoverKey = pickKey;
    }
    const Rollover& r = rollovers[static_cast<std::size_t>(index)];
    const RefRect& at = refRect(r.refId);
    drawImage(r.image, static_cast<std::int32_t>(at.left) + dx, static_cast<std::int32_t>(at.top) + dy, r.blend);
}

void Screen::drawOptionStates() {
    for (std::size_t i = 0; i < rollovers.size(); ++i) {
        const Rollover& r = rollovers[i];
        // Clickable rollovers belong to drawHover(), and option 0 marks images drawn by other
        // means, such as popups. Without a settings record no state image shows, as the value
        // below stays empty.
        if (r.pickKey != 0 || r.optionIndex == 0) continue;
        const auto value = optionValue(menus.settings(), r.optionIndex);
        if (value && *value == r.optionValue) drawRefImage(static_cast<std::int32_t>(i));
    }
}

void Screen::onHover(std::int32_t) {}
void Screen::update() {}
void Screen::drawOverlay(std::int32_t) {}
void Screen::afterPresent() {}
void Screen::afterInput() {}
void Screen::leave() {}
void Screen::rawEvent(const SDL_Event&) {}

void Screen::loadMap(const std::string& imageName, std::int32_t kind, std::vector<assets::MenuMapRect>& out) {
    out.clear();
    if (imageName.empty() || menus.vfs == nullptr) return;
    const std::string path = assets::menuMapPath(imageName, kind == 1);
    const auto bytes = menus.vfs->read(path);
    if (!bytes) {
        core::logError("ui: {} not found", path);
        return;
    }
    std::string error;
    auto map = assets::readMenuMap(*bytes, error);
    if (!map) {
        core::logError("ui: {}: {}", path, error);
        return;
    }
    out = std::move(map->rects);
}

// Popups refer to their images by index in rollovers, so the two lists must be emptied together.
// Clearing hoverKey lets the first hover after a reload sound again.
void Screen::loadRefMap() {
    loadMap(refName, 0, refs);
    loadMap(hitName, 1, hits);
    rollovers.clear();
    popups.clear();
    hoverKey = 0;
}

std::int32_t Screen::addRollover(std::string image, std::int32_t rid, std::int32_t pickKey,
                                 std::int32_t optionIndex, std::int32_t reverse, bool blend) {
    // A bad key is only logged: the image is still added and gets its index. With a duplicate,
    // findRollover() keeps returning the earlier entry.
    if (pickKey == 0 || findRollover(pickKey) >= 0) {
        core::logError("ui: screen 0x{:02x}: rollover {} needs a unique non-zero pick key", id, image);
    }
    rollovers.push_back({rid, pickKey, optionIndex, 0, reverse, blend, std::move(image)});
    return static_cast<std::int32_t>(rollovers.size() - 1);
}

std::int32_t Screen::addStateImage(std::string image, std::int32_t rid, std::int32_t optionIndex,
                                   std::int32_t value, bool blend) {
    rollovers.push_back({rid, 0, optionIndex, value, 0, blend, std::move(image)});
    return static_cast<std::int32_t>(rollovers.size() - 1);
}

std::int32_t Screen::addPopup(std::string image, bool* visible, std::int32_t kind, std::int32_t x, std::int32_t y) {
    // Has to be looked up before the name is moved away on the next line.
    const bool paper = image.find("shopper_") != std::string::npos;
    const std::int32_t index = addStateImage(std::move(image), 0, 0, 0, false);
    // Position in this list counts: drawPopups() shows the first visible one, and handlePopups()
    // reports the index plus 1.
    popups.push_back({visible, kind, paper, index, x, y});
    return index;
}

std::int32_t Screen::findRollover(std::int32_t pickKey) const {
    // State and popup images carry key 0, so a search for 0 would otherwise return one of them.
    if (pickKey == 0) return -1;
    for (std::size_t i = 0; i < rollovers.size(); ++i) {
        if (rollovers[i].pickKey == pickKey) return static_cast<std::int32_t>(i);
    }
    return -1;
}

const RefRect& Screen::refRect(std::int32_t rid) const {
    // Static, so the returned reference outlives the call; an image with a bad rid lands at the
    // canvas origin.
    static const RefRect zero{};
    if (rid < 0 || static_cast<std::size_t>(rid) >= refs.size()) {
        core::logError("ui: screen 0x{:02x}: rid {} >= numRefs {}", id, rid, refs.size());
        return zero;
    }
    return refs[static_cast<std::size_t>(rid)];
}

std::int32_t Screen::hitAt(std::int32_t x, std::int32_t y) const { return pickKeyOf(assets::hitTest(hits, x, y)); }

std::optional<CanvasPoint> Screen::buttonCenter(std::int32_t rid) const {
    if (rid < 0 || static_cast<std::size_t>(rid) >= refs.size()) return std::nullopt;
    for (const Rollover& r : rollovers) {
        if (r.refId != rid || r.pickKey == 0) continue;
        for (const HitRect& h : hits) {
            if (pickKeyOf(h.value) != r.pickKey) continue;
            const auto x = static_cast<std::int32_t>((h.left + h.right) / 2);
            const auto y = static_cast<std::int32_t>((h.top + h.bottom) / 2);
            // An earlier region may overlap this centre and take the click; the search then moves
            // on to the next region with the same key.
            if (hitAt(x, y) == r.pickKey) return CanvasPoint{x, y};
        }
    }
    return std::nullopt;
}

void Screen::drawImage(std::string_view image, std::int32_t x, std::int32_t y, bool blend) {
    menus.sprites.draw(menus.sprites.get(image), static_cast<float>(x), static_cast<float>(y), blend, kUntinted);
}

void Screen::drawRollover(std::int32_t index, std::int32_t x, std::int32_t y) {
    if (index < 0 || static_cast<std::size_t>(index) >= rollovers.size()) return;
    const Rollover& r = rollovers[static_cast<std::size_t>(index)];
    drawImage(r.image, x, y, r.blend);
}

void Screen::drawRefImage(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= rollovers.size()) return;
    const Rollover& r = rollovers[static_cast<std::size_t>(index)];
    const RefRect& at = refRect(r.refId);
    drawImage(r.image, static_cast<std::int32_t>(at.left), static_cast<std::int32_t>(at.top), r.blend);
}

void Screen::drawText(std::int32_t font, std::int32_t x, std::int32_t y, std::string_view text) {
    menus.printedTexts.push_back(text);
    // The ui:: prefix is needed, because inside the class the plain name finds the member
    // function, which takes other arguments.
    ui::drawText(menus.fonts[font == 1 ? 1 : 0], menus.sprites, text, x, y);
}

void Screen::drawTextTinted(std::int32_t font, std::int32_t x, std::int32_t y, std::string_view text,
                            const render::Color& tint) {
    menus.printedTexts.push_back(text);
    ui::drawTextTinted(menus.fonts[font == 1 ? 1 : 0], menus.sprites, text, x, y, tint);
}

std::int32_t Screen::textWidth(std::int32_t font, std::string_view text) const {
    return BitmapFont::textWidth(menus.fonts[font == 1 ? 1 : 0].glyphs, text);
}

bool Screen::cycleOption(std::int32_t pickKey) {
    const std::int32_t index = findRollover(pickKey);
    if (index < 0) return false;
    const Rollover& r = rollovers[static_cast<std::size_t>(index)];
    if (r.optionIndex == 0) return false;
    return stepOption(menus.settings(), r.optionIndex, r.reverse != 0);
}

void Screen::drawPopups() {
    for (const Popup& p : popups) {
        if (!isVisible(p)) continue;
        if (p.rollover >= 0 && static_cast<std::size_t>(p.rollover) < rollovers.size()) {
            drawImage(rollovers[static_cast<std::size_t>(p.rollover)].image, p.x, p.y, false);
        }
        return;
    }
}

bool Screen::drawPopupButtons() {
    for (const Popup& p : popups) {
        if (!isVisible(p)) continue;
        // An information popup has no buttons to light, yet still counts as visible.
        if (p.kind == 0) return true;
        for (const PopupButton* button : {&kYesButton, &kNoButton}) {
            if (!cursorOn(menus, p, *button)) continue;
            drawImage(p.paper ? button->paperImage : button->image, p.x + button->drawX, p.y + button->drawY, false);
            break;
        }
        return true;
    }
    return false;
}

// Goes through the visible popups in order and stops at the first that closes. If none closes, the
// result names the last visible one with closed false, which lets a screen hold back its own input
// while a popup is open.
PopupResult Screen::handlePopups() {
    std::int32_t last = 0;
    KeyState& keys = menus.keys;
    for (std::size_t i = 0; i < popups.size(); ++i) {
        Popup& p = popups[i];
        if (!isVisible(p)) continue;
        last = static_cast<std::int32_t>(i + 1);
        if (p.kind != 0) {
            if (menus.clicked) {
                // The click is used up even when it misses both buttons. A hit is posted as the Y
                // or N key, so mouse and keyboard share the two checks below.
                menus.clicked = false;
                if (cursorOn(menus, p, kYesButton)) {
                    keys.post(kDikY);
                } else if (cursorOn(menus, p, kNoButton)) {
                    keys.post(kDikN);
                }
            }
            if (keys.consume(kDikY)) return closePopup(p, i, true);
            if (keys.consume(kDikN)) return closePopup(p, i, false);
            continue;
        }
        if (keys.consume(kDikEscape)) return closePopup(p, i, true);
        // The first key found closes the popup and ends the search, so one call takes a single
        // key.
        for (int code = 1; code <= 255; ++code) {
            if (keys.consume(code)) return closePopup(p, i, true);
        }
        if (menus.clicked) {
            menus.clicked = false;
            return closePopup(p, i, true);
        }
    }
    return {last, false, false};
}

}  // namespace tvx::ui
