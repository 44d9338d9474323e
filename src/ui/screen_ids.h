#pragma once
// The ids of the retail game's menu screens, as its screen table numbers
// them (the table's name of each after it). Every module names screens by
// these constants; ids 8 and 26 to 28 have no screen.

#include <cstdint>

namespace tvx::ui {

inline constexpr std::int32_t kMainScreen = 0;            // main
inline constexpr std::int32_t kOptionsScreen = 1;         // options
inline constexpr std::int32_t kControlsScreen = 2;        // controls
inline constexpr std::int32_t kDisplayScreen = 3;         // display
inline constexpr std::int32_t kSoundScreen = 4;           // sound
inline constexpr std::int32_t kStatsScreen = 5;           // stats
inline constexpr std::int32_t kQuickStatsScreen = 6;      // quickstats
inline constexpr std::int32_t kCreditsScreen = 7;         // credits
inline constexpr std::int32_t kMapScreen = 9;             // map
inline constexpr std::int32_t kProfileScreen = 10;        // profile
inline constexpr std::int32_t kRacersScreen = 11;         // racers
inline constexpr std::int32_t kGarageScreen = 12;         // garage
inline constexpr std::int32_t kLastMinuteScreen = 13;     // lastminute
inline constexpr std::int32_t kDragstripScreen = 14;      // dragstrip
inline constexpr std::int32_t kCalendarScreen = 15;       // calendar
inline constexpr std::int32_t kPaintShopScreen = 16;      // paintshop
inline constexpr std::int32_t kPartStoreScreen = 17;      // partstore
inline constexpr std::int32_t kCarShopperScreen = 18;     // shopper_cars
inline constexpr std::int32_t kPartShopperScreen = 19;    // shopper_parts
inline constexpr std::int32_t kEventPageScreen = 20;      // shopper_events
inline constexpr std::int32_t kTourPageScreen = 21;       // shopper_tvx
inline constexpr std::int32_t kHostScreen = 22;           // multiset_host
inline constexpr std::int32_t kInternetScreen = 23;       // multiset_internet
inline constexpr std::int32_t kNetworkScreen = 24;        // multiset_network
inline constexpr std::int32_t kLobbyScreen = 25;          // multilobby
inline constexpr std::int32_t kCareerScreen = 29;         // career
inline constexpr std::int32_t kMagazineScreen = 30;       // magazine
inline constexpr std::int32_t kHiScoresScreen = 31;       // hiscores
inline constexpr std::int32_t kSplashScreen = 32;         // splash
inline constexpr std::int32_t kVideoScreen = 64;          // video
inline constexpr std::int32_t kLightingScreen = 65;       // lighting

}  // namespace tvx::ui
