// The shopper's two event pages. The events page (20) shows one calendar
// event with its four ET brackets and registers the player in the bracket
// chosen; the tour page (21) shows the next championship tour, which has one
// bracket (4) and asks for a custom paint job. Both leave through leaveShop:
// back to whoever opened them, or on to the dragstrip.

#include <fmt/format.h>

#include "audio/ui_sounds.h"
#include "career_ui/screen_flow.h"
#include "career_ui/screen_parts.h"
#include "core/log.h"
#include "game/career.h"
#include "game/career_calendar.h"
#include "game/career_tables.h"
#include "ui/key_codes.h"
#include "ui/menu_system.h"

namespace tvx::career_ui {

namespace {

constexpr auto kStampSound = static_cast<std::int32_t>(audio::UiSound::RubberStamp);
// The events page uses brackets 0 to 3, so the tour's fee, prize and registration have an index of
// their own.
constexpr std::int32_t kTourBracket = 4;
constexpr std::int32_t kBrackets = 4;  // on the events page

// A pick key carries its number in the top byte with the rest zero. Numbers from 128 up come out
// negative, which does no harm because keys are only compared for equality.
constexpr std::int32_t key(std::uint32_t topByte) { return static_cast<std::int32_t>(topByte << 24); }

// The values follow the order of the addPopup calls in enter(), counted from 1. Reordering those
// calls without changing this enum would make update() act on the wrong popup.
enum Popup : std::int32_t { kNoPopup, kNoMoneyPopup, kConfirmPopup, kPaintJobPopup };

game::CalendarTime now(const game::Career& career) { return game::splitCalendarHours(career.state.hours); }

// The entry fee, doubled on the event's race day (the last day of its week).
std::int32_t feeNow(const game::Career& career, const game::CalendarEvent& event, std::int32_t bracket) {
    // Column 0 of the prize table is the entry fee; column 1 is the amount the overlays print for
    // winning a bracket.
    const std::int32_t fee = game::eventPrize(bracket, 0);
    const game::CalendarTime t = now(career);
    // Days count from 0, so day > 5 is the seventh day. A fee of 100 stays 100 on days 0 to 5 of
    // the event's week and is 200 on day 6; in any other week it is never doubled.
    return t.week == event.week && t.day > 5 ? 2 * fee : fee;
}

// "Week: {}" with the current week when the event lies behind it, else the
// picture of an event this weekend, in two or in three weeks.
void drawTimeToEvent(ui::Screen& page, const game::Career& career, const game::CalendarEvent& event,
                     std::int32_t firstPicture) {
    const std::uint32_t week = now(career).week;
    // Past events must be sorted out first: the weeks are unsigned, and the subtraction below
    // would wrap to a huge number for them.
    if (event.week < week) {
        textAtRef(page, kLargeFont, 3, 0, 0, fmt::format("Week: {}", week));
    } else if (event.week - week <= 2) {
        // The three time pictures lie next to each other. With firstPicture 17, an event this week
        // draws image 17, next week 18 and the week after 19; one further ahead draws nothing.
        page.drawRefImage(firstPicture + static_cast<std::int32_t>(event.week - week));
    }
}

// The events-tab pick key of both pages' rollovers, and the other tabs.
void tabAction(ui::MenuSystem& menus, std::int32_t ref) {
    // Refs other than the two tabs do nothing here, so the pages handle their own register and
    // back buttons before calling this.
    if (ref == 0) menus.gotoScreen(kCarShopperScreen);
    if (ref == 1) menus.gotoScreen(kPartShopperScreen);
}

// The page keeps only the bracket picked and its popup flags. The event is looked up through
// ShopReturn for each draw and click, so a registration made in update() shows as soon as the page
// is drawn again. A click picks a bracket, Register opens a popup, and only an accepted
// confirmation reaches the career.
class ShopperEvents final : public ui::Screen {
public:
    explicit ShopperEvents(ui::MenuSystem& m)
        : Screen(m, kEventPageScreen, "menu\\shopper_events\\shopper_events_background.jpg",
                 "menu\\shopper_events\\shopper_events_hit.tga", "menu\\shopper_events\\shopper_events_ref.tga") {}

