// The dragstrip event page (screen 14): this week's calendar event with its
// title and class, the ladder of the qualifying run and three stages, the
// times of a failed qualifying, the prize and the place, and the buttons
// last-minute tuning, race and (once the event is over) back to the garage.

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/log.h"
#include "game/career.h"
#include "game/career_calendar.h"
#include "game/career_tables.h"
#include "race/race_builders.h"
#include "race/race_screens.h"
#include "race/race_setup.h"
#include "ui/key_codes.h"
#include "ui/menu_system.h"
#include "ui/screen_ids.h"

namespace tvx::race {

namespace {

constexpr const char* kFolder = "menu\\dragstrip\\";
// Stages run from 0 for qualifying through 1 to 3 for the ladder; from 4 on the event is over.
// Other methods write the same limit as > 3 or <= 3, so all of them have to change together.
constexpr std::int32_t kEventOver = 4;

// Image indices, in the order enter adds them.
constexpr std::int32_t kLastMinuteImage = 0, kRaceImage = 1, kGarageImage = 2, kNextUp = 4, kUpcoming = 5,
                       kWin = 6, kLoss = 7, kQualified = 8, kDisqualified = 9, kFirstPlace = 10, kLastPlace = 15,
                       kNumberDq = 16, kEventTitles = 23;
constexpr std::int32_t kLastTitle = 13;

// Refs.
constexpr std::int32_t kTitleRef = 0, kClassRef = 1, kStageRef = 2, kPlaceNumberRef = 10, kLastMinuteRef = 13,
                       kRaceRef = 14, kPrizeRef = 15, kGarageRef = 16, kStandingRef = 17;
// Indexed by run: 0 is qualifying, 1 to 3 are the stages. kTimeRefs uses the same index, so slot i
// and time i describe the same run.
constexpr std::array<std::int32_t, 4> kSlotRefs{3, 6, 8, 11};
constexpr std::array<std::int32_t, 4> kTimeRefs{4, 7, 9, 12};

// Written unsigned here; enter casts the keys to signed for addRollover, and disabled casts the
// incoming key back before comparing.
constexpr std::uint32_t kLastMinuteKey = 0xFF000000u, kRaceKey = 0xFC000000u, kGarageKey = 0xF8000000u;

constexpr std::array<const char*, 4> kClassLabels{"20-22 sec.", "15-20 sec.", "12-15 sec.", "sub 12 sec."};

struct StateImage {
    const char* name;
    std::int32_t ref;
};
// A row's position is the image index the constants above name, so a row inserted in the middle
// shifts all later ones, and the length of 23 must equal kEventTitles. Rows with ref 0 get their
// place from drawAt, which is given the ladder slot.
constexpr StateImage kImages[] = {
    {"dragstrip_lastminute.JPG", 13},        {"dragstrip_raceback.JPG", 14},
    {"dragstrip_garageback.JPG", 16},        {"dragstrip_finalstanding.JPG", 5},
    {"dragstrip_msg_nextup.JPG", 0},         {"dragstrip_msg_upcoming.JPG", 0},
    {"dragstrip_msg_win.JPG", 0},            {"dragstrip_msg_loss.JPG", 0},
    {"dragstrip_msg_qualified.JPG", 3},      {"dragstrip_msg_disqualified.JPG", 3},
    {"dragstrip_msg_firstplace.JPG", 17},    {"dragstrip_msg_secondplace.JPG", 17},
    {"dragstrip_msg_thirdplace.JPG", 17},    {"dragstrip_msg_fourthplace.JPG", 17},
    {"dragstrip_msg_fifthplace.JPG", 17},    {"dragstrip_msg_lastplace.JPG", 17},
    {"dragstrip_number_dq.JPG", 10},         {"dragstrip_number_first.JPG", 10},
    {"dragstrip_number_second.JPG", 10},     {"dragstrip_number_third.JPG", 10},
    {"dragstrip_number_fourth.JPG", 10},     {"dragstrip_number_fifth.JPG", 10},
    {"dragstrip_number_sixth.JPG", 10},
};

struct Button {
    const char* name;
    std::int32_t ref;
    std::uint32_t key;
};
constexpr Button kButtons[] = {
    {"dragstrip_lastminute_roll.jpg", kLastMinuteRef, kLastMinuteKey},
    {"dragstrip_raceback_roll.jpg", kRaceRef, kRaceKey},
    {"dragstrip_garageback_roll.jpg", kGarageRef, kGarageKey},
};

// enter looks the event up once and keeps its index and prize; stage, results and times are read
// from the career at each draw. event() indexes without a check, so the page is drawn only when
// enter found an event.
class DragstripScreen final : public ui::Screen {
public:
    explicit DragstripScreen(ui::MenuSystem& menus)
        : Screen(menus, kDragstripScreenId, "menu\\dragstrip\\dragstrip_background.jpg",
                 "menu\\dragstrip\\dragstrip_hit.tga", "menu\\dragstrip\\dragstrip_ref.tga") {}

