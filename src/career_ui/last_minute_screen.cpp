// The last-minute tuning screen (13): between the booking of a career race
// and its start. Up to three sliders set the current car's tuning; Race
// writes them into the car, rebuilds the pending race's player car from it
// and starts the race; Back puts the pending race back as it was.

#include <algorithm>
#include <array>
#include <cstring>

#include "audio/ui_sounds.h"
#include "career_ui/screen_flow.h"
#include "career_ui/screen_parts.h"
#include "game/career.h"
#include "game/game_data.h"
#include "race/race_builders.h"
#include "race/race_setup.h"
#include "ui/menu_system.h"

namespace tvx::career_ui {

namespace {

constexpr auto kVoiceOver = static_cast<std::int32_t>(audio::UiSound::LastMinuteTweaks);
constexpr std::int32_t kVoiceHint = 13;
// The third slider is offered when this slot of the current car holds exactly the part named
// below.
constexpr const char* kThirdSliderSlot = "CHASSIS_06";
constexpr const char* kThirdSliderPart = "C_Shocks_02";

// The order matches the addStateImage calls in enter(), so an image added or moved there must be
// added or moved here too.
enum Image : std::int32_t { kKnob, kActiveKnob, kKeepMark, kGreyCover, kVoiceTip };

// Builds the signed pick key from its top byte: 0xFC gives 0xFC000000, a negative number as int32.
// Shifting while unsigned avoids overflowing a signed value.
constexpr std::int32_t key(std::uint32_t topByte) { return static_cast<std::int32_t>(topByte << 24); }

// The top byte of each slider's track and its ref.
constexpr std::array<std::uint32_t, 3> kTrackKeys{0xFC, 0xEC, 0xD8};
// Entry i belongs to entry i of the key table and to sliders[i]: the track picked by 0xEC has ref
// 3 and moves sliders[1].
constexpr std::array<std::int32_t, 3> kTrackRefs{1, 3, 5};

// Slider positions live in this object as fractions from 0 to 1 while the screen is open. enter()
// fills them, drawOverlay() changes them during a drag, and startRace() copies them into the car;
// leaving through goBack() drops them.
class LastMinuteScreen final : public ui::Screen {
public:
    explicit LastMinuteScreen(ui::MenuSystem& m)
        : Screen(m, kLastMinuteScreen, "menu\\lastminute\\lastmin_background.jpg", "menu\\lastminute\\lastmin_hit.TGA",
                 "menu\\lastminute\\lastmin_ref.TGA") {}

    void drawOptionStates() override {
        const game::OwnedCar* car = currentCar();
        // A nonzero reserved4 shows the keep mark and makes enter() start from the car's stored
        // tweaks.
        if (car != nullptr && car->reserved4 != 0) drawAtRef(*this, kKeepMark, 2);
        drawAtRef(*this, kVoiceTip, 0);
        for (std::int32_t i = 0; i < (thirdSlider ? 3 : 2); ++i) drawKnob(i);
        if (!thirdSlider) drawAtRef(*this, kGreyCover, 4);
        Screen::drawOptionStates();
    }

    // Handles the keep mark first, then offers the click to cycleOption, and last looks for a
    // rollover. The cases below are the ref ids given to addRollover in enter(), so the two places
    // must agree.
    void onClick(std::int32_t pickKey) override {
        if (pickKey == key(0xF4)) {
            if (game::OwnedCar* car = currentCar()) car->reserved4 = car->reserved4 == 0 ? 1 : 0;
            return;
        }
        if (cycleOption(pickKey)) return;
        const std::int32_t index = findRollover(pickKey);
        if (index < 0) return;
        switch (rollovers[static_cast<std::size_t>(index)].refId) {
        case 0: menus.playSound(kVoiceOver); break;
        case 6: goBack(); break;
        case 7: startRace(); break;
        default: break;
        }
    }

    void update() override {
        // Escape is tested first and excludes Return, so one update cannot both leave the screen
        // and start the race.
        if (menus.keys.consume(ui::kDikEscape)) {
            goBack();
        } else if (menus.keys.consume(ui::kDikReturn)) {
            startRace();
        }
    }

    // Loads the images, then sets the sliders from the current car. Without a raceable car it
    // moves on to the garage screen instead.
    void enter() override {
        loadRefMap();
        activeSlider = -1;
        backScreen = kRacersScreen;
        addStateImage("menu\\lastminute\\lastmin_redslider.jpg", 1, 0, 0, false);
        addStateImage("menu\\lastminute\\lastmin_greenslider.jpg", 1, 0, 0, false);
        addStateImage("menu\\lastminute\\lastmin_keeptweaks.jpg", 2, 0, 0, false);
        addStateImage("menu\\lastminute\\lastmin_greyout.jpg", 4, 0, 0, false);
        addStateImage("menu\\generic\\voicetip.jpg", 0, 0, 0, false);
        addRollover("menu\\generic\\voicetip_roll.jpg", 0, key(0xDC), 0, 0, false);
        addRollover("menu\\lastminute\\lastmin_back_roll.jpg", 6, key(0xE4), 0, 0, false);
        addRollover("menu\\lastminute\\lastmin_race_roll.jpg", 7, key(0xE0), 0, 0, false);
        // A preloading pass needs just the images. Going on would depend on a career and could
        // change the screen or play the voice.
        if (menus.preloading) return;
        const game::OwnedCar* car = currentCar();
        // A null car also covers a missing career, so the test order protects the career access on
        // the right.
        if (car == nullptr || !menus.career->isCarRaceable(*car)) {
            menus.gotoScreen(kGarageScreen);
            return;
        }
        // Must be known before the sliders are filled, since a car without the third slider gets
        // 0.0 there whatever its stored tweak says.
        thirdSlider = hasThirdSlider(*car);
        if (car->reserved4 != 0) {
            sliders = {car->tweaks[0], car->tweaks[1], thirdSlider ? car->tweaks[2] : 0.0};
        } else {
            sliders = {0.0, 0.5, 0.0};
        }
        if (menus.firstTime(kVoiceHint)) menus.playSound(kVoiceOver);
    }

