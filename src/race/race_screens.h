#pragma once
// The race's menu screens: the quick stats page after a quick race (id 6)
// and the dragstrip event page of a race day (id 14). The screen classes are
// private to their files; these are their factories.

#include <memory>

namespace tvx::ui {
class MenuSystem;
class Screen;
}  // namespace tvx::ui

namespace tvx::race {

inline constexpr std::int32_t kQuickStatsScreenId = 6;
inline constexpr std::int32_t kDragstripScreenId = 14;

// Registers both factories; the application calls it once before the menus
// start.
void registerScreens();

std::unique_ptr<ui::Screen> makeQuickStatsScreen(ui::MenuSystem& menus);
std::unique_ptr<ui::Screen> makeDragstripScreen(ui::MenuSystem& menus);

}  // namespace tvx::race
