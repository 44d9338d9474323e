#pragma once
// Registration of the career screens with the menu runtime. The game run
// and the self-test run each call both once at start-up, the hub screens
// first, before the menu system is built.

namespace tvx::career_ui {

// The calendar (15), the map (9), the racers (11), the career record (29)
// and the magazine (30), the street-race results (5), and the shopper's
// used cars (18), used parts (19) and event pages (20, 21).
void registerHubScreens();
// The garage (12), the last-minute tuning screen (13), the paint shop (16)
// and the part store (17).
void registerGarageScreens();

}  // namespace tvx::career_ui
