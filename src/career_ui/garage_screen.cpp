// The garage (screen 12): the career's home. The current car turns on the
// car stage with its figures; the part shelf below, fourteen places a page;
// the parts installed in one of the three slot groups on the car block. Parts
// are dragged between the shelf and the car, sold, and the buttons lead to
// the other career screens, the showroom and the test track.

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <map>
#include <string>

#include "audio/ui_sounds.h"
#include "career_ui/car_stage.h"
#include "career_ui/screen_flow.h"
#include "career_ui/screen_parts.h"
#include "core/vfs.h"
#include "game/career.h"
#include "game/career_tables.h"
#include "game/game_data.h"
#include "game/text_helpers.h"
#include "race/race_builders.h"
#include "race/race_setup.h"
#include "ui/menu_system.h"

namespace tvx::career_ui {

namespace {

// Played on the first visit and by the voice tip button. The exits from the screen stop it, so it
// does not talk over the next one.
constexpr auto kVoiceOver = static_cast<std::int32_t>(audio::UiSound::GarageScreen);
constexpr auto kWorkOnIt = static_cast<std::int32_t>(audio::UiSound::WorkOnIt);
constexpr auto kKeyHit = static_cast<std::int32_t>(audio::UiSound::KeyHit);
constexpr std::int32_t kVoiceHint = 12;
// The flowMode value under which Escape and the race button lead to the lobby, and the showroom
// and test track buttons do nothing.
constexpr std::int32_t kNetworkFlow = 3;

constexpr std::int32_t kShelfPlaces = 14;
constexpr std::int32_t kSlotItem = 14;  // selected = 14 + catalogue slot
// The reference of each shelf place, in step with kShelfHits: place 7 is drawn at reference 18 and
// picked by key 0xD4. Both tables must keep the same order.
constexpr std::array<std::int32_t, kShelfPlaces> kShelfRefs{7, 8, 9, 10, 11, 12, 13, 18, 19, 20, 21, 22, 23, 24};
constexpr std::array<std::uint8_t, kShelfPlaces> kShelfHits{0xF4, 0xF0, 0xEC, 0xE8, 0xE4, 0xE0, 0xDC,
                                                            0xD4, 0xD0, 0xCC, 0xC8, 0xC4, 0xC0, 0xBC};
// The text lines of the info area, top line first, as drawSlotLines fills them. drawPartData
// writes to the same references by number.
constexpr std::array<std::int32_t, 7> kInfoRefs{4, 6, 14, 15, 17, 25, 26};

// State images, in the order enter adds them.
enum Image : std::int32_t { kSelect, kWorn, kBroken, kBodyBlock, kChassisBlock, kEngineBlock, kVoiceTip };
// Indexed by slot group: 0 engine, 1 body, 2 chassis. The pictures are numbered in another order,
// so the group cannot be used as an image number directly.
constexpr std::array<std::int32_t, 3> kBlockImages{kEngineBlock, kBodyBlock, kChassisBlock};

constexpr std::int32_t key(std::uint32_t topByte) { return static_cast<std::int32_t>(topByte << 24); }

// Where the car turns and is drawn on the canvas.
constexpr float kStageX = 472.65625f, kStageY = 327.34375f, kStageW = 283.59375f, kStageH = 212.5f;

// Drops onto the car or off it: a removal up to y 246, an install from 246.
constexpr std::int32_t kCarAreaBottom = 246;
// The two areas share row 246. A part pulled off the car and dropped at y 246 is removed, and a
// shelf part dropped there is installed; at 245 the shelf part is not.
constexpr std::int32_t kShelfAreaTop = 246;

// ref is both the button's place on the canvas and its case in onButton; key is the top byte of
// its pick key.
struct RolloverSpec {
    const char* image;
    std::int32_t ref;
    std::uint32_t key;
};
constexpr RolloverSpec kRollovers[] = {
    {"menu\\garage\\garage_sellparts_roll.JPG", 0, 0xFC},
    {"menu\\generic\\voicetip_roll.JPG", 2, 0xFF},
    {"menu\\garage\\garage_shelf_uparrow_roll.JPG", 5, 0xD8},
    {"menu\\garage\\garage_shelf_downarrow_roll.JPG", 16, 0xB8},
    {"menu\\garage\\garage_sellcar_roll.JPG", 28, 0xF8},
    {"menu\\garage\\garage_parts_store_roll.JPG", 29, 0x94},
    {"menu\\garage\\garage_carselect_leftarrow_roll.JPG", 30, 0x90},
    {"menu\\garage\\garage_carselect_rightarrow_roll.JPG", 31, 0x8C},
    {"menu\\garage\\garage_paintshop_roll.JPG", 38, 0x74},
    {"menu\\garage\\garage_shopper_roll.JPG", 40, 0x70},
    {"menu\\garage\\garage_calendar_roll.JPG", 46, 0x44},
    {"menu\\garage\\garage_race_roll.JPG", 62, 0x38},
    {"menu\\garage\\garage_profiles_roll.JPG", 63, 0x48},
    {"menu\\garage\\garage_viewcar_roll.JPG", 64, 0x40},
    {"menu\\garage\\garage_testrack_roll.JPG", 65, 0x3C},
};

// 0..13 for a shelf key, else -1.
std::int32_t shelfPlaceOf(std::int32_t pickKey) {
    // Unsigned, so that the shift by 24 leaves just the top byte; a negative signed key would
    // bring its sign bits along.
    const auto k = static_cast<std::uint32_t>(pickKey);
    // Shelf keys use the top byte alone. 0xD4000000 is place 7, while 0xD4000001 is no shelf
    // place.
    if ((k & 0x00FFFFFFu) != 0) return -1;
    for (std::size_t p = 0; p < kShelfHits.size(); ++p) {
        if (kShelfHits[p] == (k >> 24)) return static_cast<std::int32_t>(p);
    }
    return -1;
}

// The central state is selected, which names a shelf place or a car slot for clicks, drags, sales
// and the info text alike. Dragging is polled while drawing, clicks arrive through onClick, and
// popups suspend both. A change of car is done by entering the garage again, which rebuilds the
// pictures and the stage.
class GarageScreen final : public ui::Screen {
public:
    explicit GarageScreen(ui::MenuSystem& m)
        : Screen(m, kGarageScreen, "menu\\garage\\garage_background.jpg", "menu\\garage\\garage_hit.tga",
                 "menu\\garage\\garage_ref.tga"),
          stage(m) {}

