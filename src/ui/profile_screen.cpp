// The profiles (screen 10), the door to the career: up to eight player
// profiles with their respect, money and calendar position; a new profile
// by typing its name; select, load, save and remove. Before a load, or
// before leaving, it asks whether to save the career in play when that
// differs from its file. Then on to the garage, the car shopper when the
// profile owns no car, or, on the way to multiplayer, the lobby.

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "audio/ui_sounds.h"
#include "core/log.h"
#include "game/career.h"
#include "save/profile_manager.h"
#include "ui/builtin_screens.h"
#include "ui/menu_system.h"
#include "ui/screen_ids.h"

namespace tvx::ui {

namespace {

constexpr std::int32_t kVoiceOver = static_cast<std::int32_t>(audio::UiSound::ProfileScreen);
constexpr std::int32_t kPopupX = 212, kPopupY = 194;
constexpr std::size_t kNameLength = 12;
constexpr std::int32_t kRows = 8;
constexpr std::int32_t kMultiplayerFlow = 3;

// Image list indices.
constexpr std::int32_t kOverlayPicture = 0, kVoiceTipPicture = 1;

// Ref ids of the buttons; the rows are refs 1 to 8.
enum ProfileRef : std::int32_t {
    kVoiceTipRef = 0,
    kNewRef = 9,
    kRemoveRef = 10,
    kBackRef = 11,
    kNextRef = 12,
    kSaveRef = 13,
    kLoadRef = 14,
};

// Top bytes of the row keys, row 0 first.
constexpr std::uint32_t kRowKeys[kRows] = {0xD0, 0xC8, 0xC0, 0xB8, 0xB0, 0xA8, 0xA0, 0x98};

struct Button {
    const char* image;
    std::int32_t ref;
    std::uint32_t pickKey;
};
constexpr Button kButtons[] = {
    {"menu\\profile\\profile_newprofile_roll.jpg", kNewRef, 0xF8000000u},
    {"menu\\profile\\profile_loadprofile_roll.jpg", kLoadRef, 0xF0000000u},
    {"menu\\profile\\profile_removeprofile_roll.jpg", kRemoveRef, 0xE8000000u},
    {"menu\\profile\\profile_saveprofile_roll.jpg", kSaveRef, 0xE0000000u},
    {"menu\\profile\\profile_back_roll.jpg", kBackRef, 0xFF000000u},
    {"menu\\profile\\profile_next_roll.jpg", kNextRef, 0xD8000000u},
    {"menu\\generic\\voicetip_roll.jpg", kVoiceTipRef, 0x94000000u},
};

// Shared by every profile screen for the whole run.
std::int32_t editRow = -1;    // the row that receives the profile being typed; -1: no typing
std::int32_t selectedRow = 0;

// Rows have no rollover image, so their clicks are recognised by the key's top byte: 0xC8000000
// gives 0xC8, row 1. The unsigned cast matters, since shifting the negative signed value would
// drag in sign bits and match no row.
std::int32_t rowOfKey(std::int32_t pickKey) {
    const std::uint32_t top = static_cast<std::uint32_t>(pickKey) >> 24;
    for (std::int32_t r = 0; r < kRows; ++r) {
        if (kRowKeys[r] == top) return r;
    }
    return -1;
}

struct CalendarPlace {
    std::uint32_t week, day, hour;
};

// A week has 36 hours: 8 on day 1, 4 on each of days 2 to 6, 8 on day 7.
CalendarPlace calendarPlace(std::uint32_t hours) {
    // For 45 hours h is 9 and the week 2; 9 / 4 gives day 2 and 9 % 4 + 1 gives hour 2.
    const std::uint32_t h = hours % 36;
    const std::uint32_t week = hours / 36 + 1;
    if (h < 8) return {week, 1, h + 1};
    // No offset is needed, as day 1 is as long as two short days: h = 8 gives 8 / 4 = 2 and h = 27
    // gives 6.
    if (h < 28) return {week, h / 4, h % 4 + 1};
    return {week, 7, h - 27};
}

// A load or an exit that would lose changes runs over several frames. next() or back() only raises
// a pending flag, drawOptionStates() turns it into the save popup, update() collects the reply and
// answer() carries out the postponed step. While a popup is up, clicks and hover are ignored, and
// editRow decides whether keys go to the name or to the screen.
class ProfileScreen final : public Screen {
public:
    explicit ProfileScreen(MenuSystem& menus)
        : Screen(menus, kProfileScreen, "menu\\profile\\profile_background.jpg", "menu\\profile\\profile_hit.tga",
                 "menu\\profile\\profile_ref.tga") {}