    void drawHover(std::int32_t pickKey, std::int32_t dx, std::int32_t dy) override {
        // While a popup has the buttons, the page's own rollovers stay unlit.
        if (drawPopupButtons()) return;
        // Without an event Register does nothing, so its button does not light up either.
        if (event() == nullptr && pickKey == key(220)) return;
        Screen::drawHover(pickKey, dx, dy);
    }

    void drawOptionStates() override {
        drawRefImage(0);
        const game::CalendarEvent* shown = event();
        if (shown == nullptr) {
            drawRefImage(3);
        } else {
            // Once registered, the career's bracket overrides the local choice, so the check mark
            // and the fees match what was entered.
            if (shown->registered != 0) selectedBracket = static_cast<std::int32_t>(shown->bracket);
            // Check marks sit at the even refs 8, 10, 12 and 14, and the prizes in drawOverlay at
            // the odd refs 7 to 13: bracket 2 has its mark at 12 and its prize at 11.
            if (selectedBracket >= 0 && selectedBracket < kBrackets) drawAtRef(*this, 1, 8 + 2 * selectedBracket);
            // Titles 1 to 13 are images 4 to 16, hence + 3. Title 0 is the tour and has no picture
            // here.
            if (shown->title >= 1 && shown->title <= 13) drawRefImage(shown->title + 3);
            if (shown->registered != 0) drawRefImage(2);
            drawTimeToEvent(*this, *menus.career, *shown, 17);
        }
        Screen::drawOptionStates();
    }

    void drawOverlay(std::int32_t) override {
        // A non-null event also proves that there is a career, which the lines below use
        // unchecked.
        if (event() != nullptr) {
            textAtRef(*this, kLargeFont, 16, 4, 4, fmt::format("${}", menus.career->state.money));
            // The normal and the race-day fee are shown side by side, and both stay blank until a
            // bracket is picked.
            if (selectedBracket >= 0 && selectedBracket < kBrackets) {
                const std::int32_t fee = game::eventPrize(selectedBracket, 0);
                textAtRef(*this, kLargeFont, 5, 4, 4, fmt::format("{}", fee));
                textAtRef(*this, kLargeFont, 6, 4, 4, fmt::format("{}", 2 * fee));
            }
            for (std::int32_t b = 0; b < kBrackets; ++b) {
                textAtRef(*this, kLargeFont, 7 + 2 * b, 4, 4, fmt::format("{}", game::eventPrize(b, 1)));
            }
        }
        // Drawn last so that an open popup covers the amounts.
        drawPopups();
    }

    void onClick(std::int32_t pickKey) override {
        // The page ignores clicks under an open popup; handlePopups() in update() deals with its
        // buttons.
        if (noMoneyPopup || confirmPopup) return;
        const game::CalendarEvent* shown = event();
        for (std::int32_t b = 0; b < kBrackets; ++b) {
            // Brackets 0 to 3 have the keys 244, 240, 236 and 232. After registration the choice
            // is fixed and these clicks no longer change it.
            if (pickKey == key(static_cast<std::uint32_t>(244 - 4 * b)) && shown != nullptr && shown->registered == 0) {
                selectedBracket = b;
                return;
            }
        }
        if (cycleOption(pickKey)) return;
        const std::int32_t index = findRollover(pickKey);
        if (index < 0) return;
        // The ref a rollover is drawn at also names its action: 15 registers, 17 goes back, 0 and
        // 1 are the tabs.
        const std::int32_t ref = rollovers[static_cast<std::size_t>(index)].refId;
        if (ref == 15) return askToRegister(shown);
        if (ref == 17) return leaveShop(menus);
        tabAction(menus, ref);
    }

    void update() override {
        const ui::PopupResult answer = handlePopups();
        if (answer.closed && answer.popup == kConfirmPopup && answer.accepted) {
            menus.ensureSound(kStampSound);
            if (menus.career != nullptr) {
                const game::CareerStatus status =
                    menus.career->enterEvent(shopReturn().eventIndex, static_cast<std::uint32_t>(selectedBracket));
                // The career decides again when the event is entered. A refusal is only logged,
                // and the page stays open.
                if (status != game::CareerStatus::ok) {
                    core::logWarn("shopper: register: {}", game::careerStatusName(status));
                }
            }
        }
        // Escape leaves the page only in a frame without a popup, so the key press that answers a
        // popup does not also close the page.
        if (answer.popup == kNoPopup && menus.keys.consume(ui::kDikEscape)) leaveShop(menus);
    }