    void drawHover(std::int32_t pickKey, std::int32_t dx, std::int32_t dy) override {
        if (anyPopup() || dragging) return;
        Screen::drawHover(pickKey, dx, dy);
    }

    void drawOptionStates() override {
        // drop sets block from a slot's kind in the catalogue, which may lie outside the three
        // groups. It is put right here, before it indexes kBlockImages.
        if (block < 0 || block > 2) {
            block = 0;
            selected = -1;
        }
        drawAtRef(*this, kBlockImages[static_cast<std::size_t>(block)], 27);
        // The helpers below reach the catalogue through the career and must not run without one.
        if (menus.career == nullptr) return;
        // Runs before the drawing, so that a part picked up or dropped appears in its new place in
        // the same frame.
        if (!anyPopup()) dragAndDrop();
        drawShelf();
        drawInstalled();
        drawSelection();
        // After the shelf and the installed parts, so the carried part lies on top of them.
        drawDragged();
        drawAtRef(*this, kVoiceTip, 2);
        Screen::drawOptionStates();
    }

    void onClick(std::int32_t pickKey) override {
        // clickLock keeps clicks out for a short time after a drag, so letting go of a part does
        // not also press what lies under the cursor.
        if (anyPopup() || dragging || clickLock > 0 || cycleOption(pickKey)) return;
        if (menus.career == nullptr) return;
        // A left click asks for the part's own data, so the slot description chosen by a right
        // click is switched off.
        if (const std::int32_t s = slotOfKey(pickKey); s >= 0) {
            slotInfo = false;
            selected = kSlotItem + s;
            return;
        }
        if (pickKey == key(0xB0)) return chooseBlock(2);
        if (pickKey == key(0xB4)) return chooseBlock(1);
        if (pickKey == key(0xAC)) return chooseBlock(0);
        if (const std::int32_t p = shelfPlaceOf(pickKey); p >= 0) {
            selected = p;
            return;
        }
        const std::int32_t index = findRollover(pickKey);
        if (index >= 0) onButton(rollovers[static_cast<std::size_t>(index)].refId);
    }