    // loadRefMap() has to come first because it empties the image and popup lists filled below.
    // The order of registration matters as well: the voice tip must be the second image, where
    // kVoiceTipPicture expects it, and the save popup the first popup, since update() recognises
    // it by number 1.
    void enter() override {
        loadRefMap();
        overlayImage = addStateImage("menu\\profile\\profile_overlay.tga", 0, 0, 0, true);
        addStateImage("menu\\generic\\voicetip.jpg", kVoiceTipRef, 0, 0, false);
        addPopup("menu\\profile\\profile_save.jpg", &savePopup, 1, kPopupX, kPopupY);
        addPopup("menu\\profile\\profile_saved.jpg", &savedPopup, 0, kPopupX, kPopupY);
        addPopup("menu\\profile\\profile_select.jpg", &selectPopup, 0, kPopupX, kPopupY);
        addPopup("menu\\profile\\profile_please.jpg", &namePopup, 0, kPopupX, kPopupY);
        for (const Button& b : kButtons) addRollover(b.image, b.ref, static_cast<std::int32_t>(b.pickKey), 0, 0, false);
        rows.clear();
        if (menus.profiles != nullptr) {
            if (menus.career != nullptr) refresh();
            selectedRow = menus.profiles->current();
        }
        loadPending = leavePending = false;
        savePopup = savedPopup = selectPopup = namePopup = false;
        loadButton = false;
        if (menus.firstTime(10)) menus.playSound(kVoiceOver);
    }

    void drawHover(std::int32_t pickKey, std::int32_t dx, std::int32_t dy) override {
        if (anyPopup()) return;
        Screen::drawHover(pickKey, dx, dy);
    }

    void drawOptionStates() override {
        drawRefImage(kVoiceTipPicture);
        const std::size_t shown = std::min<std::size_t>(rows.size(), kRows);
        for (std::size_t i = 0; i < shown; ++i) drawRow(rows[i], refRect(static_cast<std::int32_t>(i) + 1));
        if (selectedRow >= 0 && static_cast<std::size_t>(selectedRow) < rows.size()) {
            const RefRect& at = refRect(selectedRow + 1);
            drawRollover(overlayImage, static_cast<std::int32_t>(at.left), static_cast<std::int32_t>(at.top));
        }
        // The question appears only from here, so update() can run with a flag pending and no
        // popup yet; answerPendingByKey() covers that gap.
        if (loadPending || leavePending) savePopup = true;
        drawPopups();
        Screen::drawOptionStates();
    }

    void drawOverlay(std::int32_t) override {
        if (!typing() || selectedRow < 0 || selectedRow >= kRows) return;
        const RefRect& at = refRect(selectedRow + 1);
        line_.assign(editName);
        // The caret shows for the positive half of a sine with period 2 pi / 10, so it is on for
        // about 0.31 and off for about 0.31 of menus.time's units.
        if (std::sin(menus.time * 1000.0 * 0.01) > 0.0) line_.push_back('|');
        drawText(0, static_cast<std::int32_t>(at.left) + 8, static_cast<std::int32_t>(at.top), line_);
    }

    void onClick(std::int32_t pickKey) override {
        if (anyPopup()) return;
        const std::int32_t n = profileCount();
        if (const std::int32_t r = rowOfKey(pickKey); r >= 0) {
            if (typing()) return;
            if (r == selectedRow && r < n) {
                next();
            } else if (r < n) {
                selectedRow = r;
            } else {
                // Whichever empty row is clicked, typing starts in the first free one: with 3
                // profiles a click on row 6 opens row 3.
                if (n > 0) save();
                startTyping();
            }
            return;
        }
        const std::int32_t index = findRollover(pickKey);
        if (index < 0) return;
        switch (rollovers[static_cast<std::size_t>(index)].refId) {
        case kVoiceTipRef: menus.playSound(kVoiceOver); break;
        case kNewRef:
            if (n > 0) save();
            // With eight profiles the button only saves; a ninth row would be drawn at ref 9,
            // which belongs to this button.
            if (!typing() && n <= kRows - 1) startTyping();
            break;
        case kRemoveRef: remove(n); break;
        case kBackRef: back(); break;
        case kNextRef: next(); break;
        case kSaveRef:
            if (typing()) {
                commit();
            } else {
                savedPopup = save();  // the saved popup never covers a save that failed
            }
            break;
        case kLoadRef:
            loadButton = true;
            next();
            break;
        default: break;
        }
    }

