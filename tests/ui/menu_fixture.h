#pragma once
// A started menu runtime on the sample menu art, drawing through a recording
// renderer, with the retail settings record's defaults, a sound bank
// without a device (it logs what it is asked) and the test page registered
// under two ids.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "audio/ui_sounds.h"
#include "recording_renderer.h"
#include "save/settings_blob.h"
#include "temp_dir.h"
#include "test_page.h"
#include "ui/menu_system.h"
#include "ui/screen_registry.h"
#include "ui_fixtures.h"

namespace tvx::ui::test {

// Registers the test page under its two ids (once per process).
void registerTestPages();

class MenuTest : public ::testing::Test {
protected:
    MenuTest();
    // Starts the menus without the title video, hands them the renderer and
    // shows the test page.
    void startOnTestPage();
    TestPage& page(std::int32_t id = TestPage::kId);
    void frame(double dt = 1.0 / 60.0) { menus->frame(dt, 800, 600); }
    void sendMouseButton(bool down, std::uint8_t button = SDL_BUTTON_LEFT);
    void sendKey(bool down, SDL_Scancode scancode, bool repeat = false);
    // Moves the cursor there and presses and releases the left button.
    void clickAt(std::int32_t x, std::int32_t y);
    const std::vector<render::Sprite>& drawn() const { return renderer.frames().back().sprites; }
    std::vector<std::string> drawnTextures() const;

    MenuArt art;
    save::SettingsBlob record;
    audio::UiSounds sounds;
    tvx::test::RecordingRenderer renderer;
    tvx::test::TempDir saves;
    MenuServices services;
    std::unique_ptr<MenuSystem> menus;
    std::string error;
};

}  // namespace tvx::ui::test
