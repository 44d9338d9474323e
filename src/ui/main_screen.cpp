// The main menu (screen 0): the way into the career through the profiles,
// the quick race, the options, the best times, multiplayer and out of the
// game. It greets the player once with its voice-over.

#include "audio/ui_sounds.h"
#include "core/log.h"
#include "game/career.h"
#include "save/profile_manager.h"
#include "ui/builtin_screens.h"
#include "ui/menu_system.h"
#include "ui/retail_options.h"
#include "ui/screen_ids.h"

namespace tvx::ui {

namespace {

constexpr std::int32_t kVoiceOver = static_cast<std::int32_t>(audio::UiSound::WelcomeScreen);
constexpr std::int32_t kProfileChoiceOption = 17;
// Shared by the multiplayer picture and the no-profile popup, so both appear at the same place.
constexpr std::int32_t kPopupX = 212, kPopupY = 194;
// Seconds between the click on multiplayer and the change of screen.
constexpr double kMultiplayerDelay = 0.3;

// Image list indices.
constexpr std::int32_t kMultiplayerPicture = 0;
// These numbers follow the order of the addStateImage calls in enter: popup picture first, voice
// tip second. Reordering those calls means changing them.
constexpr std::int32_t kVoiceTipPicture = 1;

// Ref ids of the buttons.
enum MainRef : std::int32_t {
    kPlayRef = 0,
    kQuickRaceRef = 1,
    kOptionsRef = 2,
    kHighScoresRef = 3,
    kMultiplayerRef = 4,
    kExitRef = 5,
    kVoiceTipRef = 6,
};

// The pick key is unsigned so that the table can hold values such as 0xFF000000 without a
// narrowing error; enter casts it when it adds the rollover.
struct Button {
    const char* image;
    std::int32_t ref;
    std::uint32_t pickKey;
};
// Each row has its own pick key, as the key is all that findRollover is given to identify the
// button.
constexpr Button kButtons[] = {
    {"menu\\main\\main_playgame_roll.jpg", kPlayRef, 0xFF000000u},
    {"menu\\main\\main_quickrace_roll.jpg", kQuickRaceRef, 0xFC000000u},
    {"menu\\main\\main_options_roll.jpg", kOptionsRef, 0xF8000000u},
    {"menu\\main\\main_highscores_roll.jpg", kHighScoresRef, 0xF4000000u},
    {"menu\\main\\main_multiplayer_roll.jpg", kMultiplayerRef, 0xF0000000u},
    {"menu\\main\\main_exit_roll.jpg", kExitRef, 0xEC000000u},
    {"menu\\generic\\voicetip_roll.jpg", kVoiceTipRef, 0xE8000000u},
};

// Two flags gate the input. noProfilePopup marks the message as open and multiplayerPending marks
// the short wait before the host screen; under either one a click on a button does nothing. The
// wait also blocks the keyboard and the hover pictures, so nothing on this screen can interrupt
// it.
class MainScreen final : public Screen {
public:
    explicit MainScreen(MenuSystem& menus)
        : Screen(menus, kMainScreen, "menu\\main\\main_background.jpg", "menu\\main\\main_hit.tga",
                 "menu\\main\\main_ref.tga") {}

    void enter() override {
        loadRefMap();
        addStateImage("menu\\main\\main_multi_popup.jpg", 0, 0, 0, false);  // drawn at the popup place
        addStateImage("menu\\generic\\voicetip.jpg", kVoiceTipRef, 0, 0, false);
        // The popup is given the address of the flag, so it works on the same member that onClick
        // sets.
        addPopup("menu\\main\\main_noprofile_popup.jpg", &noProfilePopup, 0, kPopupX, kPopupY);
        for (const Button& b : kButtons) addRollover(b.image, b.ref, static_cast<std::int32_t>(b.pickKey), 0, 0, false);
    }

    void drawOptionStates() override {
        drawRefImage(kVoiceTipPicture);
        if (multiplayerPending) drawRollover(kMultiplayerPicture, kPopupX, kPopupY);
        Screen::drawOptionStates();
    }

