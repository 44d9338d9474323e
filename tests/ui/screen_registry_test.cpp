// The screen registry and the screen table.

#include <gtest/gtest.h>

#include <algorithm>
#include <typeinfo>

#include "ui/screen.h"
#include "ui/screen_registry.h"

namespace tvx::ui {
namespace {

// Names match in any letter case. Numbers may be decimal or hex, and a minus sign goes after the
// prefix: "0x-10" gives -16, while "-0x5" gives nothing. The whole text has to parse and fit an
// int32, so stray spaces, a plus sign or 2147483648 yield nullopt.
TEST(ScreenTable, IdsFromNamesAndNumbers) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> id;
    };
    const Case cases[] = {
        {"Garage", 12},         {"garage", 12},         {"0x0c", 12},         {"0X0C", 12},
        {"12", 12},             {"-1", -1},             {"MAIN", 0},          {"shopper_tvx", 21},
        {"99", 99},             {"0x-10", -16},         {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"0x7fffffff", 2147483647}, {"12a", std::nullopt}, {"", std::nullopt}, {"0x", std::nullopt},
        {"2147483648", std::nullopt}, {"99999999999999999999", std::nullopt}, {"0x100000000", std::nullopt},
        {"-", std::nullopt},    {" 12", std::nullopt},  {"+12", std::nullopt}, {"-0x5", std::nullopt},
        {"garage ", std::nullopt},
    };
    // The quotes in the failure message make an empty text or a trailing space visible.
    for (const Case& c : cases) EXPECT_EQ(screenIdFromText(c.text), c.id) << '"' << c.text << '"';
}

TEST(ScreenTable, NamesAndBackgroundsOfTheRetailIds) {
    EXPECT_EQ(screenName(30), "magazine");
    EXPECT_EQ(screenBackground(30), "");
    EXPECT_EQ(screenName(5), "stats");
    EXPECT_EQ(screenBackground(5), "menu\\Stats\\stats_background.jpg");
    EXPECT_EQ(screenBackground(25), "menu\\multiplayer lobby\\multilobby_background.jpg");
    EXPECT_EQ(screenBackground(65), "menu\\display\\display_background.jpg");
    int rows = 0;
    // Each named id adds one. Starting at -1 puts a negative id through the lookup as well.
    for (std::int32_t id = -1; id < 100; ++id) rows += !screenName(id).empty();
    EXPECT_EQ(rows, 31);
    for (const std::int32_t id : {8, 26, 27, 28, 33, 63, 66}) EXPECT_EQ(screenName(id), "") << id;
}

// Factories outlive the test in the process-wide registry: they capture
// nothing.
TEST(ScreenRegistry, FactoriesByIdInAscendingOrderTheLastRegistrationWins) {
    const auto none = [](MenuSystem&) { return std::unique_ptr<Screen>(); };
    // Registered out of order, so that an ascending result cannot come from insertion order.
    for (const std::int32_t id : {65, 3, 64}) registerScreen(id, none);
    std::vector<std::int32_t> ids = registeredScreenIds();
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // Other code may have registered screens in the same process. Filtering keeps the relative
    // order, and a duplicate would survive it and fail the comparison.
    std::erase_if(ids, [](std::int32_t id) { return id != 3 && id != 64 && id != 65; });
    EXPECT_EQ(ids, (std::vector<std::int32_t>{3, 64, 65}));

    // The body equals that of `none`, but each lambda expression has its own closure type, which
    // lets target_type() tell which registration was kept.
    const auto second = [](MenuSystem&) { return std::unique_ptr<Screen>(); };
    registerScreen(1, none);
    registerScreen(1, second);
    const ScreenFactory* factory = findScreenFactory(1);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->target_type(), typeid(second));
    const std::vector<std::int32_t> after = registeredScreenIds();
    // The second registration replaces the first instead of adding another entry for the id.
    EXPECT_EQ(std::count(after.begin(), after.end(), 1), 1);
    EXPECT_EQ(findScreenFactory(4242), nullptr);
}

}  // namespace
}  // namespace tvx::ui
