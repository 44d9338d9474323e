#pragma once
// A calendar event for the tests of the calendar, the event pages and the
// career record.

#include <cstdint>

#include "game/career_records.h"

namespace tvx::career_ui::test {

inline game::CalendarEvent eventAt(std::uint32_t week, std::uint16_t title, bool registered = false,
                                   std::uint32_t bracket = 0, std::uint16_t place = 0) {
    game::CalendarEvent e;
    e.week = week;
    e.title = title;
    e.registered = registered ? 1 : 0;
    e.bracket = bracket;
    e.place = place;
    return e;
}

}  // namespace tvx::career_ui::test