    void enter() override {
        loadRefMap();
        ShopReturn& flow = shopReturn();
        // Drops the opener noted for an earlier visit; a return screen that is to count must be
        // set after this has run.
        flow.returnScreen = -1;
        const std::int32_t handed = flow.handedEvent;
        // Taken and cleared ahead of the early return below, so an old handover cannot turn up on
        // a later visit.
        flow.handedEvent = -1;
        selectedBracket = -1;
        noMoneyPopup = confirmPopup = false;
        const std::string folder = "menu\\shopper_events\\shopper_events_";
        // The order of these calls gives the image numbers used in drawOptionStates(): 0 the tab,
        // 1 the check, 2 the stamp, 3 no event, 4 to 16 the titles, 17 to 19 the time pictures. A
        // new image in between shifts all that follow.
        addStateImage(folder + "events_roll.jpg", 2, 0, 0, false);
        addStateImage(folder + "check.jpg", 0, 0, 0, false);
        addStateImage(folder + "stamp.tga", 7, 0, 0, true);
        addStateImage(folder + "noevent.JPG", 4, 0, 0, false);
        for (int t = 1; t <= 13; ++t) addStateImage(fmt::format("{}event_{:02}.jpg", folder, t), 4, 0, 0, false);
        addStateImage(folder + "this_weekend.JPG", 3, 0, 0, false);
        addStateImage(folder + "two_weeks.JPG", 3, 0, 0, false);
        addStateImage(folder + "three_weeks.JPG", 3, 0, 0, false);
        addPopup(folder + "nomoney_popup.JPG", &noMoneyPopup, 0, 212, 194);
        addPopup(folder + "areyousure_popup.JPG", &confirmPopup, 1, 212, 194);
        addRollover(folder + "autodeals_roll.jpg", 0, key(255), 0, 0, false);
        addRollover(folder + "autoparts_roll.jpg", 1, key(252), 0, 0, false);
        addRollover(folder + "register_roll.jpg", 15, key(220), 0, 0, false);
        addRollover(folder + "back_roll.jpg", 17, key(228), 0, 0, false);
        // A preload only needs the images. Going on would change the shared eventIndex and might
        // switch screens.
        if (menus.preloading || menus.career == nullptr) return;
        chooseEvent(handed);
        const game::CalendarEvent* chosen = event();
        // The tour has its own page. That page searches for the tour itself, so the index chosen
        // here need not be passed on.
        if (chosen != nullptr && chosen->title == 0) menus.gotoScreen(kTourPageScreen);
    }

    std::int32_t selectedBracket = -1;
    bool noMoneyPopup = false;
    bool confirmPopup = false;

private:
    // The shown event (ShopReturn's eventIndex), or null.
    const game::CalendarEvent* event() const {
        if (menus.career == nullptr) return nullptr;
        const auto& events = menus.career->state.events;
        const std::int32_t index = shopReturn().eventIndex;
        // ShopReturn outlives a change of career, so the index may not fit the present event list
        // and is checked on each call.
        if (index < 0 || static_cast<std::size_t>(index) >= events.size()) return nullptr;
        return &events[static_cast<std::size_t>(index)];
    }

    // The event handed over by the opener; else the first unregistered
    // event from this week on, else the last one unless it lies behind.
    void chooseEvent(std::int32_t handed) {
        const auto& events = menus.career->state.events;
        std::int32_t& index = shopReturn().eventIndex;
        // A handed event is taken as it is, even when it is registered or over; an index outside
        // the list falls through to the search.
        if (handed >= 0 && static_cast<std::size_t>(handed) < events.size()) {
            index = handed;
            return;
        }
        index = -1;
        const std::uint32_t week = now(*menus.career).week;
        for (std::size_t i = 0; i < events.size(); ++i) {
            // In week 10, with events in weeks 9, 10 (registered) and 12, this picks the one in
            // week 12.
            if (events[i].week >= week && events[i].registered == 0) {
                index = static_cast<std::int32_t>(i);
                return;
            }
        }
        // Leaves the index at -1, which makes the page show the "no event" picture.
        if (events.empty() || events.back().week < week) return;
        // The search found nothing open, yet the last event is not over, so it must be one the
        // player has registered for.
        index = static_cast<std::int32_t>(events.size() - 1);
        if (events.back().registered != 0) selectedBracket = static_cast<std::int32_t>(events.back().bracket);
    }