    // Popups get the input first. What they leave goes to a pending question, then to the name
    // being typed, and only then to Esc and Enter as Back and Next.
    void update() override {
        const PopupResult popup = handlePopups();
        if (popup.popup == 1 && popup.closed) {
            answer(popup.accepted);
            return;
        }
        if (loadPending || leavePending) {
            if (!popup.closed) answerPendingByKey();
            return;
        }
        // A popup that is open, or was closed in this very frame, ends the work here, so one key
        // press does not both dismiss it and leave the screen.
        if (popup.popup != 0 || popup.closed) return;
        KeyState& keys = menus.keys;
        bool escapeTaken = false;
        if (typing()) escapeTaken = typeKeys();
        if (!escapeTaken && keys.consume(kDikEscape)) {
            back();
        } else if (keys.consume(kDikReturn) || keys.consume(kDikNumpadEnter)) {
            next();
        }
    }

private:
    bool typing() const { return editRow != -1; }
    bool anyPopup() const { return savePopup || savedPopup || selectPopup || namePopup; }
    bool hasCareer() const { return menus.profiles != nullptr && menus.career != nullptr; }
    std::int32_t profileCount() const { return menus.profiles != nullptr ? menus.profiles->count() : 0; }

    void drawRow(const save::ProfileSummary& row, const RefRect& at) {
        const auto x = static_cast<std::int32_t>(at.left), y = static_cast<std::int32_t>(at.top);
        drawText(0, x + 8, y, row.name);
        drawText(0, x + 132, y, print("{}", row.earnedRespect));
        drawText(0, x + 230, y, print("${}", row.money));
        const CalendarPlace place = calendarPlace(row.hours);
        drawText(0, x + 310, y, print("Week {} Day {} Hour {}", place.week, place.day, place.hour));
    }

    // Formats into the shared buffer number_, so the returned view holds only until the next call;
    // drawRow() draws each text before it prints the next.
    template <typename... Args>
    std::string_view print(fmt::format_string<Args...> format, Args&&... args) {
        const auto end = fmt::format_to_n(number_, sizeof number_, format, std::forward<Args>(args)...);
        // end.size is the length the full text would have had, which can exceed the buffer; the
        // minimum keeps the view inside its 64 bytes. No terminator is written.
        return {number_, std::min(end.size, sizeof number_)};
    }

    bool save() {
        if (!hasCareer()) return false;
        if (menus.profiles->saveCurrent(*menus.career)) return true;
        core::logError("profile: save failed: {}", menus.profiles->lastError());
        return false;
    }

    void load() {
        if (!hasCareer()) return;
        if (!menus.profiles->loadProfile(selectedRow, *menus.career)) {
            core::logError("profile: cannot load profile {}", selectedRow);
        }
    }

    void refresh() {
        if (!hasCareer()) return;
        rows = menus.profiles->listProfiles(menus.career->state);
    }

    // Ends the typing in every case. A non-empty name becomes a profile, followed by a save; an
    // empty one creates nothing. A failed creation is logged and the typed name is dropped.
    void commit() {
        if (!editName.empty()) {
            if (hasCareer() && menus.profiles->createProfile(editName, *menus.career)) {
                // The master is written only after the career save succeeded; save() logs its own
                // failure, so the message below concerns writeMaster().
                if (save() && !menus.profiles->writeMaster()) {
                    core::logError("profile: save failed: {}", menus.profiles->lastError());
                }
            } else {
                core::logError("profile: cannot create '{}'", editName);
            }
            editName.clear();
            refresh();
        }
        editRow = -1;
    }

    void startTyping() {
        // The count is the index of the first free row: 3 profiles fill rows 0 to 2, so the name
        // goes to row 3, drawn at ref 4.
        editRow = selectedRow = profileCount();
        editName.clear();
    }

    bool hasCar() const { return menus.career != nullptr && menus.career->state.findCurrentCar() != nullptr; }

    void next() {
        if (typing()) {
            if (editName.empty()) {
                namePopup = true;
            } else {
                commit();
            }
            return;
        }
        if (menus.profiles == nullptr || profileCount() == 0) {
            selectPopup = true;
            return;
        }
        if (menus.career != nullptr && menus.profiles->differsFromDisk(selectedRow, menus.career->state)) {
            // Nothing is loaded yet; answer() does the load and calls goOn() once the question is
            // settled.
            loadPending = true;
            return;
        }
        load();
        goOn();
    }

