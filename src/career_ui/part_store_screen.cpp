// The part store (screen 17): every catalogue part in three scrolling
// columns (body, chassis, engine), five of each at a time with picture,
// name and price. A second click on the selected part asks to buy it; the
// paint and decal parts lead to the paint shop instead.

#include <fmt/format.h>

#include <array>
#include <string>
#include <vector>

#include "audio/ui_sounds.h"
#include "career_ui/screen_flow.h"
#include "career_ui/screen_parts.h"
#include "game/career.h"
#include "game/game_data.h"
#include "ui/menu_system.h"

namespace tvx::career_ui {

namespace {

constexpr auto kVoiceOver = static_cast<std::int32_t>(audio::UiSound::PartsStore);
constexpr std::int32_t kVoiceHint = 17;
constexpr std::int32_t kRows = 5;
constexpr std::int32_t kFirstPicture = 4;  // state image of catalogue part 0
constexpr double kRepeatStep = 0.15;

enum Image : std::int32_t { kVoiceTip, kSelect };

// By row, then column: picture ref, text ref, hit value.
struct Cell {
    std::int32_t picture, text;
    std::uint32_t key;
};
constexpr std::array<std::array<Cell, 3>, kRows> kGrid{{
    {{{1, 2, 0xFF}, {3, 4, 0xFC}, {5, 6, 0xF8}}},
    {{{10, 11, 0xF4}, {12, 13, 0xEC}, {14, 15, 0xE4}}},
    {{{16, 17, 0xDC}, {18, 19, 0xD8}, {20, 21, 0xD4}}},
    {{{25, 26, 0xD0}, {27, 28, 0xC8}, {29, 30, 0xC0}}},
    {{{31, 32, 0xB8}, {33, 34, 0xB4}, {35, 36, 0xB0}}},
}};

// The column of each slot group: engine 2, body 0, chassis 1.
constexpr std::array<std::int32_t, 3> kColumnOfGroup{2, 0, 1};

// Scroll arrows: the column and the step of each ref.
struct Arrow {
    std::int32_t ref, column, step;
};
constexpr std::array<Arrow, 6> kArrows{{{7, 0, -1}, {22, 0, 1}, {8, 1, -1}, {23, 1, 1}, {9, 2, -1}, {24, 2, 1}}};

struct RolloverSpec {
    const char* image;
    std::int32_t ref;
    std::uint32_t key;
};
constexpr RolloverSpec kRollovers[] = {
    {"menu\\partstore\\parts_body_uparrow.jpg", 7, 0xF0},
    {"menu\\partstore\\parts_body_dnarrow.jpg", 22, 0xCC},
    {"menu\\partstore\\parts_chassis_uparrow.jpg", 8, 0xE8},
    {"menu\\partstore\\parts_chassis_dnarrow.jpg", 23, 0xC4},
    {"menu\\partstore\\parts_engine_uparrow.jpg", 9, 0xE0},
    {"menu\\partstore\\parts_engine_dnarrow.jpg", 24, 0xBC},
    {"menu\\partstore\\parts_back_roll.jpg", 37, 0xAC},
    {"menu\\generic\\voicetip_roll.jpg", 0, 0xA8},
};

constexpr std::int32_t key(std::uint32_t topByte) { return static_cast<std::int32_t>(topByte << 24); }

class PartStoreScreen final : public ui::Screen {
public:
    explicit PartStoreScreen(ui::MenuSystem& m)
        : Screen(m, kPartStoreScreen, "menu\\partstore\\parts_background.jpg", "menu\\partstore\\parts_hit.tga",
                 "menu\\partstore\\parts_ref.tga") {}

    void drawHover(std::int32_t pickKey, std::int32_t dx, std::int32_t dy) override {
        if (drawPopupButtons()) return;
        if (!menus.leftDown) {
            repeatTimer = 0.3;
        } else {
            repeatTimer += menus.dt;
            if (repeatTimer > kRepeatStep) {
                repeatTimer = 0;
                stepArrow(pickKey);
            }
        }
        Screen::drawHover(pickKey, dx, dy);
    }

    void drawOptionStates() override {
        drawAtRef(*this, kVoiceTip, 0);
        if (menus.career != nullptr) {
            const auto& parts = menus.career->data().parts;
            for (std::int32_t r = 0; r < kRows; ++r) {
                for (std::int32_t c = 0; c < 3; ++c) {
                    const std::int32_t k = entry(c, r);
                    if (k < 0) continue;
                    const Cell& cell = kGrid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                    const game::CatalogPart& part = parts[static_cast<std::size_t>(k)];
                    drawAtRef(*this, kFirstPicture + k, cell.picture);
                    textAtRef(*this, kSmallFont, cell.text, 4, 4, part.name);
                    textAtRef(*this, kSmallFont, cell.text, 4, 16, fmt::format("${}", part.price));
                }
            }
        }
        if (selected >= 0) {
            const Cell& cell = kGrid[static_cast<std::size_t>(selected % kRows)][static_cast<std::size_t>(selected / kRows)];
            drawAtRef(*this, kSelect, cell.picture);
        }
        textAtRef(*this, kLargeFont, 38, 4, 4,
                  fmt::format("${}", menus.career != nullptr ? menus.career->state.money : 0));
        drawPopups();
        Screen::drawOptionStates();
    }