    void update() override {
        const ui::PopupResult answer = handlePopups();
        if (answer.closed) {
            if (answer.accepted && menus.career != nullptr) popupAnswered(answer.popup);
            // A popup closed in this frame ends the update, so Escape is not also taken as leaving
            // the garage.
            return;
        }
        // While the notice about an unraceable car is open, Escape must not change the screen
        // behind it.
        if (onBlocksPopup) return;
        if (menus.keys.consume(ui::kDikEscape)) {
            stage.release();
            menus.stopSound(kVoiceOver);
            menus.gotoScreen(menus.flowMode == kNetworkFlow ? kLobbyScreen : kProfileScreen);
        }
    }

    void enter() override {
        loadRefMap();
        dragging = false;
        selected = -1;
        shelfPage = 0;
        sellPartPopup = sellCarPopup = onBlocksPopup = false;
        clickLock = 0;
        game::Career* career = menus.career;
        // Has to come before the pictures and the stage, which both use the current car.
        // Preloading skips it and leaves the career as it is.
        if (career != nullptr && !menus.preloading) career->ensureCarSelected();

        // The seven state images must be added in the order of the Image enum, whose values are
        // used as their numbers.
        addStateImage("menu\\garage\\garage_select.tga", 2, 0, 0, true);
        addStateImage("menu\\garage\\garage_no_durable.tga", 2, 0, 0, true);
        addStateImage("menu\\garage\\garage_broken.tga", 2, 0, 0, true);
        addStateImage("menu\\garage\\garage_body_block.jpg", 27, 0, 0, false);
        addStateImage("menu\\garage\\garage_chassis_block.jpg", 27, 0, 0, false);
        addStateImage("menu\\garage\\garage_engine_block.jpg", 27, 0, 0, false);
        addStateImage("menu\\generic\\voicetip.jpg", 2, 0, 0, false);
        // popupAnswered knows the two sale popups as 1 and 2, in the order they are added here.
        addPopup("menu\\garage\\garage_sellparts_popup.jpg", &sellPartPopup, 1, 212, 194);
        addPopup("menu\\garage\\garage_sellcar_popup.jpg", &sellCarPopup, 1, 212, 194);
        addPopup("menu\\garage\\garage_onblocks_popup.jpg", &onBlocksPopup, 0, 212, 194);
        // After the fixed images: the number of part pictures varies, and adding them earlier
        // would move the numbers of the Image enum.
        addPartPictures();
        for (const RolloverSpec& r : kRollovers) addRollover(r.image, r.ref, key(r.key), 0, 0, false);

        const game::OwnedCar* car = currentCar();
        // The shown hours start level with the real ones, so they count up only for work done
        // while the screen is open.
        shownHours = career != nullptr ? career->state.hours : 0;
        shownCarHours = car != nullptr ? car->hoursWorked : 0;
        // Preloading needs the pictures registered above, but neither a car on the stage nor a
        // voice.
        if (menus.preloading) return;
        stage.release();
        if (car != nullptr) stage.loadCar(*career, *car);
        if (menus.firstTime(kVoiceHint)) menus.playSound(kVoiceOver);
    }

    void drawOverlay(std::int32_t) override {
        const double dt = menus.dt;
        if (menus.career != nullptr && menus.rightClicked && !anyPopup()) {
            // A right click on a slot shows what the slot is for even when a part is fitted. This
            // holds until a left click on a slot or a new drag.
            if (const std::int32_t s = slotOfKey(hitAt(menus.cursorX, menus.cursorY)); s >= 0) {
                slotInfo = true;
                selected = kSlotItem + s;
            }
        }
        // Runs from 0 to 1 and starts over. drawInstalled shows the wear marks in the upper half,
        // which makes them blink.
        blinkTimer += dt;
        if (blinkTimer > 1) blinkTimer = 0;
        // Held at 0.2 during a drag and counted down to zero afterwards, so the lock lasts 0.2
        // beyond the release.
        clickLock = dragging ? 0.2 : std::max(0.0, clickLock - dt);
        tickTimer += dt;
        stepCounters();
        drawCarTexts();
        drawInfo();
        const ui::RefRect& back = refRect(39);
        stage.drawBackdrop({static_cast<std::int32_t>(back.left), static_cast<std::int32_t>(back.top),
                            static_cast<std::int32_t>(back.right), static_cast<std::int32_t>(back.bottom)});
        // Popups come after the texts and the backdrop, since they have to cover them.
        drawPopups();
        drawPopupButtons();
    }