    // Runs the slider drag, with activeSlider as its state. A held button over a track starts it;
    // from then on the pick key no longer matters, so the mouse may leave the track until the
    // button is released.
    void drawOverlay(std::int32_t pickKey) override {
        if (activeSlider < 0) {
            if (!menus.leftDown) return;
            const std::uint32_t top = static_cast<std::uint32_t>(pickKey) >> 24;
            for (std::size_t i = 0; i < kTrackKeys.size(); ++i) {
                // The greyed-out third track still has its key in the table, so it is skipped
                // here.
                if (kTrackKeys[i] != top || (i == 2 && !thirdSlider)) continue;
                activeSlider = static_cast<std::int32_t>(i);
                const ui::RefRect& track = refRect(kTrackRefs[i]);
                // The knob jumps to the cursor: on a track from 100 to 300, a cursor at 150 gives
                // 0.25.
                sliders[i] = (static_cast<double>(menus.cursorX) - track.left) /
                             (static_cast<double>(track.right) - static_cast<double>(track.left));
                menus.hideCursor = menus.freezeCursor = true;
                break;
            }
            if (activeSlider < 0) return;
        }
        double& value = sliders[static_cast<std::size_t>(activeSlider)];
        // Movement is relative because the cursor is frozen: a delta of 10 adds 0.05, so the full
        // range takes 200. This also runs in the frame of the grab and clamps a start value that
        // fell outside the track.
        value = std::clamp(value + menus.mouseDeltaX * 0.005, 0.0, 1.0);
        // Tested after the move, so the movement of the releasing frame still counts.
        if (!menus.leftDown) {
            activeSlider = -1;
            menus.hideCursor = menus.freezeCursor = false;
        }
    }

    void goBack() {
        menus.stopSound(kVoiceOver);
        std::int32_t target = backScreen;
        // The pending setup has to be taken out to read its kind, and is put back at once so that
        // it stays pending. The kind is copied before the move, as the moved-from setup should not
        // be read.
        if (auto setup = race::takePendingRaceSetup()) {
            const race::RaceKind kind = setup->kind;
            race::setPendingRaceSetup(std::move(*setup));
            if (kind == race::RaceKind::Qualifying || kind == race::RaceKind::EventStage) target = kDragstripScreen;
        }
        menus.gotoScreen(target);
    }

    // Order matters: the tweaks go into the car first, because the player car is built from it.
    // With no pending race the tweaks are still written but no race is requested.
    void startRace() {
        menus.stopSound(kVoiceOver);
        game::OwnedCar* car = currentCar();
        if (car == nullptr) return;
        car->tweaks = {sliders[0], sliders[1], thirdSlider ? sliders[2] : 0.0};
        auto setup = race::takePendingRaceSetup();
        if (!setup) return;
        setup->player = race::raceCarFromCareerCar(*menus.career, *car);
        // A test track run costs two career hours, charged here when the race is started and not
        // on entering the screen.
        if (setup->kind == race::RaceKind::TestTrack) menus.career->advanceHours(2);
        race::setPendingRaceSetup(std::move(*setup));
        // Set last, once the rebuilt setup is pending again, so a request comes with a race to
        // run.
        menus.raceRequested = true;
    }

    std::array<double, 3> sliders{0.0, 0.5, 0.0};
    bool thirdSlider = false;
    // Index of the slider being dragged, or -1 when there is none.
    std::int32_t activeSlider = -1;
    std::int32_t backScreen = kRacersScreen;

private:
    game::OwnedCar* currentCar() const {
        return menus.career != nullptr ? menus.career->state.currentCarRecord() : nullptr;
    }

    // Needs a career, which a non-null result from currentCar() guarantees. An unknown slot or an
    // empty one means no third slider.
    bool hasThirdSlider(const game::OwnedCar& car) const {
        const game::GameData& data = menus.career->data();
        const std::int32_t slot = data.findSlot(kThirdSliderSlot);
        if (slot < 0) return false;
        const std::int32_t at = car.findSlotPart(data, slot);
        if (at < 0) return false;
        const auto& name = car.parts[static_cast<std::size_t>(at)].name;
        // The length limit keeps the comparison inside the fixed-size name array even if it has no
        // terminator.
        return std::strncmp(name.data(), kThirdSliderPart, name.size()) == 0;
    }

    // Places the knob at its fraction of the track width: left 100, right 300 and 0.25 give x 150.
    void drawKnob(std::int32_t i) {
        const ui::RefRect& track = refRect(kTrackRefs[static_cast<std::size_t>(i)]);
        const auto x = static_cast<std::int32_t>(track.left) +
                       static_cast<std::int32_t>((static_cast<double>(track.right) - track.left) *
                                                 sliders[static_cast<std::size_t>(i)]);
        const auto y = static_cast<std::int32_t>(track.top);
        drawRollover(i == activeSlider ? kActiveKnob : kKnob, x, y);
        // Keeps the hidden cursor on the dragged knob, so it reappears there when the drag ends.
        if (i == activeSlider) menus.setCursor(x, y);
    }
};

}  // namespace

std::unique_ptr<ui::Screen> makeLastMinuteScreen(ui::MenuSystem& menus) {
    return std::make_unique<LastMinuteScreen>(menus);
}

}  // namespace tvx::career_ui