    void askToRegister(const game::CalendarEvent* shown) {
        // A registered event cannot be entered twice, and a bracket must be picked first. A
        // non-null event also means the career exists.
        if (shown == nullptr || shown->registered != 0 || selectedBracket < 0) return;
        // Compared with today's fee, doubled on race day; money equal to the fee is enough.
        if (menus.career->state.money < feeNow(*menus.career, *shown, selectedBracket)) {
            noMoneyPopup = true;
        } else {
            confirmPopup = true;
        }
    }
};

// Works like the events page, but the bracket is fixed, a paint job is required, and the event
// index stays in tourEvent until the player leaves by Back or Escape.
class ShopperTorvex final : public ui::Screen {
public:
    explicit ShopperTorvex(ui::MenuSystem& m)
        : Screen(m, kTourPageScreen, "menu\\shopper_tvx\\shopper_tvx_background.jpg",
                 "menu\\shopper_tvx\\shopper_tvx_hit.tga", "menu\\shopper_tvx\\shopper_tvx_ref.tga") {}

    void drawHover(std::int32_t pickKey, std::int32_t dx, std::int32_t dy) override {
        // The popup papers are drawn before their buttons, so a lit button lies on top.
        drawPopups();
        if (drawPopupButtons()) return;
        Screen::drawHover(pickKey, dx, dy);
    }

    void drawOptionStates() override {
        drawRefImage(0);
        // With a single bracket there is nothing to choose, so its check mark is always drawn,
        // even without a tour.
        drawRefImage(1);
        if (const game::CalendarEvent* tour = event()) {
            if (tour->registered != 0) drawRefImage(2);
            drawTimeToEvent(*this, *menus.career, *tour, 3);
        }
        Screen::drawOptionStates();
    }

    void drawOverlay(std::int32_t) override {
        if (event() == nullptr) return;
        const game::Career& career = *menus.career;
        const std::int32_t fee = game::eventPrize(kTourBracket, 0);
        textAtRef(*this, kLargeFont, 9, 4, 4, fmt::format("${}", career.state.money));
        textAtRef(*this, kLargeFont, 4, 4, 4, fmt::format("{}", fee));
        textAtRef(*this, kLargeFont, 5, 4, 4, fmt::format("{}", 2 * fee));
        // The box for the best time stays empty when the player has no current car.
        if (const game::OwnedCar* car = career.state.findCurrentCar()) {
            textAtRef(*this, kLargeFont, 8, 4, 4, fmt::format("{:4.2f}", car->bestEt));
        }
        textAtRef(*this, kLargeFont, 6, 4, 4, fmt::format("{}", game::eventPrize(kTourBracket, 1)));
    }

    void onClick(std::int32_t pickKey) override {
        if (noMoneyPopup || confirmPopup || paintJobPopup) return;
        if (cycleOption(pickKey)) return;
        const std::int32_t index = findRollover(pickKey);
        if (index < 0) return;
        const std::int32_t ref = rollovers[static_cast<std::size_t>(index)].refId;
        // The ref numbers differ from those of the events page: here 11 registers and 10 goes
        // back.
        if (ref == 11) return askToRegister();
        if (ref == 10) return leaveTourPage();
        tabAction(menus, ref);
    }

    void update() override {
        const ui::PopupResult answer = handlePopups();
        if (answer.closed && answer.popup == kConfirmPopup && answer.accepted) {
            menus.ensureSound(kStampSound);
            if (menus.career != nullptr) {
                const game::CareerStatus status = menus.career->enterEvent(tourEvent, kTourBracket);
                if (status != game::CareerStatus::ok) {
                    core::logWarn("shopper: tour register: {}", game::careerStatusName(status));
                }
            }
        }
        if (answer.popup == kNoPopup && menus.keys.consume(ui::kDikEscape)) leaveTourPage();
    }

