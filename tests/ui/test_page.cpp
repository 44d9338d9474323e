/*
 * A small screen that exercises the menu runtime and keeps a record of how the runtime treats it.
 * Entering loads the ref map and registers rollovers, option images and popups; a click then steps
 * an option or raises a flag, and the overlay draws the popup tied to that flag. With recordCalls
 * on, most callbacks add their name to one shared list, so a test can compare their order.
 */
#include "test_page.h"

#include "ui/menu_system.h"

namespace tvx::ui::test {

namespace {

constexpr const char* kLines[] = {
    "Menu runtime test page: the cursor, the hit map and its pick keys,",
    "rollovers lit under the cursor, option states, popups and the fonts",
    "drawn in one frame of the canvas; Esc and clicks go where they must.",
    "Tabs, spaces and line breaks lay out as the game's font lays them out.",
};

}  // namespace

TestPage::TestPage(MenuSystem& m, std::int32_t screenId)
    : Screen(m, screenId, "menu\\test\\test_background.jpg", "menu\\test\\test_hit.tga", "menu\\test\\test_ref.tga") {}

void TestPage::enter() {
    if (recordCalls) calls.push_back("enter");
    // Once set this stays set, so an entry during preloading still shows after later normal ones.
    preloadedEnter = preloadedEnter || menus.preloading;
    loadRefMap();
    addRollover("menu\\test\\test_click_roll.jpg", 0, kClickKey, 0, 0, false);
    addRollover("menu\\test\\test_glow_roll.tga", 1, kGlowKey, 0, 0, true);
    addRollover("menu\\test\\test_overlap_a_roll.jpg", 2, kOverlapAKey, 0, 0, false);
    addRollover("menu\\test\\test_overlap_b_roll.jpg", 3, kOverlapBKey, 0, 0, false);
    addRollover("menu\\test\\test_sound_roll.jpg", 4, kSoundKey, kSoundOption, 0, false);
    addStateImage("menu\\test\\test_sound_on.jpg", 5, kSoundOption, 1, false);
    addStateImage("menu\\test\\test_sound_off.jpg", 5, kSoundOption, 0, false);
    addRollover("menu\\test\\test_info_roll.jpg", 6, kInfoKey, 0, 0, false);
    addRollover("menu\\test\\test_ask_roll.jpg", 7, kAskKey, 0, 0, false);
    // The popup is tied to the flag's address, so raising the flag in onClick is enough to show
    // it.
    addPopup("menu\\test\\test_info_popup.jpg", &infoVisible, 0, kPopupX, kPopupY);
    addPopup("menu\\test\\test_yesno_popup.jpg", &askVisible, 1, kPopupX, kPopupY);
}

void TestPage::leave() {
    if (recordCalls) calls.push_back("leave");
}

void TestPage::update() {
    if (recordCalls) calls.push_back("update");
    popup = handlePopups();
}

void TestPage::onClick(std::int32_t pickKey) {
    if (recordCalls) calls.push_back("click");
    clicks.push_back(pickKey);
    // Copied before the option is stepped and saved, so the list holds just the sounds played
    // before the click arrived.
    if (menus.sounds != nullptr) soundsAtClick = menus.sounds->events;
    if (cycleOption(pickKey)) menus.saveSettings();
    if (pickKey == kInfoKey) infoVisible = true;
    if (pickKey == kAskKey) askVisible = true;
}

void TestPage::onHover(std::int32_t pickKey) {
    if (recordCalls) hovers.push_back(pickKey);
}

void TestPage::drawOverlay(std::int32_t) {
    if (drawLines) {
        // Rows are 19 apart, so the fourth starts at 522 + 57 = 579, still on the 600 high canvas.
        // Popups come after the text and cover it.
        for (std::size_t i = 0; i < std::size(kLines); ++i)
            drawText(1, 24, 522 + 19 * static_cast<std::int32_t>(i), kLines[i]);
    }
    drawPopups();
    drawPopupButtons();
}

void TestPage::afterInput() {
    if (recordCalls) calls.push_back("afterInput");
}

void TestPage::afterPresent() {
    if (recordCalls) calls.push_back("afterPresent");
}

void TestPage::rawEvent(const SDL_Event&) { ++rawEvents; }

}  // namespace tvx::ui::test
