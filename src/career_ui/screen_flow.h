#pragma once
// How the career screens hand the player from one to the next. What must
// outlive a change of screen lives in one process-wide record, ShopReturn:
// the map location being visited, the calendar event a shopper page was
// opened for and by which screen, and the last street race booked (for the
// rematch on the result screen). It belongs to the running program, not to
// a career: it is never saved, and a new or loaded career leaves it alone.
// Main thread only.

#include <cstdint>

#include "game/career_opponents.h"
#include "ui/screen_ids.h"

namespace tvx::ui {
class MenuSystem;
}

namespace tvx::career_ui {

// The screens the career's menus lead to.
using ui::kCalendarScreen;
using ui::kCareerScreen;
using ui::kCarShopperScreen;
using ui::kDragstripScreen;
using ui::kEventPageScreen;
using ui::kGarageScreen;
using ui::kLastMinuteScreen;
using ui::kLobbyScreen;
using ui::kMagazineScreen;
using ui::kMapScreen;
using ui::kPaintShopScreen;
using ui::kPartShopperScreen;
using ui::kPartStoreScreen;
using ui::kProfileScreen;
using ui::kRacersScreen;
using ui::kStatsScreen;
using ui::kTourPageScreen;

// The map location of the dragstrip; 0..4 are the street locations.
inline constexpr std::int32_t kDragstripLocation = 5;

struct ShopReturn {
    std::int32_t location = 0;      // 0..4 a street location, 5 the dragstrip
    std::int32_t eventIndex = -1;   // the calendar event a shopper event page is for
    std::int32_t returnScreen = -1; // who opened that page: kMapScreen, kCalendarScreen or -1 for none
    game::StreetRoster matchRoster; // the roster the last street race was booked from
    bool hasMatch = false;          // a street race was booked since start; never cleared
    std::int32_t matchSlot = 0;
    std::int32_t matchRacer = -1;   // catalogue racer of that race
    bool matchPinkSlip = false;
    std::int32_t matchMapTier = 0;  // the map tier just before the booking
    // The event a screen opens the event page for, handed over before the
    // change of screen: that page's enter takes it (and clears it) instead
    // of choosing an event itself. -1 for none (the tabs hand over nothing).
    std::int32_t handedEvent = -1;
};

ShopReturn& shopReturn();

// Location 5, the career's event race of that ET bracket prepared (when a
// career is loaded), then the dragstrip screen.
void enterDragstripEvent(ui::MenuSystem& menus, std::int32_t bracket);
// Out of the event and championship pages: back to the calendar or the
// garage, or from the map back to it, or on to the dragstrip when the event
// is registered. Always ends in one change of screen.
void leaveShop(ui::MenuSystem& menus);
// Books the street race against the racer of a roster slot, records it as
// the match, makes its race set-up pending and goes to the last-minute
// tuning screen. False when the career refuses (nothing changes then).
bool startStreetRace(ui::MenuSystem& menus, const game::StreetRoster& roster, std::int32_t slot, bool pinkSlip);
// Opens the event page (20) for that calendar event: the event is handed
// over first, so the page shows it whatever it would choose itself.
void openEventPage(ui::MenuSystem& menus, std::int32_t event);

}  // namespace tvx::career_ui