    // Into the career (or to the lobby) with the loaded profile.
    void goOn() {
        menus.stopSound(kVoiceOver);
        // Both callers load first, so it is the career after the load that decides.
        if (hasCar()) {
            menus.gotoScreen(menus.flowMode == kMultiplayerFlow ? kLobbyScreen : kGarageScreen);
        } else {
            menus.gotoScreen(kCarShopperScreen);
        }
    }

    // During typing, Back keeps the name and creates the profile, whereas Esc, taken by
    // typeKeys(), drops it.
    void back() {
        menus.stopSound(kVoiceOver);
        if (typing()) {
            commit();
            return;
        }
        if (menus.profiles != nullptr) {
            if (menus.career == nullptr) {
                menus.gotoScreen(menus.flowMode == kMultiplayerFlow ? kCarShopperScreen : kMainScreen);
                return;
            }
            if (profileCount() > 0 &&
                menus.profiles->differsFromDisk(menus.profiles->current(), menus.career->state)) {
                // The screen stays until answer() has saved or reloaded; it then calls back()
                // again, which asks anew if the career still differs.
                leavePending = true;
                return;
            }
        }
        if (menus.flowMode != kMultiplayerFlow) {
            menus.gotoScreen(kMainScreen);
        } else {
            menus.gotoScreen(hasCar() ? kLobbyScreen : kCarShopperScreen);
        }
    }

    void remove(std::int32_t n) {
        if (typing() || n <= 0 || !hasCareer()) return;
        const std::int32_t s = selectedRow;
        // Removing the last row moves the selection up, as its index is about to vanish: with 3
        // profiles and row 2 selected, row 1 becomes selected and profile 2 is removed. A sole
        // profile leaves the selection at 0.
        if (s == n - 1 && s > 0) selectedRow = s - 1;
        menus.profiles->removeProfile(std::min(s, n - 1), *menus.career);
        refresh();
    }

    // The save question answered, by its buttons, by the Y and N keys, or
    // by Y, N or a click before it showed. Before a load, No loads without
    // saving, whichever button asked for the load, and either answer goes on
    // with the loaded profile; before leaving, No reloads.
    void answer(bool yes) {
        savePopup = false;
        if (loadPending) {
            loadPending = false;
            if (yes) {
                menus.clicked = false;
                save();
            }
            // Has to follow the save, since loading replaces the career that the save writes.
            load();
            loadButton = false;
            goOn();
        } else if (leavePending) {
            // Lowered before back() runs, because back() may raise it again for a new question.
            leavePending = false;
            if (yes) {
                save();
            } else {
                load();
            }
            back();
        }
    }

    // Before the question shows: Y or a pending click (taken) is yes, N no.
    void answerPendingByKey() {
        KeyState& keys = menus.keys;
        if (keys.consume(kDikY) || menus.clicked) {
            menus.clicked = false;
            answer(true);
        } else if (keys.consume(kDikN)) {
            answer(false);
        }
    }

    // Every key typed since the last frame, in the order typed (Space does
    // nothing, Backspace takes the last character), then Esc; true when Esc
    // ended the typing.
    bool typeKeys() {
        KeyState& keys = menus.keys;
        while (const std::optional<KeyPress> press = keys.takeTyped()) {
            if (press->code == kDikBackspace) {
                if (!editName.empty()) editName.pop_back();
                continue;
            }
            const char c = dikToChar(press->code);
            // Keys that stand for no letter or digit fall out here, and so do characters beyond
            // the twelfth. The unsigned cast is needed because isalnum() is undefined for most
            // negative values.
            if (std::isalnum(static_cast<unsigned char>(c)) && editName.size() < kNameLength) {
                editName.push_back(static_cast<char>(press->shift ? c : std::tolower(static_cast<unsigned char>(c))));
            }
        }
        if (!keys.consume(kDikEscape)) return false;
        // editName keeps its text, but startTyping() clears it before the next name.
        editRow = -1;
        selectedRow = 0;
        return true;
    }

    std::vector<save::ProfileSummary> rows;
    std::string editName;
    std::int32_t overlayImage = kOverlayPicture;
    bool loadPending = false;
    bool leavePending = false;
    // enter() hands the addresses of these flags to the popup list, and handlePopups() clears them
    // through those pointers, so they must live as long as the list.
    bool savePopup = false, savedPopup = false, selectPopup = false, namePopup = false;
    bool loadButton = false;
    std::string line_;    // the typed name with its caret
    char number_[64] = {};
};

}  // namespace

std::unique_ptr<Screen> makeProfileScreen(MenuSystem& menus) { return std::make_unique<ProfileScreen>(menus); }

}  // namespace tvx::ui