    void drawHover(std::int32_t pickKey, std::int32_t dx, std::int32_t dy) override {
        drawPopups();
        // The popups are drawn first, and a popup or a pending change of screen then suppresses
        // the buttons' hover pictures.
        if (drawPopupButtons() || multiplayerPending) return;
        Screen::drawHover(pickKey, dx, dy);
    }

    void onClick(std::int32_t pickKey) override {
        if (noProfilePopup || multiplayerPending) return;
        const std::int32_t index = findRollover(pickKey);
        if (index < 0) return;
        // Chooses by ref id and not by index, so the rows of kButtons can be reordered without
        // touching the cases.
        switch (rollovers[static_cast<std::size_t>(index)].refId) {
        case kPlayRef:
            menus.flowMode = 0;
            openProfiles();
            break;
        case kQuickRaceRef:
            menus.stopSound(kVoiceOver);
            quickRace();
            break;
        case kOptionsRef:
            menus.stopSound(kVoiceOver);
            menus.gotoScreen(kOptionsScreen);
            break;
        case kHighScoresRef:
            menus.stopSound(kVoiceOver);
            menus.gotoScreen(kHiScoresScreen);
            break;
        case kMultiplayerRef:
            if (canPlayMultiplayer()) {
                // Only starts the wait; drawOverlay counts it down and changes the screen, which
                // gives the popup picture time to be seen.
                multiplayerPending = true;
                multiplayerDelay = kMultiplayerDelay;
            } else {
                noProfilePopup = true;
            }
            break;
        case kExitRef:
            menus.requestQuit();
            break;
        case kVoiceTipRef:
            menus.playSound(kVoiceOver);
            break;
        default:
            break;
        }
    }

    void update() override {
        // During the wait handlePopups is not even called, and Escape and Return are left untaken.
        if (multiplayerPending || handlePopups().popup == 1) return;
        if (menus.keys.consume(kDikEscape)) {
            menus.requestQuit();
        } else if (menus.keys.consume(kDikReturn)) {
            openProfiles();
        }
    }

    void drawOverlay(std::int32_t) override {
        // The stage is tested first, so firstTime is not asked, and the greeting not played, until
        // the stage is above 3.
        if (menus.titleVideoStage > 3 && menus.firstTime(0)) menus.playSound(kVoiceOver);
        if (!multiplayerPending) return;
        // With frames of 0.125 s the delay goes 0.3, 0.175, 0.05, -0.075, so the third call goes
        // on to the host screen.
        multiplayerDelay -= menus.dt;
        if (multiplayerDelay > 0) return;
        menus.flowMode = 3;
        // enter does not reset this flag; if it stayed set, the buttons would be dead on a later
        // visit to the same object.
        multiplayerPending = false;
        menus.stopSound(kVoiceOver);
        menus.gotoScreen(kHostScreen);
    }

private:
    // The play button and the Return key both come through here, so the greeting stops and option
    // 17 is back at 0 before the profile screen opens.
    void openProfiles() {
        menus.stopSound(kVoiceOver);
        setOptionValue(menus.settings(), kProfileChoiceOption, 0);
        menus.gotoScreen(kProfileScreen);
    }

    void quickRace() {
        // The hook may be unset; then the click only leaves a log line and the menu stays.
        if (!menus.services.quickRace) {
            core::logError("ui: QUICK RACE is NOT YET AVAILABLE (no race module registered services.quickRace)");
            return;
        }
        // The race is requested only if the hook returns true; on false the player remains on this
        // screen.
        if (menus.services.quickRace()) menus.raceRequested = true;
    }

    // Needs a career with a current car and at least one profile. Each pointer is tested before it
    // is used, so the order of the conditions matters.
    bool canPlayMultiplayer() const {
        return menus.career != nullptr && menus.career->state.findCurrentCar() != nullptr &&
               menus.profiles != nullptr && menus.profiles->count() >= 1;
    }

    bool noProfilePopup = false;
    bool multiplayerPending = false;
    // Seconds left of the wait; it has a meaning only while multiplayerPending is set, and onClick
    // sets both together.
    double multiplayerDelay = 0;
};

}  // namespace

std::unique_ptr<Screen> makeMainScreen(MenuSystem& menus) { return std::make_unique<MainScreen>(menus); }

}  // namespace tvx::ui