    void enter() override {
        loadRefMap();
        for (const StateImage& image : kImages) addStateImage(std::string(kFolder) + image.name, image.ref, 0, 0, false);
        for (std::int32_t title = 0; title <= kLastTitle; ++title) {
            addStateImage(fmt::format("{}dragstrip_event_{:02d}.JPG", kFolder, title), kTitleRef, 0, 0, false);
        }
        for (const Button& b : kButtons) {
            addRollover(std::string(kFolder) + b.name, b.ref, static_cast<std::int32_t>(b.key), 0, 0, false);
        }
        // Both are reset first, since the early return without a career would otherwise keep the
        // values of an earlier visit.
        eventIndex = -1;
        prize = 0;
        game::Career* career = menus.career;
        if (career == nullptr) return;
        const std::uint32_t week = game::splitCalendarHours(career->state.hours).week;
        eventIndex = career->findEventByWeek(static_cast<std::int32_t>(week));
        if (eventIndex < 0 && !menus.preloading) core::logError("dragstrip: no event this week");
        // The prize stays 0 while the event runs, and also when the place comes out as 0 or less.
        if (career->eventStage > 3 && eventIndex >= 0) {
            const std::int32_t place = game::eventPlaceFromResult(career->eventStage, career->stageWon);
            if (place > 0) prize = game::eventPrize(static_cast<std::int32_t>(event().bracket), place);
        }
    }

    void drawOptionStates() override {
        if (menus.career != nullptr && eventIndex >= 0) drawEventPage(*menus.career);
        Screen::drawOptionStates();
    }

    void drawHover(std::int32_t pickKey, std::int32_t dx, std::int32_t dy) override {
        // A disabled button is passed on as key 0, which belongs to none of this screen's buttons.
        Screen::drawHover(disabled(pickKey) ? 0 : pickKey, dx, dy);
    }

    void onClick(std::int32_t pickKey) override {
        game::Career* career = menus.career;
        if (career == nullptr) return;
        const std::int32_t index = findRollover(pickKey);
        if (index < 0 || disabled(pickKey)) return;
        const std::int32_t ref = rollovers[static_cast<std::size_t>(index)].refId;
        if (ref == kLastMinuteRef || ref == kRaceRef) {
            if (menus.vfs == nullptr) return;
            // Race and last-minute tuning both leave with a set-up stored first. Building it draws
            // from the career's generator, so each click moves the random sequence on.
            setPendingRaceSetup(makeDragstripSetup(*career, *menus.vfs, career->eventBracket));
            if (ref == kRaceRef) {
                menus.raceRequested = true;
            } else {
                menus.gotoScreen(ui::kLastMinuteScreen);
            }
        } else if (ref == kGarageRef) {
            // The result is applied to the career before the garage screen is requested; update
            // does the same for Escape, so both ways out must keep the same steps.
            career->applyEventResult(eventIndex);
            menus.gotoScreen(ui::kGarageScreen);
        }
    }

    void update() override {
        game::Career* career = menus.career;
        // Escape is consumed last: while the event still runs, the test ends earlier and the key
        // press is left in place.
        if (career == nullptr || career->eventStage <= 3 || !menus.keys.consume(ui::kDikEscape)) return;
        career->applyEventResult(eventIndex);
        menus.gotoScreen(ui::kGarageScreen);
    }

private:
    const game::CalendarEvent& event() const {
        return menus.career->state.events[static_cast<std::size_t>(eventIndex)];
    }

    // Before the event is over the garage key does nothing; afterwards the
    // last-minute and race keys do nothing.
    bool disabled(std::int32_t pickKey) const {
        if (menus.career == nullptr) return false;
        const auto key = static_cast<std::uint32_t>(pickKey);
        if (menus.career->eventStage < kEventOver) return key == kGarageKey;
        return key == kLastMinuteKey || key == kRaceKey;
    }

