/*
 * Keeps two separate stores behind the screen lookups: a constant table of ids, names and
 * background paths, and a map of factories filled at run time. Names, backgrounds and text lookups
 * go through the table, while registering, finding and listing factories go through the map.
 * Neither is checked against the other, so an id may have a factory and no row, or a row and no
 * factory. The map takes no lock, so registration and lookup must not overlap on different
 * threads.
 */
#include "ui/screen_registry.h"

#include <array>
#include <charconv>
#include <limits>
#include <map>
#include <string>

#include "core/ascii.h"
#include "ui/screen_ids.h"

namespace tvx::ui {

namespace {

struct ScreenRow {
    std::int32_t id;
    std::string_view name;
    std::string_view background;
};

// The array size must follow the row count: an extra row fails to compile, while a missing one
// leaves a zeroed row with id 0 and an empty name. Names have to be lower case, because
// screenIdFromText compares them with lowered text. The magazine row has an empty background, so
// an empty background alone does not prove that an id has no row.
constexpr std::array<ScreenRow, 31> kScreenTable{{
    {kMainScreen, "main", "menu\\main\\main_background.jpg"},
    {kOptionsScreen, "options", "menu\\options\\options_background.jpg"},
    {kControlsScreen, "controls", "menu\\controller\\controls_background.jpg"},
    {kDisplayScreen, "display", "menu\\display\\display_background.jpg"},
    {kSoundScreen, "sound", "menu\\sound\\sound_background.jpg"},
    {kStatsScreen, "stats", "menu\\Stats\\stats_background.jpg"},
    {kQuickStatsScreen, "quickstats", "menu\\quick stats\\quickstats_background.jpg"},
    {kCreditsScreen, "credits", "menu\\credits\\credits_background.jpg"},
    {kMapScreen, "map", "menu\\map\\map_background.jpg"},
    {kProfileScreen, "profile", "menu\\profile\\profile_background.jpg"},
    {kRacersScreen, "racers", "menu\\racers\\racers_background.jpg"},
    {kGarageScreen, "garage", "menu\\garage\\garage_background.jpg"},
    {kLastMinuteScreen, "lastminute", "menu\\lastminute\\lastmin_background.jpg"},
    {kDragstripScreen, "dragstrip", "menu\\dragstrip\\dragstrip_background.jpg"},
    {kCalendarScreen, "calendar", "menu\\calendar\\calendar_background.jpg"},
    {kPaintShopScreen, "paintshop", "menu\\paintshop\\paint_background.jpg"},
    {kPartStoreScreen, "partstore", "menu\\partstore\\parts_background.jpg"},
    {kCarShopperScreen, "shopper_cars", "menu\\shopper_cars\\shopper_cars_background.jpg"},
    {kPartShopperScreen, "shopper_parts", "menu\\shopper_parts\\shopper_parts_background.jpg"},
    {kEventPageScreen, "shopper_events", "menu\\shopper_events\\shopper_events_background.jpg"},
    {kTourPageScreen, "shopper_tvx", "menu\\shopper_tvx\\shopper_tvx_background.jpg"},
    {kHostScreen, "multiset_host", "menu\\multiset\\multiset_background.jpg"},
    {kInternetScreen, "multiset_internet", "menu\\multiset\\multiset_background.jpg"},
    {kNetworkScreen, "multiset_network", "menu\\multiset\\multiset_background.jpg"},
    {kLobbyScreen, "multilobby", "menu\\multiplayer lobby\\multilobby_background.jpg"},
    {kCareerScreen, "career", "menu\\career\\career_background.jpg"},
    {kMagazineScreen, "magazine", ""},
    {kHiScoresScreen, "hiscores", "menu\\hiscores\\best_times_background.jpg"},
    {kSplashScreen, "splash", "menu\\splash\\splash.jpg"},
    {kVideoScreen, "video", "menu\\display\\display_background.jpg"},
    {kLightingScreen, "lighting", "menu\\display\\display_background.jpg"},
}};

const ScreenRow* rowOf(std::int32_t id) {
    for (const ScreenRow& row : kScreenTable) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

// The process-wide registry, made on first use.
std::map<std::int32_t, ScreenFactory>& registry() {
    // A static inside the function is built by the first call, so a registration made while other
    // files' globals are still being set up finds a working map. Entries stay where they are when
    // other ids are added.
    static std::map<std::int32_t, ScreenFactory> factories;
    return factories;
}

// A whole number in the base with an optional leading minus, within 32 bits.
std::optional<std::int32_t> parseWhole(std::string_view text, int base) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // Stopping short of the end means trailing characters, so 12abc is refused instead of read as
    // 12.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    // The sign is applied in 64 bits, before the range check: -2147483648 has a magnitude one
    // above the 32-bit maximum and still passes, while 2147483648 does not.
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

void registerScreen(std::int32_t id, ScreenFactory factory) { registry()[id] = std::move(factory); }

const ScreenFactory* findScreenFactory(std::int32_t id) {
    const auto& factories = registry();
    const auto found = factories.find(id);
    return found == factories.end() ? nullptr : &found->second;
}

std::vector<std::int32_t> registeredScreenIds() {
    std::vector<std::int32_t> ids;
    for (const auto& [id, factory] : registry()) ids.push_back(id);
    return ids;
}

std::string_view screenName(std::int32_t id) {
    const ScreenRow* row = rowOf(id);
    return row ? row->name : std::string_view{};
}

std::string_view screenBackground(std::int32_t id) {
    const ScreenRow* row = rowOf(id);
    return row ? row->background : std::string_view{};
}

std::optional<std::int32_t> screenIdFromText(std::string_view text) {
    const std::string lower = core::asciiLower(text);
    if (lower.empty()) return std::nullopt;
    for (const ScreenRow& row : kScreenTable) {
        if (row.name == lower) return row.id;
    }
    // from_chars takes no 0x prefix in base 16, so it is cut off first: 0x1A is lowered to 0x1a,
    // and 1a gives 26, which is returned although the table has no such row.
    if (lower.starts_with("0x")) return parseWhole(std::string_view(lower).substr(2), 16);
    return parseWhole(lower, 10);
}

}  // namespace tvx::ui
