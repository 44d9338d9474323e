#pragma once
// Registration of the career screens with the menu runtime. The game run
// and the self-test run each call both once at start-up, the hub screens
// first, before the menu system is built.

namespace tvx::career_ui {

// The calendar (15), the map (9), the racers (11), the career record (29)
// and the magazine (30), the street-race results (5), and the shopper's
// event pages (20, 21).
void registerHubScreens();
// The garage (12) and the last-minute tuning screen (13).
void registerGarageScreens();

}  // namespace tvx::career_ui
