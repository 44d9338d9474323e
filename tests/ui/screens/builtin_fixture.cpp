/*
 * Runs the built-in menus on one shared sample game and drives them by hand. The constructor
 * copies the menu files into the test's own archive, loads the sounds and hands the members to the
 * menu system as raw pointers. A test then calls start() before anything else, since the sprites
 * have no renderer until then. After that it sends input and runs frames: tap, clickOn and clickAt
 * run a frame themselves, while sendKey and sendMouseButton leave that to the caller. The reading
 * helpers report what the menus printed, drew or played.
 */
#include "builtin_fixture.h"

#include <algorithm>

#include "sample_catalogue.h"
#include "sample_game.h"
#include "ui/builtin_screens.h"
#include "ui_fixtures.h"

namespace tvx::ui::test {

namespace {

// Made once per process: the sounds and the video take a while to encode.
const sampledata::SampleGame& builtinGame() {
    // The lambda runs on the first call only; later fixtures get a reference to the same const
    // object and copy out of it what they need.
    static const sampledata::SampleGame game = [] {
        sampledata::SampleGame g;
        sampledata::addGameFolder(g);
        sampledata::addMenuMaps(g);
        sampledata::addMenuArt(g);
        sampledata::addMenuPages(g);
        sampledata::addMultiplayerPages(g);
        sampledata::addSounds(g);
        sampledata::addTitleVideo(g);
        return g;
    }();
    return game;
}

// These are prefix tests on the whole path, so a file counts by the folder it starts in and not by
// its extension.
bool isMenuData(const sampledata::GameFile& f) {
    return f.path.starts_with("menu") || f.path.starts_with("sounds") || f.path.starts_with("ogg/") ||
           f.path.starts_with("videos");
}

}  // namespace

BuiltinArt::BuiltinArt(bool withTitleVideo) {
    for (const sampledata::GameFile& file : builtinGame().files) {
        // A path ending in a slash names a folder and has no data to add.
        if (!isMenuData(file) || file.path.ends_with("/")) continue;
        if (!withTitleVideo && file.path.starts_with("videos")) continue;
        archive->add(file.path, file.data);
    }
}

BuiltinTest::BuiltinTest(BuiltinOptions opts) : options(opts), art(opts.titleVideo) {
    // The registry outlives a single test, so the static makes the registration happen once,
    // however many fixtures are built.
    static const bool registered = [] {
        registerBuiltinScreens();
        return true;
    }();
    (void)registered;
    save::defaultSettings(record);
    sounds.load(audio, &error);
    // A constructor cannot use gtest's ASSERT macros, which return from the function, so a failed
    // load is reported and the setup goes on.
    EXPECT_EQ(error, "") << "the sample sounds";
    MenuDeps deps;
    deps.vfs = &art.vfs;
    deps.savesDir = saves.path();
    deps.retailSettings = &record;
    deps.bestTimes = &bestTimes;
    deps.sounds = &sounds;
    if (options.career) {
        career = std::make_unique<game::Career>(tvx::test::sampleCatalogue(), rng);
        profiles = std::make_unique<save::ProfileManager>(saves.path());
        // The career has to exist before this, because the manager is opened with it.
        profiles->open(career.get());
        deps.career = career.get();
        deps.profiles = profiles.get();
    }
    if (options.input) {
        inputSystem = std::make_unique<input::InputSystem>(input::InputConfig(), input::InputTuning{});
        deps.input = inputSystem.get();
    }
    deps.inputPath = saves / "input.json";
    deps.services.quit = [this] { ++quits; };
    deps.services.applySound = [this] { ++soundApplies; };
    // The menus hold pointers to the members above. They are declared after those members and are
    // therefore destroyed before them.
    menus = std::make_unique<MenuSystem>(std::move(deps));
}

BuiltinTest::~BuiltinTest() {
    // The profile screen keeps the row being typed for the whole run: end
    // any typing so that the next test starts without it.
    // (Esc closes a popup first; once no typing is left it leaves the screen.)
    for (int i = 0; i < 3 && menus && menus->currentId == 10; ++i) tap(SDL_SCANCODE_ESCAPE);
}

void BuiltinTest::start(bool playTitle) {
    ASSERT_TRUE(menus->start(error)) << error;
    if (!playTitle) menus->titleVideoActive = false;
    menus->sprites.renderer = &renderer;
}

void BuiltinTest::frames(int count, double dt) {
    for (int i = 0; i < count; ++i) frame(dt);
}

void BuiltinTest::sendKey(bool down, SDL_Scancode scancode) { test::sendKey(*menus, scancode, down); }

void BuiltinTest::tap(SDL_Scancode scancode) { test::tapKey(*menus, scancode, 800, 600); }

void BuiltinTest::sendMouseButton(bool down) { test::sendMouseButton(*menus, down); }

void BuiltinTest::pointAt(std::uint32_t pickKey) {
    ASSERT_NE(menus->current, nullptr);
    for (const HitRect& h : menus->current->hits) {
        if (static_cast<std::uint32_t>(pickKeyOf(h.value)) != pickKey) continue;
        menus->setCursor(static_cast<std::int32_t>((h.left + h.right) / 2),
                         static_cast<std::int32_t>((h.top + h.bottom) / 2));
        return;
    }
    FAIL() << "screen " << menus->currentId << " has no region 0x" << std::hex << pickKey;
}

void BuiltinTest::clickOn(std::uint32_t pickKey) {
    pointAt(pickKey);
    // Press and release both arrive before the frame runs, so a whole click fits into one frame.
    sendMouseButton(true);
    sendMouseButton(false);
    frame();
}

void BuiltinTest::clickAt(std::int32_t x, std::int32_t y) {
    menus->setCursor(x, y);
    sendMouseButton(true);
    sendMouseButton(false);
    frame();
}

std::vector<std::string> BuiltinTest::printed() const {
    return {menus->printedTexts.begin(), menus->printedTexts.end()};
}

bool BuiltinTest::printedText(const std::string& text) const {
    const auto texts = printed();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Emitter numbers start at one and the list at zero: emitter 3 is read at index 2.
float BuiltinTest::ambienceVolume() const { return audio.emitters()[sounds.ambienceEmitter() - 1].volume; }

std::vector<render::Sprite> BuiltinTest::spritesOf(const std::string& image) const {
    return ui::test::spritesOf(renderer, image);
}

}  // namespace tvx::ui::test