    void afterInput() override {
        if (!stage.loaded()) return;
        // The angle is the frame time in radians, so the speed does not depend on the frame rate.
        // A full turn takes about 6.28 time units.
        const auto a = static_cast<float>(menus.dt);
        const float c = std::cos(a), s = std::sin(a);
        scene::Mat4& m = stage.model;
        // A turn about the world's vertical axis: every axis and the
        // position of the car (the matrix's columns) turn by a.
        for (int column = 0; column < 4; ++column) {
            // Both old values are kept, because the second line still needs x after the first has
            // overwritten it. For a quarter turn, x 1 and z 0 become x 0 and z -1; the height is
            // not touched.
            const float x = m[4 * column], z = m[4 * column + 2];
            m[4 * column] = x * c + z * s;
            m[4 * column + 2] = -x * s + z * c;
        }
        stage.draw(kStageX, kStageY, kStageW, kStageH);
    }

    void leave() override { stage.release(); }

    CarStage stage;
    // Image file name to state image number. Parts that share a picture share one entry.
    std::map<std::string, std::int32_t> partImages;
    std::int32_t block = 0;
    // -1 for nothing, 0..13 for a place on the current shelf page, 14 and up for a slot. Shelf
    // values mean another part once shelfPage changes.
    std::int32_t selected = -1;
    std::int32_t shelfPage = 0;
    bool slotInfo = false;
    bool dragging = false;
    // Distance from the corner of the grabbed hit rectangle to the cursor, taken when the drag
    // starts.
    std::int32_t grabX = 0, grabY = 0;
    bool sellPartPopup = false;
    bool sellCarPopup = false;
    bool onBlocksPopup = false;
    double blinkTimer = 0;
    double clickLock = 0;
    double tickTimer = 0;
    // The hours on display, which stepCounters moves towards the career's value one at a time.
    std::uint32_t shownHours = 0;
    std::uint32_t shownCarHours = 0;

private:
    bool anyPopup() const { return sellPartPopup || sellCarPopup || onBlocksPopup; }

    // Needs a career; callers check for one first.
    const game::GameData& data() const { return menus.career->data(); }

    // Looked up at each use and not stored, because selling or switching cars changes the answer.
    // Null without a career or a car.
    game::OwnedCar* currentCar() const {
        return menus.career != nullptr ? menus.career->state.currentCarRecord() : nullptr;
    }

    // The catalogue slot of the shown group with that pick key, or -1.
    std::int32_t slotOfKey(std::int32_t pickKey) const {
        // Key 0 means that nothing was hit; it must not match a slot whose stored key is 0.
        if (pickKey == 0 || menus.career == nullptr) return -1;
        const auto& slots = data().slots;
        for (std::size_t s = 0; s < slots.size(); ++s) {
            // The group has to match too, so slots of the two groups not on display cannot be
            // picked.
            if (static_cast<std::int32_t>(slots[s].hexValue) == pickKey &&
                static_cast<std::int32_t>(slots[s].kind) == block) {
                return static_cast<std::int32_t>(s);
            }
        }
        return -1;
    }

    const game::PartInstance* shelfPart(std::int32_t place) const {
        const auto& shelf = menus.career->state.shelf;
        // Place 3 on page 2 is shelf part 2 * 14 + 3 = 31. Past the end of the shelf the result is
        // null.
        const std::int32_t i = shelfPage * kShelfPlaces + place;
        if (place < 0 || i < 0 || static_cast<std::size_t>(i) >= shelf.size()) return nullptr;
        return &shelf[static_cast<std::size_t>(i)];
    }

    const game::PartInstance* installedPart(std::int32_t slot) const {
        const game::OwnedCar* car = currentCar();
        if (car == nullptr) return nullptr;
        const std::int32_t at = car->findSlotPart(data(), slot);
        return at < 0 ? nullptr : &car->parts[static_cast<std::size_t>(at)];
    }

