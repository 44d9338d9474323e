#pragma once
// The base of every menu screen. A screen shows one page of the retail menu
// art: a background, highlight images over its buttons, state images that
// show an option's value, small popups and text. Where its buttons lie comes
// from the page's two image maps: the ref map (numbered places where images
// go) and the hit map (clickable regions with their pick keys, first record
// wins). A pick key is byte 2 of a region's value moved to the top byte.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/menu_map.h"
#include "render/types.h"

union SDL_Event;

namespace tvx::ui {

class MenuSystem;

// Both maps hold the 20-byte records of a menu map file, in canvas pixels,
// edges inclusive.
using RefRect = assets::MenuMapRect;
using HitRect = assets::MenuMapRect;

// The pick key of a hit value: its bits 16 to 23 as the top byte.
constexpr std::int32_t pickKeyOf(std::uint32_t value) {
    return static_cast<std::int32_t>(((value >> 16) & 0xFFu) << 24);
}

struct Rollover {
    std::int32_t refId = 0;        // the ref rectangle it is drawn at
    std::int32_t pickKey = 0;      // the hit region that lights it; 0 for state and popup images
    std::int32_t optionIndex = 0;  // entry 1..47 of the retail settings record; 0 for none
    std::int32_t optionValue = 0;  // a state image shows at this value of the entry
    std::int32_t reverse = 0;      // non-zero: a click steps the option backwards
    bool blend = false;
    std::string image;
};

struct Popup {
    bool* visible = nullptr;  // the screen's own flag; cleared when the popup closes
    std::int32_t kind = 0;    // 0: information (any key or click closes it); else yes/no
    bool paper = false;       // a "shopper_" popup: the paper highlights
    std::int32_t rollover = 0;  // its image in the rollover list
    std::int32_t x = 0, y = 0;
};

struct PopupResult {
    std::int32_t popup = 0;  // 1 + the popup concerned; 0 when none is visible
    bool accepted = false;   // yes, or an information popup dismissed
    bool closed = false;     // it closed in this call
};

struct CanvasPoint {
    std::int32_t x = 0, y = 0;
    bool operator==(const CanvasPoint&) const = default;
};

class Screen {
public:
    Screen(MenuSystem& menus, std::int32_t id, std::string background, std::string hitName, std::string refName);
    virtual ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The operations the runtime calls, in the order of the virtual table;
    // see MenuSystem for when.
    virtual void drawHover(std::int32_t pickKey, std::int32_t dx, std::int32_t dy);
    virtual void drawOptionStates();
    virtual void onClick(std::int32_t pickKey) = 0;
    virtual void onHover(std::int32_t pickKey);
    virtual void update();
    virtual void enter() = 0;
    virtual void drawOverlay(std::int32_t pickKey);
    virtual void afterPresent();
    virtual void afterInput();
    virtual void leave();
    virtual void rawEvent(const SDL_Event& event);

    // Maps. kind 0 is the ref map (".REF"), 1 the hit map (".HIT"); a missing
    // or malformed file is logged and leaves the list empty.
    void loadMap(const std::string& imageName, std::int32_t kind, std::vector<assets::MenuMapRect>& out);
    // Both maps, then empty image lists: the first step of an enter operation.
    void loadRefMap();

    // Lists.
    std::int32_t addRollover(std::string image, std::int32_t rid, std::int32_t pickKey, std::int32_t optionIndex,
                             std::int32_t reverse, bool blend);
    std::int32_t addStateImage(std::string image, std::int32_t rid, std::int32_t optionIndex,
                               std::int32_t optionValue, bool blend);
    // The index of the popup's image in the rollover list.
    std::int32_t addPopup(std::string image, bool* visible, std::int32_t kind, std::int32_t x, std::int32_t y);
    // -1 for key 0 or no such rollover.
    std::int32_t findRollover(std::int32_t pickKey) const;
    // A bad rid is logged and gives a shared zero rectangle.
    const RefRect& refRect(std::int32_t rid) const;
    // 0 outside every region.
    std::int32_t hitAt(std::int32_t x, std::int32_t y) const;
    // The centre of the first hit region of the rid's clickable rollovers that
    // a click there really reaches; none when there is none.
    std::optional<CanvasPoint> buttonCenter(std::int32_t rid) const;

    // Drawing, untinted, through the menus' sprite cache.
    void drawImage(std::string_view image, std::int32_t x, std::int32_t y, bool blend);
    void drawRollover(std::int32_t index, std::int32_t x, std::int32_t y);
    void drawRefImage(std::int32_t index);
    // Font 1 for 1, else font 0; the text joins the frame's printed texts.
    void drawText(std::int32_t font, std::int32_t x, std::int32_t y, std::string_view text);
    void drawTextTinted(std::int32_t font, std::int32_t x, std::int32_t y, std::string_view text,
                        const render::Color& tint);
    std::int32_t textWidth(std::int32_t font, std::string_view text) const;

    // Options and popups.
    // Steps the option of the key's rollover; false when the key has none.
    bool cycleOption(std::int32_t pickKey);
    void drawPopups();
    // The yes/no highlight under the cursor; false without a visible popup.
    bool drawPopupButtons();
    PopupResult handlePopups();

    MenuSystem& menus;
    std::int32_t hoverKey = 0;  // the rollover that last played the hover sound
    std::int32_t id;
    std::string background;
    std::string hitName;
    std::string refName;
    std::vector<RefRect> refs;
    std::vector<HitRect> hits;
    std::vector<Rollover> rollovers;
    std::vector<Popup> popups;
};

}  // namespace tvx::ui
