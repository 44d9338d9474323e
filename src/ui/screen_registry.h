#pragma once
// Screens are registered, not listed: every module that owns screens
// registers one factory per screen id before the menus start, and the menu
// runtime builds a screen the first time it is needed. Also the table of the
// retail game's screen ids, their names and default backgrounds.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tvx::ui {

class Screen;
class MenuSystem;

// Builds one screen for the runtime, or null.
using ScreenFactory = std::function<std::unique_ptr<Screen>(MenuSystem&)>;

// A second registration of an id replaces the first.
void registerScreen(std::int32_t id, ScreenFactory factory);
// Valid until the id is registered again.
const ScreenFactory* findScreenFactory(std::int32_t id);
// Ascending.
std::vector<std::int32_t> registeredScreenIds();

// The screen table's name and default background of an id; empty without a
// row.
std::string_view screenName(std::int32_t id);
std::string_view screenBackground(std::int32_t id);

// A table name in any letter case, or a whole decimal or "0x" hexadecimal
// number within 32 bits (each with an optional minus sign); ids need not
// be in the table.
std::optional<std::int32_t> screenIdFromText(std::string_view text);

// The screen shown for an id that has no factory: it explains itself on the
// canvas and in the log, and Esc or a click goes back to `returnTo`.
std::unique_ptr<Screen> makePlaceholderScreen(MenuSystem& menus, std::int32_t id, std::int32_t returnTo);

}  // namespace tvx::ui
