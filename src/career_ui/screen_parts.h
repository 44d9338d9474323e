#pragma once
// What the career screens share: their factories (each screen class is
// private to its own file) and small drawing helpers at ref rectangles.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "scene/mat4.h"
#include "ui/screen.h"

namespace tvx::ui {
class MenuSystem;
}

namespace tvx::career_ui {

std::unique_ptr<ui::Screen> makeGarageScreen(ui::MenuSystem& menus);
std::unique_ptr<ui::Screen> makeLastMinuteScreen(ui::MenuSystem& menus);
std::unique_ptr<ui::Screen> makeMapScreen(ui::MenuSystem& menus);
std::unique_ptr<ui::Screen> makeRacersScreen(ui::MenuSystem& menus);
std::unique_ptr<ui::Screen> makeStatsScreen(ui::MenuSystem& menus);
std::unique_ptr<ui::Screen> makeCalendarScreen(ui::MenuSystem& menus);
std::unique_ptr<ui::Screen> makeCareerScreen(ui::MenuSystem& menus);
std::unique_ptr<ui::Screen> makeMagazineScreen(ui::MenuSystem& menus);
std::unique_ptr<ui::Screen> makeShopperEvents(ui::MenuSystem& menus);
std::unique_ptr<ui::Screen> makeShopperTorvex(ui::MenuSystem& menus);
std::unique_ptr<ui::Screen> makeCarShopperScreen(ui::MenuSystem& menus);
std::unique_ptr<ui::Screen> makePartShopperScreen(ui::MenuSystem& menus);
std::unique_ptr<ui::Screen> makePaintShopScreen(ui::MenuSystem& menus);
std::unique_ptr<ui::Screen> makePartStoreScreen(ui::MenuSystem& menus);

// The paint shop's preview paints so far (-1 for another screen): an
// unchanged choice repaints nothing.
std::int64_t previewPaintsApplied(const ui::Screen& paintShop);
// A turn of `angle` radians about the axis (x, y, z), normalised first.
scene::Mat4 axisRotation(float x, float y, float z, float angle);

// The large and the small menu font of Screen::drawText.
inline constexpr std::int32_t kLargeFont = 0;
inline constexpr std::int32_t kSmallFont = 1;

// A screen image at the top-left corner of a ref rectangle, moved by (dx, dy).
void drawAtRef(ui::Screen& screen, std::int32_t image, std::int32_t rid, std::int32_t dx = 0, std::int32_t dy = 0);
void textAtRef(ui::Screen& screen, std::int32_t font, std::int32_t rid, std::int32_t dx, std::int32_t dy,
               std::string_view text);
// "Week {} Day {} Hour {}" of an hour counter, each counted from 1.
std::string calendarText(std::uint32_t hours);
// "{:4.2f}" of a time, or "--.--" above the limit.
std::string timeOrDashes(double seconds, double limit);

}  // namespace tvx::career_ui
