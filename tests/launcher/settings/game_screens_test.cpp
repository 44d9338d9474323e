// The display screen and its video and lighting pages on the sample menu
// art, through the menu runtime and a recording renderer.

#include <gtest/gtest.h>

#include "core/settings.h"
#include "launcher/game_screens.h"
#include "screens/builtin_fixture.h"
#include "temp_dir.h"

namespace tvx::launcher {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t key(std::uint32_t small) { return small << 24; }

class GameScreens : public ui::test::BuiltinTest {
protected:
    GameScreens() {
        static const bool registered = [] {
            registerGameScreens();
            return true;
        }();
        (void)registered;
        menus->coreSettings = &settings;
        menus->settingsPath = folder / "settings.json";
        menus->services.applyDisplay = [this](std::string&) {
            ++hookCalls;
            return true;
        };
        start();
    }

    void show(std::int32_t id) {
        menus->gotoScreen(id);
        frame();
    }
    save::SettingsBlob stored() const {
        save::SettingsBlob blob;
        EXPECT_TRUE(blob.load(saves / "SETTINGS.CFG"));
        return blob;
    }
    core::Settings storedJson() const {
        core::Settings s;
        std::string e;
        EXPECT_TRUE(core::loadSettingsJson(folder / "settings.json", s, e)) << e;
        return s;
    }

    tvx::test::TempDir folder;
    core::Settings settings;
    int hookCalls = 0;
};

TEST_F(GameScreens, DisplayClicksSaveAndApply) {
    show(3);
    ASSERT_EQ(menus->currentId, 3);
    clickOn(key(0xE4));
    frame();
    EXPECT_FLOAT_EQ(menus->brightness, 1.0f) << "level 4";
    clickOn(key(0xF4));
    clickOn(key(0xF8));  // gamma down at level 0 does nothing
    frame();
    EXPECT_FLOAT_EQ(menus->brightness, 0.6f);
    EXPECT_EQ(hookCalls, 0) << "gamma is the screen's own";

    clickOn(key(0xFF));  // resolution down: 1024x768 -> 800x600
    EXPECT_EQ(settings.display.width, 800);
    EXPECT_EQ(stored().entry(5).value, 2);
    EXPECT_EQ(storedJson().display.width, 800);
    EXPECT_EQ(hookCalls, 1);

    clickOn(key(0xC4));  // world detail high: the record only
    clickOn(key(0xBC));  // texture detail high
    EXPECT_EQ(stored().entry(7).value, 1);
    EXPECT_EQ(stored().entry(8).value, 1);
    EXPECT_EQ(hookCalls, 2);

    // Option B alone turns A on with the popup; a click only closes it.
    record.entry(11).value = 0;
    record.entry(12).value = 0;
    clickOn(key(0xB4));
    EXPECT_EQ(settings.renderer.msaa, 4);
    EXPECT_EQ(stored().entry(11).value, 1);
    EXPECT_EQ(stored().entry(12).value, 1);
    clickOn(key(0xB0));
    EXPECT_EQ(menus->currentId, 3) << "the popup took the click";
    clickOn(key(0xB4));  // B off, A stays: msaa 4
    EXPECT_EQ(settings.renderer.msaa, 4);
    clickOn(key(0xB8));  // A off: neither is set, msaa 1
    EXPECT_EQ(settings.renderer.msaa, 1);
    EXPECT_EQ(stored().entry(11).value, 0);
    EXPECT_EQ(stored().entry(12).value, 0);
    EXPECT_EQ(storedJson().renderer.msaa, 1);

    clickOn(key(0x02));
    EXPECT_EQ(menus->currentId, 64) << "More";
}

TEST_F(GameScreens, PagesCycleTheirRowsAndEscWalksBack) {
    show(64);
    clickOn(key(0x11));  // row 0 (renderer) right arrow
    EXPECT_EQ(settings.renderer.backend, "opengl");
    clickOn(key(0x10 + 3 * 7));  // row 7 (fog distance) left arrow: wraps to 3x
    EXPECT_EQ(settings.renderer.fogDistance, 3.0f);
    EXPECT_EQ(storedJson().renderer.fogDistance, 3.0f);
    EXPECT_EQ(hookCalls, 2);
    frame();
    EXPECT_TRUE(printedText("Fog distance"));
    EXPECT_TRUE(printedText("3x"));

    clickOn(key(0x02));
    ASSERT_EQ(menus->currentId, 65);
    clickOn(key(0x12));  // row 0 value box: shadows forward
    EXPECT_EQ(settings.renderer.shadows, "sun");
    clickOn(key(0x12 + 3));
    EXPECT_EQ(settings.renderer.timeOfDay, "dusk");
    for (const std::int32_t back : {64, 3, 1}) {
        tap(SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(menus->currentId, back);
    }
}

}  // namespace
}  // namespace tvx::launcher