    void onClick(std::int32_t pickKey) override {
        if (noMoneyPopup || confirmPopup) return;
        if (const std::int32_t n = cellOf(pickKey); n >= 0) {
            if (n != selected) {
                selected = n;
                return;
            }
            secondClick(n);
            return;
        }
        if (cycleOption(pickKey)) return;
        const std::int32_t index = findRollover(pickKey);
        if (index < 0) return;
        const std::int32_t ref = rollovers[static_cast<std::size_t>(index)].refId;
        if (ref == 0) {
            menus.playSound(kVoiceOver);
        } else if (ref == 37) {
            menus.stopSound(kVoiceOver);
            menus.gotoScreen(kGarageScreen);
        }
    }

    void update() override {
        const ui::PopupResult answer = handlePopups();
        if (answer.closed) {
            if (answer.popup == 2 && answer.accepted) {
                if (selected >= 0 && selected < 3 * kRows && menus.career != nullptr) {
                    const std::int32_t k = entry(selected / kRows, selected % kRows);
                    // The career keeps its own price and shelf rules; a refusal buys nothing.
                    if (k >= 0) (void)menus.career->buyPart(k);
                }
                selected = -1;
            }
            return;
        }
        if (noMoneyPopup || confirmPopup) return;
        if (menus.keys.consume(ui::kDikEscape)) {
            menus.stopSound(kVoiceOver);
            menus.gotoScreen(kGarageScreen);
        }
    }

    void enter() override {
        loadRefMap();
        scroll = {0, 0, 0};
        noMoneyPopup = confirmPopup = false;
        repeatTimer = 0;
        addStateImage("menu\\generic\\voicetip.jpg", 0, 0, 0, false);
        addStateImage("menu\\generic\\garage_select.tga", 2, 0, 0, true);
        addPopup("menu\\partstore\\parts_nomoney_popup.JPG", &noMoneyPopup, 0, 212, 194);
        addPopup("menu\\partstore\\parts_areyousure_popup.JPG", &confirmPopup, 1, 212, 194);
        for (auto& column : columns) column.clear();
        if (menus.career != nullptr) {
            const game::GameData& data = menus.career->data();
            for (std::size_t i = 0; i < data.parts.size(); ++i) {
                const game::CatalogPart& part = data.parts[i];
                addStateImage("images\\" + part.imageFile, 0, 0, 0, false);
                if (part.slotIndex < 0 || static_cast<std::size_t>(part.slotIndex) >= data.slots.size()) continue;
                const auto group = static_cast<std::size_t>(data.slots[static_cast<std::size_t>(part.slotIndex)].kind);
                if (group < kColumnOfGroup.size()) {
                    columns[static_cast<std::size_t>(kColumnOfGroup[group])].push_back(static_cast<std::int32_t>(i));
                }
            }
        }
        for (const RolloverSpec& r : kRollovers) addRollover(r.image, r.ref, key(r.key), 0, 0, false);
        if (menus.firstTime(kVoiceHint)) menus.playSound(kVoiceOver);
    }

    std::array<std::vector<std::int32_t>, 3> columns;
    std::array<std::int32_t, 3> scroll{};
    std::int32_t selected = -1;
    bool noMoneyPopup = false;
    bool confirmPopup = false;
    double repeatTimer = 0;

private:
    // The catalogue part shown in a cell, or -1.
    std::int32_t entry(std::int32_t column, std::int32_t row) const {
        const auto& list = columns[static_cast<std::size_t>(column)];
        const std::int32_t at = scroll[static_cast<std::size_t>(column)] + row;
        if (at < 0 || static_cast<std::size_t>(at) >= list.size()) return -1;
        return list[static_cast<std::size_t>(at)];
    }

    // column x 5 + row for a cell key, else -1.
    static std::int32_t cellOf(std::int32_t pickKey) {
        const auto k = static_cast<std::uint32_t>(pickKey);
        if ((k & 0x00FFFFFFu) != 0 || k == 0) return -1;
        for (std::int32_t r = 0; r < kRows; ++r) {
            for (std::int32_t c = 0; c < 3; ++c) {
                if (kGrid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].key == (k >> 24)) return c * kRows + r;
            }
        }
        return -1;
    }

    void stepArrow(std::int32_t pickKey) {
        const std::int32_t index = findRollover(pickKey);
        if (index < 0) return;
        const std::int32_t ref = rollovers[static_cast<std::size_t>(index)].refId;
        for (const Arrow& a : kArrows) {
            if (a.ref != ref) continue;
            std::int32_t& s = scroll[static_cast<std::size_t>(a.column)];
            const auto size = static_cast<std::int32_t>(columns[static_cast<std::size_t>(a.column)].size());
            if (a.step < 0 && s > 0) --s;
            if (a.step > 0 && s + kRows < size) ++s;
            return;
        }
    }

    void secondClick(std::int32_t n) {
        const std::int32_t k = entry(n / kRows, n % kRows);
        if (k < 0 || menus.career == nullptr) return;
        const game::CatalogPart& part = menus.career->data().parts[static_cast<std::size_t>(k)];
        if (part.slotName == "BODY_00" || part.slotName == "BODY_04") {
            menus.gotoScreen(kPaintShopScreen);
        } else if (menus.career->state.money < part.price) {
            noMoneyPopup = true;
            selected = -1;
        } else {
            confirmPopup = true;
        }
    }
};

}  // namespace

std::unique_ptr<ui::Screen> makePartStoreScreen(ui::MenuSystem& menus) {
    return std::make_unique<PartStoreScreen>(menus);
}

}  // namespace tvx::career_ui