    // Null when nothing is selected and also when the selected place or slot is empty, so the
    // result needs a check.
    const game::PartInstance* selectedPart() const {
        if (selected < 0) return nullptr;
        return selected < kSlotItem ? shelfPart(selected) : installedPart(selected - kSlotItem);
    }

    // The top-left corner of a shelf place or a slot's place.
    ui::CanvasPoint placeCorner(std::int32_t item) const {
        std::int32_t rid = 0;
        // item must not be -1, which would index far outside kShelfRefs. A slot carries the number
        // of its reference in the catalogue.
        if (item < kSlotItem) {
            rid = kShelfRefs[static_cast<std::size_t>(item)];
        } else {
            rid = data().slots[static_cast<std::size_t>(item - kSlotItem)].number4;
        }
        const ui::RefRect& at = refRect(rid);
        return {static_cast<std::int32_t>(at.left), static_cast<std::int32_t>(at.top)};
    }

    void addPartPictures() {
        // Entering adds the state images anew, so numbers from an earlier visit are dropped.
        partImages.clear();
        if (menus.career == nullptr) return;
        const auto add = [this](const game::PartInstance& part) {
            const game::CatalogPart* catalog = part.catalogPart(data());
            if (catalog == nullptr || partImages.contains(catalog->imageFile)) return;
            partImages[catalog->imageFile] = addStateImage("images\\" + catalog->imageFile, 0, 0, 0, false);
        };
        for (const game::PartInstance& part : menus.career->state.shelf) add(part);
        // The parts of all three groups are added, so changing the block needs no further
        // pictures.
        if (const game::OwnedCar* car = currentCar()) {
            for (const game::PartInstance& part : car->parts) add(part);
        }
    }

    void drawPart(const game::PartInstance& part, std::int32_t x, std::int32_t y, bool withMark) {
        const game::CatalogPart* catalog = part.catalogPart(data());
        if (catalog == nullptr) return;
        if (const auto found = partImages.find(catalog->imageFile); found != partImages.end()) {
            drawRollover(found->second, x, y);
        }
        if (!withMark) return;
        // No life left is broken. The worn mark needs at most 9 life and at most a fifth of the
        // maximum: 7 of 40 is marked, 9 of 40 is not (0.225), and neither is 12 of 100.
        if (part.life == 0) {
            drawRollover(kBroken, x, y);
        } else if (part.life <= 9 && static_cast<double>(part.life) / catalog->maxLife <= 0.2) {
            drawRollover(kWorn, x, y);
        }
    }

    void drawShelf() {
        for (std::int32_t p = 0; p < kShelfPlaces; ++p) {
            const game::PartInstance* part = shelfPart(p);
            // The shelf is a list without gaps, so the first missing part ends it.
            if (part == nullptr) break;
            // The carried part leaves its place empty; drawDragged shows it at the cursor.
            if (dragging && selected == p) continue;
            const ui::CanvasPoint at = placeCorner(p);
            drawPart(*part, at.x, at.y, true);
        }
    }

    void drawInstalled() {
        if (currentCar() == nullptr) return;
        const auto& slots = data().slots;
        for (std::size_t s = 0; s < slots.size(); ++s) {
            if (static_cast<std::int32_t>(slots[s].kind) != block) continue;
            const auto item = static_cast<std::int32_t>(kSlotItem + s);
            if (dragging && selected == item) continue;
            const game::PartInstance* part = installedPart(static_cast<std::int32_t>(s));
            if (part == nullptr) continue;
            const ui::CanvasPoint at = placeCorner(item);
            // On the car the marks blink; on the shelf they are steady.
            drawPart(*part, at.x, at.y, blinkTimer > 0.5);
        }
    }

    void drawSelection() {
        if (selected == -1) return;
        const ui::CanvasPoint at = placeCorner(selected);
        drawRollover(kSelect, at.x, at.y);
    }

    void drawDragged() {
        if (!dragging) return;
        const game::PartInstance* part = selectedPart();
        // Taking off the grab offset keeps the same point of the picture under the cursor. Grabbed
        // 10 pixels from its left edge and moved to x 300, it is drawn at 290.
        if (part != nullptr) drawPart(*part, menus.cursorX - grabX, menus.cursorY - grabY, true);
    }