    // Places an image at a ref of the caller's choice, so one picture, such as the upcoming
    // message, can fill several ladder slots.
    void drawAt(std::int32_t index, std::int32_t ref) {
        const ui::RefRect& r = refRect(ref);
        drawRollover(index, static_cast<std::int32_t>(r.left), static_cast<std::int32_t>(r.top));
    }

    void textAt(std::int32_t ref, std::int32_t offset, const std::string& text) {
        const ui::RefRect& r = refRect(ref);
        drawText(0, static_cast<std::int32_t>(r.left) + offset, static_cast<std::int32_t>(r.top) + offset, text);
    }

    void drawEventPage(const game::Career& career) {
        const game::CalendarEvent& e = event();
        const std::int32_t stage = career.eventStage;
        // Titles above 13 share the last picture enter loaded: title 20 gives 23 + 13 = 36.
        drawRefImage(kEventTitles + std::min<std::int32_t>(e.title, kLastTitle));
        if (e.bracket < kClassLabels.size()) textAt(kClassRef, 4, kClassLabels[e.bracket]);
        textAt(kStageRef, 4, stage == 0 ? std::string("Qualify") : stage <= 3 ? fmt::format("Stage {}", stage)
                                                                              : std::string("Done"));
        drawLadder(career);
        // Times appear only after a failed qualifying run, and stop at the first zero time. At
        // stage 2 the loop covers runs 0 and 1; the limit of 4 keeps it inside kTimeRefs.
        if (stage >= 1 && career.stageWon[0] == 0) {
            for (std::int32_t i = 0; i < std::min(stage, 4) && career.stageEt[static_cast<std::size_t>(i)] != 0; ++i) {
                textAt(kTimeRefs[static_cast<std::size_t>(i)], 4,
                       fmt::format("{:4.2f}", career.stageEt[static_cast<std::size_t>(i)]));
            }
        }
        textAt(kPrizeRef, 0, fmt::format("${}", prize));
        const std::int32_t place = game::eventPlaceFromResult(stage, career.stageWon);
        if (stage > 3) {
            drawRefImage(kGarageImage);
            // Place 1 gives image 10, place 5 gives 14, and place 6 or worse gives 15, as does a
            // place of 0 or less.
            drawAt(place <= 0 ? kLastPlace : std::min(kFirstPlace + place - 1, kLastPlace), kStandingRef);
        } else {
            drawRefImage(kLastMinuteImage);
            drawRefImage(kRaceImage);
        }
        // Drawn at every stage, unlike the standing above: place 1 gives image 17, place 6 and
        // beyond 22, and 0 or less the disqualified number 16.
        drawAt(place <= 0 ? kNumberDq : std::min(place + 16, kNumberDq + 6), kPlaceNumberRef);
    }

    // Fills the four slots from the stage and the results. A qualified career at stage 2 shows
    // qualified, the win or loss of stage 1, next up, and upcoming. After a failed qualifying the
    // slots of stages already run get no win or loss picture; drawEventPage writes the times
    // instead.
    void drawLadder(const game::Career& career) {
        const std::int32_t stage = career.eventStage;
        const auto slot = [](std::int32_t i) { return kSlotRefs[static_cast<std::size_t>(i)]; };
        if (stage == 0) {
            drawAt(kNextUp, slot(0));
            for (std::int32_t i = 1; i <= 3; ++i) drawAt(kUpcoming, slot(i));
            return;
        }
        const bool qualified = career.stageWon[0] != 0;
        drawAt(qualified ? kQualified : kDisqualified, slot(0));
        if (stage <= 3) {
            drawAt(kNextUp, slot(stage));
            for (std::int32_t i = stage + 1; i <= 3; ++i) drawAt(kUpcoming, slot(i));
            if (qualified) {
                for (std::int32_t i = 1; i < stage; ++i) {
                    drawAt(career.stageWon[static_cast<std::size_t>(i)] != 0 ? kWin : kLoss, slot(i));
                }
            }
        } else if (qualified) {
            for (std::int32_t i = 1; i <= 3; ++i) {
                drawAt(career.stageWon[static_cast<std::size_t>(i)] != 0 ? kWin : kLoss, slot(i));
            }
        }
    }

    std::int32_t eventIndex = -1;
    std::int32_t prize = 0;
};

}  // namespace

std::unique_ptr<ui::Screen> makeDragstripScreen(ui::MenuSystem& menus) {
    return std::make_unique<DragstripScreen>(menus);
}

}  // namespace tvx::race