    void enter() override {
        loadRefMap();
        shopReturn().returnScreen = -1;
        noMoneyPopup = confirmPopup = paintJobPopup = false;
        const std::string folder = "menu\\shopper_tvx\\shopper_tvx_";
        // The call order again fixes the image numbers: 0 the tab, 1 the check, 2 the stamp, 3 to
        // 5 the time pictures that drawTimeToEvent() counts from 3.
        addStateImage(folder + "events_roll.jpg", 2, 0, 0, false);
        addStateImage(folder + "check.jpg", 7, 0, 0, false);
        addStateImage(folder + "stamp.tga", 4, 0, 0, true);
        addStateImage(folder + "this_weekend.JPG", 3, 0, 0, false);
        addStateImage(folder + "two_weeks.JPG", 3, 0, 0, false);
        addStateImage(folder + "three_weeks.JPG", 3, 0, 0, false);
        addPopup("menu\\shopper_events\\shopper_events_nomoney_popup.JPG", &noMoneyPopup, 0, 212, 194);
        addPopup("menu\\shopper_events\\shopper_events_areyousure_popup.JPG", &confirmPopup, 1, 212, 194);
        // Added third, so it answers as kPaintJobPopup; the first two share the events page's
        // papers.
        addPopup(folder + "paintjob_popup.JPG", &paintJobPopup, 0, 212, 194);
        addRollover(folder + "autodeals_roll.jpg", 0, key(255), 0, 0, false);
        addRollover(folder + "autoparts_roll.jpg", 1, key(252), 0, 0, false);
        addRollover(folder + "register_roll.jpg", 11, key(236), 0, 0, false);
        addRollover(folder + "back_roll.jpg", 10, key(240), 0, 0, false);
        // Reset ahead of the early return, so a preloaded page holds no index from before.
        tourEvent = -1;
        if (menus.preloading || menus.career == nullptr) return;
        const auto& events = menus.career->state.events;
        const std::uint32_t week = now(*menus.career).week;
        for (std::size_t i = 0; i < events.size(); ++i) {
            // Title 0 marks a tour. The first one from this week on is taken, registered or not:
            // in week 10, with tours in weeks 4 and 20, it is the one in week 20.
            if (events[i].week >= week && events[i].title == 0) {
                tourEvent = static_cast<std::int32_t>(i);
                return;
            }
        }
        // tourEvent stays -1: the page still opens, but shows no amounts and Register does
        // nothing.
        core::logError("Could not find Torvex Kessaly event!");
    }

    std::int32_t tourEvent = -1;
    bool noMoneyPopup = false;
    bool confirmPopup = false;
    bool paintJobPopup = false;

private:
    const game::CalendarEvent* event() const {
        if (menus.career == nullptr) return nullptr;
        const auto& events = menus.career->state.events;
        if (tourEvent < 0 || static_cast<std::size_t>(tourEvent) >= events.size()) return nullptr;
        return &events[static_cast<std::size_t>(tourEvent)];
    }

    void askToRegister() {
        const game::CalendarEvent* tour = event();
        if (tour == nullptr || tour->registered != 0) return;
        const game::Career& career = *menus.career;
        const game::OwnedCar* car = career.state.findCurrentCar();
        // Paint is checked before money, so a player short of both is told about the paint first.
        // No current car counts as no paint job, and gloss must be at least 2.
        if (car == nullptr || car->gloss <= 1) {
            paintJobPopup = true;
        } else if (career.state.money < feeNow(career, *tour, kTourBracket)) {
            noMoneyPopup = true;
        } else {
            confirmPopup = true;
        }
    }

    void leaveTourPage() {
        // leaveShop() gets only the menus, so the tour is put into the shared record first. The
        // two tabs leave without this step.
        shopReturn().eventIndex = tourEvent;
        leaveShop(menus);
    }
};

}  // namespace

std::unique_ptr<ui::Screen> makeShopperEvents(ui::MenuSystem& menus) { return std::make_unique<ShopperEvents>(menus); }
std::unique_ptr<ui::Screen> makeShopperTorvex(ui::MenuSystem& menus) { return std::make_unique<ShopperTorvex>(menus); }

}  // namespace tvx::career_ui