    void dragAndDrop() {
        const std::int32_t x = menus.cursorX, y = menus.cursorY;
        // startDrag is tried in each frame while the button is down and nothing is carried, so
        // pressing beside a part and sliding onto it also picks it up.
        if (menus.leftDown && !dragging) {
            startDrag(x, y);
        } else if (!menus.leftDown && dragging) {
            // selected still names the carried part here, and drop works from it.
            dragging = false;
            drop(x, y);
        }
    }

    void startDrag(std::int32_t x, std::int32_t y) {
        const std::int32_t k = hitAt(x, y);
        std::int32_t item = -1;
        if (const std::int32_t s = slotOfKey(k); s >= 0) {
            item = kSlotItem + s;
        } else if (k != 0) {
            item = shelfPlaceOf(k);
        }
        if (item < 0) return;
        selected = item;
        slotInfo = false;
        dragging = true;
        // Negative coordinates would turn into huge unsigned numbers in the comparisons below.
        if (x < 0 || y < 0) return;
        for (const ui::HitRect& h : hits) {
            const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
            if (ux < h.left || ux > h.right || uy < h.top || uy > h.bottom) continue;
            grabX = x - static_cast<std::int32_t>(h.left);
            grabY = y - static_cast<std::int32_t>(h.top);
            return;
        }
    }

    // What happens depends on where the part came from and on the height of the drop. A drop that
    // matches no rule, or that the career refuses, leaves the part where it was.
    void drop(std::int32_t x, std::int32_t y) {
        game::Career& career = *menus.career;
        if (selected >= kSlotItem) {
            if (y <= kCarAreaBottom && career.uninstallPart(selected - kSlotItem) == game::CareerStatus::ok) {
                menus.ensureSound(kWorkOnIt);
                selected = -1;
            }
            return;
        }
        if (y <= kShelfAreaTop - 1) {
            // Above the shelf a shelf part has one target, the sell button, edges included. It
            // opens the same question as a click on that button.
            const ui::RefRect& sell = refRect(0);
            if (x >= 0 && y >= 0 && static_cast<std::uint32_t>(x) >= sell.left &&
                static_cast<std::uint32_t>(x) <= sell.right && static_cast<std::uint32_t>(y) >= sell.top &&
                static_cast<std::uint32_t>(y) <= sell.bottom) {
                sellPartRule();
            }
            return;
        }
        const std::int32_t i = shelfPage * kShelfPlaces + selected;
        if (static_cast<std::size_t>(i) >= career.state.shelf.size() || currentCar() == nullptr) return;
        const game::CatalogPart* catalog = career.state.shelf[static_cast<std::size_t>(i)].catalogPart(data());
        if (catalog != nullptr && catalog->slotIndex >= 0 &&
            static_cast<std::size_t>(catalog->slotIndex) < data().slots.size()) {
            // Shows the group the part belongs to before trying to install it, so the view changes
            // even when the installation is refused.
            block = static_cast<std::int32_t>(data().slots[static_cast<std::size_t>(catalog->slotIndex)].kind);
        }
        if (career.installShelfPart(i) == game::CareerStatus::ok) {
            menus.ensureSound(kWorkOnIt);
            // The part has left its shelf place, so the old selection would point at something
            // else.
            selected = -1;
        }
    }

    void sellPartRule() {
        // Opens the question only; the sale is made in popupAnswered. An installed part cannot be
        // sold from the car, so it is just deselected.
        if (selected >= 0 && selected < kSlotItem) {
            if (shelfPart(selected) != nullptr) sellPartPopup = true;
        } else if (selected >= kSlotItem) {
            selected = -1;
        }
    }

    void chooseBlock(std::int32_t group) {
        block = group;
        // A selected slot belongs to the group that is being hidden.
        selected = -1;
    }

    void leaveFor(std::int32_t screen) {
        menus.stopSound(kVoiceOver);
        menus.gotoScreen(screen);
    }

