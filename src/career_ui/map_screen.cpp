// The city map (9): five street locations, opened one after another as the
// career's map tier rises, and the dragstrip, where the calendar's events
// are raced. A location leads to its racers; the dragstrip to this week's
// event at its race time, else to the calendar.

#include <array>

#include "audio/ui_sounds.h"
#include "career_ui/screen_flow.h"
#include "career_ui/screen_parts.h"
#include "game/career.h"
#include "game/career_calendar.h"
#include "ui/menu_system.h"

namespace tvx::career_ui {

namespace {

constexpr auto kVoiceOver = static_cast<std::int32_t>(audio::UiSound::StartingARace);
constexpr std::int32_t kVoiceHint = 9;
constexpr std::int32_t kLocations = 5;

constexpr std::int32_t key(std::uint32_t topByte) { return static_cast<std::int32_t>(topByte << 24); }

struct Location {
    const char* picture;
    const char* rollover;
    std::int32_t ref;
    std::uint32_t key;
};
constexpr std::array<Location, kLocations> kPlaces{{
    {"menu\\map\\map_countryroad.jpg", "menu\\map\\map_countryroad_roll.jpg", 0, 0xF8},
    {"menu\\map\\map_officepark.jpg", "menu\\map\\map_officepark_roll.jpg", 5, 0xF0},
    {"menu\\map\\map_mainstreet.jpg", "menu\\map\\map_mainstreet_roll.jpg", 8, 0xF4},
    {"menu\\map\\map_river.jpg", "menu\\map\\map_river_roll.jpg", 1, 0xFC},
    {"menu\\map\\map_lake.jpg", "menu\\map\\map_lake_roll.jpg", 3, 0xFF},
}};

enum Image : std::int32_t { kDragstripPicture = 5, kRaceDayPicture = 6, kVoiceTip = 7 };

// The location a pick key needs open, or -1 for a key that needs none.
std::int32_t locationOfKey(std::int32_t pickKey) {
    const std::uint32_t top = static_cast<std::uint32_t>(pickKey) >> 24;
    for (std::int32_t i = 0; i < kLocations; ++i) {
        if (kPlaces[static_cast<std::size_t>(i)].key == top) return i;
    }
    return -1;
}

class MapScreen final : public ui::Screen {
public:
    explicit MapScreen(ui::MenuSystem& m)
        : Screen(m, kMapScreen, "menu\\map\\map_background.jpg", "menu\\map\\map_hit.tga", "menu\\map\\map_ref.tga") {}

    void drawHover(std::int32_t pickKey, std::int32_t dx, std::int32_t dy) override {
        if (!locked(pickKey)) Screen::drawHover(pickKey, dx, dy);
    }

    void drawOptionStates() override {
        drawRefImage(kVoiceTip);
        for (std::int32_t i = 0; i < unlockedLocations && i < kLocations; ++i) drawRefImage(i);
        drawRefImage(kDragstripPicture);
        if (raceTimeNow) drawRefImage(kRaceDayPicture);
        Screen::drawOptionStates();
    }

    void onClick(std::int32_t pickKey) override {
        if (cycleOption(pickKey) || locked(pickKey)) return;
        const std::int32_t index = findRollover(pickKey);
        if (index < 0) return;
        const std::int32_t ref = rollovers[static_cast<std::size_t>(index)].refId;
        for (std::int32_t i = 0; i < kLocations; ++i) {
            if (kPlaces[static_cast<std::size_t>(i)].ref != ref) continue;
            shopReturn().location = i;
            menus.stopSound(kVoiceOver);
            menus.gotoScreen(kRacersScreen);
            return;
        }
        if (ref == 7) return dragstrip();
        if (ref == 2) return menus.playSound(kVoiceOver);
        if (ref == 9) {
            menus.stopSound(kVoiceOver);
            menus.gotoScreen(kGarageScreen);
        }
    }

    void update() override {
        if (menus.keys.consume(ui::kDikEscape)) {
            menus.stopSound(kVoiceOver);
            menus.gotoScreen(kGarageScreen);
        } else if (menus.keys.consume(ui::kDikReturn)) {
            menus.stopSound(kVoiceOver);
            menus.raceRequested = true;
        }
    }

    void enter() override {
        loadRefMap();
        const game::Career* career = menus.career;
        unlockedLocations = career != nullptr ? static_cast<std::int32_t>(career->state.mapTier) + 1 : 1;
        raceTimeNow = career != nullptr && career->raceDayStatus();
        for (const Location& place : kPlaces) addStateImage(place.picture, place.ref, 0, 0, false);
        addStateImage("menu\\map\\map_dragstrip.jpg", 7, 0, 0, false);
        addStateImage("menu\\map\\map_raceday.jpg", 4, 0, 0, false);
        addStateImage("menu\\generic\\voicetip.jpg", 2, 0, 0, false);
        addRollover("menu\\generic\\voicetip_roll.jpg", 2, key(0xE4), 0, 0, false);
        for (const Location& place : kPlaces) addRollover(place.rollover, place.ref, key(place.key), 0, 0, false);
        addRollover("menu\\map\\map_dragstrip_roll.jpg", 7, key(0xEC), 0, 0, false);
        addRollover("menu\\map\\map_back_roll.jpg", 9, key(0xE8), 0, 0, false);
        if (menus.firstTime(kVoiceHint)) menus.playSound(kVoiceOver);
    }

    std::int32_t unlockedLocations = 1;
    bool raceTimeNow = false;

private:
    bool locked(std::int32_t pickKey) const {
        const std::int32_t needs = locationOfKey(pickKey);
        return needs >= 0 && needs >= unlockedLocations;
    }

    void dragstrip() {
        if (!raceTimeNow) {
            menus.gotoScreen(kCalendarScreen);
            return;
        }
        menus.stopSound(kVoiceOver);
        shopReturn().location = kDragstripLocation;
        game::Career* career = menus.career;
        if (career == nullptr) return;
        const game::CalendarTime now = game::splitCalendarHours(career->state.hours);
        const std::int32_t index = career->findEventByWeek(static_cast<std::int32_t>(now.week));
        if (index < 0) return;
        const game::CalendarEvent& event = career->state.events[static_cast<std::size_t>(index)];
        if (event.registered != 0) {
            const game::OwnedCar* car = career->state.currentCarRecord();
            if (event.title != 0 || (car != nullptr && car->gloss > 1)) {
                enterDragstripEvent(menus, static_cast<std::int32_t>(event.bracket));
            }
            return;
        }
        if (event.title != 0) {
            openEventPage(menus, index);
        } else {
            menus.gotoScreen(kTourPageScreen);
        }
        shopReturn().returnScreen = kMapScreen;
    }
};

}  // namespace

std::unique_ptr<ui::Screen> makeMapScreen(ui::MenuSystem& menus) { return std::make_unique<MapScreen>(menus); }

}  // namespace tvx::career_ui
