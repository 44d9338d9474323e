#pragma once
// The race's menu screens: the quick stats page after a quick race and the
// dragstrip event page of a race day. The screen classes are
// private to their files; these are their factories.

#include <cstdint>
#include <memory>

#include "ui/screen_ids.h"

namespace tvx::ui {
class MenuSystem;
class Screen;
}  // namespace tvx::ui

namespace tvx::race {

inline constexpr std::int32_t kQuickStatsScreenId = ui::kQuickStatsScreen;
inline constexpr std::int32_t kDragstripScreenId = ui::kDragstripScreen;

// Registers both factories; the application calls it once before the menus
// start.
void registerScreens();

std::unique_ptr<ui::Screen> makeQuickStatsScreen(ui::MenuSystem& menus);
std::unique_ptr<ui::Screen> makeDragstripScreen(ui::MenuSystem& menus);

}  // namespace tvx::race