    void onButton(std::int32_t ref) {
        game::Career& career = *menus.career;
        const std::int32_t page = shelfPage;
        switch (ref) {
        case 0: return sellPartRule();
        case 2: return menus.playSound(kVoiceOver);
        case 5:
            if (page > 0) shelfPage = page - 1;
            return;
        case 16:
            // The next page must hold at least one part. With 28 parts, page 0 leads to page 1,
            // but page 1 stays, as 28 is not below 28.
            if (static_cast<std::size_t>((page + 1) * kShelfPlaces) < career.state.shelf.size()) shelfPage = page + 1;
            return;
        case 28:
            if (currentCar() != nullptr) sellCarPopup = true;
            return;
        case 29: return leaveFor(kPartStoreScreen);
        case 30:
            career.previousCar();
            // Entering the garage again loads the new car and its pictures. With fewer than two
            // cars there is nothing to rebuild.
            if (career.state.cars.size() >= 2) menus.gotoScreen(kGarageScreen);
            return;
        case 31:
            career.nextCar();
            if (career.state.cars.size() >= 2) menus.gotoScreen(kGarageScreen);
            return;
        case 38:
            menus.stopSound(kVoiceOver);
            if (currentCar() != nullptr) {
                // Gives up this screen's car before the paint shop builds its own.
                stage.release();
                menus.gotoScreen(kPaintShopScreen);
            }
            return;
        case 40: return leaveFor(kCarShopperScreen);
        case 46: return leaveFor(kCalendarScreen);
        case 62: return raceButton();
        case 63: return leaveFor(kProfileScreen);
        case 64:
            menus.stopSound(kVoiceOver);
            if (currentCar() != nullptr && menus.flowMode != kNetworkFlow) showroomVisit();
            return;
        case 65:
            menus.stopSound(kVoiceOver);
            if (currentCar() == nullptr || menus.flowMode == kNetworkFlow) return;
            // A car that cannot race gets the notice instead, before any race is set up.
            if (!career.isCarRaceable(*currentCar())) {
                onBlocksPopup = true;
                return;
            }
            testTrackStart();
            return;
        default: return;
        }
    }

    void raceButton() {
        menus.stopSound(kVoiceOver);
        if (menus.flowMode == kNetworkFlow) return menus.gotoScreen(kLobbyScreen);
        const game::OwnedCar* car = currentCar();
        if (car == nullptr) return;
        if (menus.career->isCarRaceable(*car)) {
            menus.gotoScreen(kMapScreen);
        } else {
            onBlocksPopup = true;
        }
    }

    void showroomVisit() {
        if (menus.vfs == nullptr) return;
        race::RaceSetup setup = race::makeShowroomSetup(*menus.career, *menus.vfs, *currentCar());
        setup.levelFile = "SHOWROOM.LVL";
        // The setup has to be stored before raceRequested is set, since it describes the race
        // being asked for.
        race::setPendingRaceSetup(std::move(setup));
        menus.flowMode = static_cast<std::int32_t>(race::RaceKind::Showroom);
        menus.raceRequested = true;
    }

    void testTrackStart() {
        if (menus.vfs != nullptr) {
            race::RaceSetup setup;
            setup.kind = race::RaceKind::TestTrack;
            setup.location = 0;
            setup.levelFile = "TRACK_TEST_00.LVL";
            setup.player = race::raceCarFromCareerCar(*menus.career, *currentCar());
            // The test track is driven alone.
            setup.opponent.reset();
            setup.carStats = race::loadCarStats(*menus.vfs);
            race::setPendingRaceSetup(std::move(setup));
        }
        menus.flowMode = static_cast<std::int32_t>(race::RaceKind::TestTrack);
        // Unlike the showroom, this does not request the race here; the player first passes
        // through the last-minute screen.
        menus.gotoScreen(kLastMinuteScreen);
    }

    void popupAnswered(std::int32_t popup) {
        game::Career& career = *menus.career;
        if (popup == 1) {
            // Checked again because the selection is what names the part: place 3 on page 1 sells
            // shelf part 17.
            if (selected >= 0 && selected < kSlotItem) career.sellShelfPart(shelfPage * kShelfPlaces + selected);
            selected = -1;
        } else if (popup == 2) {
            career.sellCurrentCar();
            // Starts the screen over, so the stage no longer shows the car that was sold.
            menus.gotoScreen(kGarageScreen);
        }
    }

