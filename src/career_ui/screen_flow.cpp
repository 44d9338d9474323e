/*
 * Moves the player between career screens and keeps the one record that tells the next screen
 * where it was opened from and what it should show. The functions fill in that record and set up
 * the race before they call gotoScreen, so the new screen finds them ready when it is entered.
 */
#include "career_ui/screen_flow.h"

#include "audio/ui_sounds.h"
#include "game/career.h"
#include "game/career_calendar.h"
#include "race/race_builders.h"
#include "race/race_setup.h"
#include "ui/menu_system.h"

namespace tvx::career_ui {

namespace {

constexpr auto kSkipToRaceDay = static_cast<std::int32_t>(audio::UiSound::SkipToRaceDay);
constexpr auto kRacingEvents = static_cast<std::int32_t>(audio::UiSound::RacingEvents);

// The ET bracket of this week's event; 0 when the week has none.
std::int32_t currentWeekBracket(const game::Career& career) {
    const game::CalendarTime now = game::splitCalendarHours(career.state.hours);
    const std::int32_t event = career.findEventByWeek(static_cast<std::int32_t>(now.week));
    // Tested before the cast, which would turn -1 into a huge index.
    if (event < 0) return 0;
    return static_cast<std::int32_t>(career.state.events[static_cast<std::size_t>(event)].bracket);
}

}  // namespace

ShopReturn& shopReturn() {
    // Made on the first call and kept until the program ends; all callers share it and change it
    // through the reference.
    static ShopReturn record;
    return record;
}

void enterDragstripEvent(ui::MenuSystem& menus, std::int32_t bracket) {
    shopReturn().location = kDragstripLocation;
    if (menus.career != nullptr) menus.career->setupEventRace(bracket);
    menus.gotoScreen(kDragstripScreen);
}

void leaveShop(ui::MenuSystem& menus) {
    ShopReturn& back = shopReturn();
    // Tested first because this way back needs no career.
    if (back.returnScreen == kCalendarScreen) {
        menus.gotoScreen(kCalendarScreen);
        return;
    }
    if (menus.career == nullptr || back.returnScreen != kMapScreen) {
        menus.gotoScreen(kGarageScreen);
        return;
    }
    game::Career& career = *menus.career;
    const auto& events = career.state.events;
    // Both bounds are tested before the event is read. A missing or unregistered event leads back
    // to the map.
    if (back.eventIndex < 0 || static_cast<std::size_t>(back.eventIndex) >= events.size() ||
        events[static_cast<std::size_t>(back.eventIndex)].registered == 0) {
        menus.gotoScreen(kMapScreen);
        return;
    }
    back.location = kDragstripLocation;
    // The bracket comes from this week's event, not from the one eventIndex names.
    career.setupEventRace(currentWeekBracket(career));
    menus.gotoScreen(kDragstripScreen);
}

void openEventPage(ui::MenuSystem& menus, std::int32_t event) {
    shopReturn().handedEvent = event;
    menus.gotoScreen(kEventPageScreen);
}

bool startStreetRace(ui::MenuSystem& menus, const game::StreetRoster& roster, std::int32_t slot, bool pinkSlip) {
    if (menus.career == nullptr) return false;
    game::Career& career = *menus.career;
    // Read before the booking, which works on the same career, so the record holds the tier as it
    // was before.
    const auto mapTier = static_cast<std::int32_t>(career.state.mapTier);
    // On failure the record, the pending race and the screen are left as they were.
    if (career.startStreetRace(roster, static_cast<std::uint32_t>(slot), pinkSlip) != game::CareerStatus::ok) {
        return false;
    }
    ShopReturn& match = shopReturn();
    match.matchRoster = roster;
    match.hasMatch = true;
    match.matchSlot = slot;
    // Tier 1 with slot value 4 gives racer 14.
    match.matchRacer = roster.tier * 10 + roster.racerSlots[static_cast<std::size_t>(slot)];
    match.matchPinkSlip = pinkSlip;
    match.matchMapTier = mapTier;
    // Without a file system the race is still booked and the screen still changes, but no race
    // setup is stored.
    if (menus.vfs != nullptr) {
        race::setPendingRaceSetup(race::makeStreetRaceSetup(career, *menus.vfs, match.matchRacer, roster.tier));
    }
    menus.stopSound(kSkipToRaceDay);
    menus.stopSound(kRacingEvents);
    menus.gotoScreen(kLastMinuteScreen);
    return true;
}

}  // namespace tvx::career_ui
