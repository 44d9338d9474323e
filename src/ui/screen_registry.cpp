#include "ui/screen_registry.h"

#include <array>
#include <charconv>
#include <limits>
#include <map>
#include <string>

#include "core/ascii.h"

namespace tvx::ui {

namespace {

struct ScreenRow {
    std::int32_t id;
    std::string_view name;
    std::string_view background;
};

constexpr std::array<ScreenRow, 31> kScreenTable{{
    {0, "main", "menu\\main\\main_background.jpg"},
    {1, "options", "menu\\options\\options_background.jpg"},
    {2, "controls", "menu\\controller\\controls_background.jpg"},
    {3, "display", "menu\\display\\display_background.jpg"},
    {4, "sound", "menu\\sound\\sound_background.jpg"},
    {5, "stats", "menu\\Stats\\stats_background.jpg"},
    {6, "quickstats", "menu\\quick stats\\quickstats_background.jpg"},
    {7, "credits", "menu\\credits\\credits_background.jpg"},
    {9, "map", "menu\\map\\map_background.jpg"},
    {10, "profile", "menu\\profile\\profile_background.jpg"},
    {11, "racers", "menu\\racers\\racers_background.jpg"},
    {12, "garage", "menu\\garage\\garage_background.jpg"},
    {13, "lastminute", "menu\\lastminute\\lastmin_background.jpg"},
    {14, "dragstrip", "menu\\dragstrip\\dragstrip_background.jpg"},
    {15, "calendar", "menu\\calendar\\calendar_background.jpg"},
    {16, "paintshop", "menu\\paintshop\\paint_background.jpg"},
    {17, "partstore", "menu\\partstore\\parts_background.jpg"},
    {18, "shopper_cars", "menu\\shopper_cars\\shopper_cars_background.jpg"},
    {19, "shopper_parts", "menu\\shopper_parts\\shopper_parts_background.jpg"},
    {20, "shopper_events", "menu\\shopper_events\\shopper_events_background.jpg"},
    {21, "shopper_tvx", "menu\\shopper_tvx\\shopper_tvx_background.jpg"},
    {22, "multiset_host", "menu\\multiset\\multiset_background.jpg"},
    {23, "multiset_internet", "menu\\multiset\\multiset_background.jpg"},
    {24, "multiset_network", "menu\\multiset\\multiset_background.jpg"},
    {25, "multilobby", "menu\\multiplayer lobby\\multilobby_background.jpg"},
    {29, "career", "menu\\career\\career_background.jpg"},
    {30, "magazine", ""},
    {31, "hiscores", "menu\\hiscores\\best_times_background.jpg"},
    {32, "splash", "menu\\splash\\splash.jpg"},
    {64, "video", "menu\\display\\display_background.jpg"},
    {65, "lighting", "menu\\display\\display_background.jpg"},
}};

const ScreenRow* rowOf(std::int32_t id) {
    for (const ScreenRow& row : kScreenTable) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

// The process-wide registry, made on first use.
std::map<std::int32_t, ScreenFactory>& registry() {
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
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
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
    if (lower.starts_with("0x")) return parseWhole(std::string_view(lower).substr(2), 16);
    return parseWhole(lower, 10);
}

}  // namespace tvx::ui
