/*
 * Places images and text at a screen's ref rectangles, turns career hours and race times into
 * display text, and enters the career screens' factories in the screen registry. Two calls fill
 * the registry, one for the hub and shopper pages and one for the garage, tuning, paint and store
 * pages. The helpers keep no state of their own.
 */
#include "career_ui/screen_parts.h"

#include <fmt/format.h>

#include "career_ui/career_screens.h"
#include "career_ui/screen_flow.h"
#include "game/career_calendar.h"
#include "ui/screen_registry.h"

namespace tvx::career_ui {

// The corner becomes a signed integer before the offset is added, so a negative dx or dy moves the
// image left or up.
void drawAtRef(ui::Screen& screen, std::int32_t image, std::int32_t rid, std::int32_t dx, std::int32_t dy) {
    const ui::RefRect& at = screen.refRect(rid);
    screen.drawRollover(image, static_cast<std::int32_t>(at.left) + dx, static_cast<std::int32_t>(at.top) + dy);
}

void textAtRef(ui::Screen& screen, std::int32_t font, std::int32_t rid, std::int32_t dx, std::int32_t dy,
               std::string_view text) {
    const ui::RefRect& at = screen.refRect(rid);
    screen.drawText(font, static_cast<std::int32_t>(at.left) + dx, static_cast<std::int32_t>(at.top) + dy, text);
}

std::string calendarText(std::uint32_t hours) {
    // The split fields count from 0, hence the + 1 on each: week 0, day 5, hour 0 reads "Week 1
    // Day 6 Hour 1".
    const game::CalendarTime t = game::splitCalendarHours(hours);
    return fmt::format("Week {} Day {} Hour {}", t.week + 1, t.day + 1, t.hour + 1);
}

std::string timeOrDashes(double seconds, double limit) {
    return seconds > limit ? std::string("--.--") : fmt::format("{:4.2f}", seconds);
}

void registerHubScreens() {
    ui::registerScreen(kCalendarScreen, makeCalendarScreen);
    ui::registerScreen(kMapScreen, makeMapScreen);
    ui::registerScreen(kRacersScreen, makeRacersScreen);
    ui::registerScreen(kCareerScreen, makeCareerScreen);
    ui::registerScreen(kMagazineScreen, makeMagazineScreen);
    ui::registerScreen(kStatsScreen, makeStatsScreen);
    ui::registerScreen(kCarShopperScreen, makeCarShopperScreen);
    ui::registerScreen(kPartShopperScreen, makePartShopperScreen);
    ui::registerScreen(kEventPageScreen, makeShopperEvents);
    ui::registerScreen(kTourPageScreen, makeShopperTorvex);
}

void registerGarageScreens() {
    ui::registerScreen(kGarageScreen, makeGarageScreen);
    ui::registerScreen(kLastMinuteScreen, makeLastMinuteScreen);
    ui::registerScreen(kPaintShopScreen, makePaintShopScreen);
    ui::registerScreen(kPartStoreScreen, makePartStoreScreen);
}

}  // namespace tvx::career_ui