    void stepCounters() {
        // One step for each 0.3 that passes, so five hours of work are counted up in five visible
        // steps. The calendar hours click as they go, the car's hours are silent.
        if (tickTimer <= 0.3) return;
        tickTimer = 0;
        if (menus.career == nullptr) return;
        if (shownHours < menus.career->state.hours) {
            ++shownHours;
            menus.playSound(kKeyHit);
        }
        const game::OwnedCar* car = currentCar();
        if (car != nullptr && shownCarHours < car->hoursWorked) ++shownCarHours;
    }

    void drawCarTexts() {
        const game::Career* career = menus.career;
        const game::OwnedCar* car = currentCar();
        if (car != nullptr) {
            const GarageFigures figures = garageCarFigures(*career, *car);
            textAtRef(*this, kLargeFont, 37, 4, 4, game::stringFromCharField(car->name));
            textAtRef(*this, kLargeFont, 51, 0, 0, timeOrDashes(car->bestEt, 90.0));
            textAtRef(*this, kLargeFont, 52, 0, 0, fmt::format("{}hp", figures.power));
            textAtRef(*this, kLargeFont, 57, 0, 0, game::conditionWord(figures.condition));
            textAtRef(*this, kLargeFont, 58, 0, 0, fmt::format("{}", career->state.totalRespect(career->data())));
            textAtRef(*this, kLargeFont, 59, 0, 0, fmt::format("${}", game::carValue(career->data(), *car)));
            textAtRef(*this, kLargeFont, 61, 0, 0, fmt::format("{:4.2f}mph", car->bestMph));
        }
        // These three lines are drawn without a car or career too. The hours are the counted ones,
        // so they can trail the real values for a moment.
        textAtRef(*this, kLargeFont, 60, 0, 0, fmt::format("{}", shownCarHours));
        textAtRef(*this, kLargeFont, 1, 0, 0, calendarText(shownHours));
        textAtRef(*this, kLargeFont, 3, 4, 4, fmt::format("${}", career != nullptr ? career->state.money : 0));
    }

    void drawInfo() {
        if (menus.career == nullptr || selected == -1) return;
        if (!slotInfo) {
            const game::PartInstance* part = selectedPart();
            // An empty slot has no part data, so its description is shown instead. An empty shelf
            // place shows nothing.
            if (part == nullptr && selected >= kSlotItem) {
                slotInfo = true;
            } else if (part != nullptr) {
                drawPartData(*part);
                return;
            }
        }
        if (slotInfo && selected >= kSlotItem) drawSlotLines(selected - kSlotItem);
    }

    void drawPartData(const game::PartInstance& part) {
        const game::CatalogPart* catalog = part.catalogPart(data());
        if (catalog == nullptr) return;
        const auto line = [this](std::int32_t rid, std::string_view text) { textAtRef(*this, kLargeFont, rid, 4, 0, text); };
        line(4, catalog->displayName);
        line(6, catalog->descriptionLines[0]);
        if (!catalog->descriptionLines[1].empty()) line(14, catalog->descriptionLines[1]);
        if (!catalog->descriptionLines[2].empty()) line(15, catalog->descriptionLines[2]);
        line(17, fmt::format("InstallTime: {:3.1f} hours", catalog->workHours));
        // The price follows the life that is left, so a worn part shows less than its catalogue
        // entry might suggest.
        line(25, fmt::format("Value: ${}", catalog->resalePrice(part.life)));
        line(26, fmt::format("Durability: {} of {}", part.life, catalog->maxLife));
    }

    void drawSlotLines(std::int32_t slot) {
        const auto& lines = data().slots[static_cast<std::size_t>(slot)].descriptions;
        // Bounded by both lists: a slot with more than seven description lines shows the first
        // seven.
        for (std::size_t k = 0; k < lines.size() && k < kInfoRefs.size(); ++k) {
            textAtRef(*this, kLargeFont, kInfoRefs[k], 0, 0, lines[k]);
        }
    }
};

}  // namespace

std::unique_ptr<ui::Screen> makeGarageScreen(ui::MenuSystem& menus) { return std::make_unique<GarageScreen>(menus); }

}  // namespace tvx::career_ui
