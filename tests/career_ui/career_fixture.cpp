/*
 * Builds a complete menu runtime in memory and drives it as a player would, one frame at a time.
 * The constructor mounts the game files and loads the sounds once, then rebuild() creates the
 * career, its profiles and the menus that point to them. Tests call start() before any input or
 * drawing; go, clickOn and tap then send input and run frames, and the queries read what was
 * printed or drawn. The shop hand-over, the pending race and the last result are shared by the
 * whole process, so they are cleared between tests.
 */
#include "career_fixture.h"

#include "career_game_files.h"

#include <algorithm>

#include "career_ui/career_screens.h"
#include "career_ui/screen_flow.h"
#include "core/archive.h"
#include "core/game_mount.h"
#include "race/race_setup.h"
#include "sample_catalogue.h"
#include "sample_game.h"
#include "ui/builtin_screens.h"
#include "ui/key_codes.h"
#include "ui_fixtures.h"

namespace tvx::career_ui::test {

CareerScreenTest::CareerScreenTest() {
    // Screen registration is global while a fixture is constructed for each test, so the static
    // makes it happen once per process.
    static const bool registered = [] {
        ui::registerBuiltinScreens();
        registerHubScreens();
        registerGarageScreens();
        return true;
    }();
    (void)registered;
    shopReturn() = ShopReturn{};
    race::takePendingRaceSetup();
    race::lastRaceResult() = race::RaceResult{};

    auto owned = std::make_unique<tvx::test::MemoryArchive>("overlay");
    // The file system takes ownership of the overlay; this plain pointer stays so that hide() can
    // still add entries after mounting.
    overlay = owned.get();
    mountCareerGame(vfs, std::move(owned));
    samples = std::make_unique<audio::SampleCache>(vfs);
    audio = std::make_unique<audio::PositionalAudio>(mixer, *samples);
    sounds.load(*audio, &error);

    rebuild();
}

void CareerScreenTest::rebuild() {
    // The old menus hold pointers to the career and the profiles, so they have to go before those
    // are replaced. A test that calls rebuild() must call start() again afterwards.
    menus.reset();
    shopReturn() = ShopReturn{};
    race::takePendingRaceSetup();
    rng = game::CareerRng{};
    save::defaultSettings(record);
    career = std::make_unique<game::Career>(tvx::test::sampleCatalogue(), rng);
    career->newCareer("Tester");
    game::addSpecialCar(*career, "Test Car", "Car01.ini");
    profiles = std::make_unique<save::ProfileManager>(saves.path());
    profiles->open(career.get());

    ui::MenuDeps deps;
    deps.vfs = &vfs;
    deps.savesDir = saves.path();
    deps.retailSettings = &record;
    deps.bestTimes = &bestTimes;
    deps.sounds = &sounds;
    deps.career = career.get();
    deps.profiles = profiles.get();
    // Stands in for the real race start: it takes the pending set-up and stores it in
    // startedRaces. With nothing pending it returns false, as a refused start.
    deps.services.startRace = [this] {
        auto setup = race::takePendingRaceSetup();
        if (!setup) return false;
        startedRaces.push_back(std::move(*setup));
        return true;
    };
    menus = std::make_unique<ui::MenuSystem>(std::move(deps));
}

CareerScreenTest::~CareerScreenTest() {
    // The menus are destroyed while everything they use still exists. startedRaces is declared
    // after them and would otherwise be gone first.
    menus.reset();
    race::takePendingRaceSetup();
}

void CareerScreenTest::start() {
    ASSERT_TRUE(menus->start(error)) << error;
    menus->titleVideoActive = false;
    menus->sprites.renderer = &renderer;
}

void CareerScreenTest::frames(int count, double dt) {
    for (int i = 0; i < count; ++i) frame(dt);
}

// The frame after the switch lets the new screen run and draw once, so tests can query it straight
// away.
void CareerScreenTest::go(std::int32_t screen) {
    menus->gotoScreen(screen);
    frame();
}

void CareerScreenTest::key(SDL_Scancode scancode, bool down) { ui::test::sendKey(*menus, scancode, down); }

void CareerScreenTest::tap(SDL_Scancode scancode) { ui::test::tapKey(*menus, scancode, width, height); }

void CareerScreenTest::mouseButton(bool down) { ui::test::sendMouseButton(*menus, down); }

void CareerScreenTest::moveMouse(float dx) {
    // Only the relative horizontal movement is set; the cursor is placed through setCursor in
    // pointAt instead.
    SDL_Event event{};
    event.type = SDL_EVENT_MOUSE_MOTION;
    event.motion.xrel = dx;
    menus->handleEvent(event);
}

ui::CanvasPoint CareerScreenTest::centreOf(std::uint32_t topByte) const {
    for (const ui::HitRect& h : menus->current->hits) {
        // The whole pick key has to match, not just its top byte: 0xE4 finds 0xE4000000 and
        // nothing with lower bits set. The first matching region wins.
        if (static_cast<std::uint32_t>(ui::pickKeyOf(h.value)) != topByte << 24) continue;
        return {static_cast<std::int32_t>((h.left + h.right) / 2), static_cast<std::int32_t>((h.top + h.bottom) / 2)};
    }
    // This failure does not stop the test: a default point is returned, and a click that follows
    // lands there.
    ADD_FAILURE() << "screen " << menus->currentId << " has no region 0x" << std::hex << topByte;
    return {};
}

void CareerScreenTest::pointAt(std::uint32_t topByte) {
    const ui::CanvasPoint p = centreOf(topByte);
    menus->setCursor(p.x, p.y);
}

void CareerScreenTest::clickOn(std::uint32_t topByte) {
    pointAt(topByte);
    mouseButton(true);
    mouseButton(false);
    frame();
}

// The context holds plain pointers to this fixture and its current menus, so it must not outlive
// the fixture or be used after rebuild().
devtools::Context CareerScreenTest::selfTestContext(const std::filesystem::path& outputDir) {
    devtools::Context context;
    context.renderer = &renderer;
    context.backend = "opengl";
    context.outputDir = outputDir;
    context.drawFrame = [this](render::IRenderer&) {
        ++framesDrawn;
        frame();
    };
    context.services[std::type_index(typeid(ui::MenuSystem))] = menus.get();
    return context;
}

bool CareerScreenTest::printedText(const std::string& text) const {
    // Compares whole strings: looking for "0" does not match a printed "100".
    return std::find(menus->printedTexts.begin(), menus->printedTexts.end(), text) != menus->printedTexts.end();
}

std::vector<render::Sprite> CareerScreenTest::spritesOf(const std::string& image) const {
    std::vector<render::Sprite> out;
    if (renderer.frames().empty()) return out;
    // Both names are normalised, so case and slash direction do not matter. Only the latest
    // recorded frame is searched, and before the first frame the result is empty.
    const std::string wanted = core::normalizeArchivePath(image);
    for (const render::Sprite& s : renderer.frames().back().sprites) {
        const auto* texture = renderer.texture(s.texture);
        if (texture != nullptr && core::normalizeArchivePath(texture->desc.name) == wanted) out.push_back(s);
    }
    return out;
}

}  // namespace tvx::career_ui::test
