// The career screens' self-test operations on a real menu system over the
// sample game: the hub set (snapshots, set, dump, expect, advance, state
// paths) and the garage set (mouse, drag, part, save and reload, the
// running race, pixels), with the argument range checks.

#include "career_fixture.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "career_ui/screen_flow.h"
#include "career_ui/self_test_ops.h"
#include "devtools/context.h"
#include "devtools/registry.h"
#include "game/career_snapshot.h"
#include "game/game_data.h"
#include "input/input_system.h"
#include "race/race_builders.h"
#include "race/race_mode.h"
#include "race/race_session.h"
#include "race/race_setup.h"
#include "sample_game.h"

namespace tvx::career_ui::test {
namespace {

using devtools::StepResult;
using nlohmann::json;
namespace fs = std::filesystem;

// Runs the career's self-test operations by name, as JSON steps, against real menus, and compares
// each result's success flag and exact message. The constructor registers the operations, starts
// the career and builds the context; run then looks an operation up and calls it on that context.
// The tests reach behind the operations into the career, the menus, the context and the output
// folder to see what a step really changed, and above all that a refused step left things alone.
class SelfTestOpsTest : public CareerScreenTest {
protected:
    SelfTestOpsTest() {
        // A function-local static is initialised once per process, so the operations are
        // registered a single time although each test builds a new fixture.
        static const bool registered = [] {
            registerHubSelfTestOps();
            registerGarageSelfTestOps();
            return true;
        }();
        (void)registered;
        start();
        context = selfTestContext(out.path());
    }

    // Runs the operation as the runner would, an escaping exception counted
    // as a failure with its text.
    StepResult run(const json& step) {
        // Looked up outside the try: a step without "op" throws into the test itself and is not
        // turned into a failed result.
        const devtools::OpFunction* op = devtools::findOp(step.at("op").get<std::string>());
        if (!op) return {false, "unknown op"};
        try {
            return (*op)(context, step);
        } catch (const std::exception& e) {
            // The tests compare just this prefix where a value has the wrong type, since the rest
            // is the library's own wording.
            return {false, std::string("exception: ") + e.what()};
        }
    }

    tvx::test::TempDir out;
    devtools::Context context;
};

// --- the hub set ----------------------------------------------------------

TEST_F(SelfTestOpsTest, StatePathsBecomePointers) {
    const std::pair<const char*, const char*> cases[] = {
        {"money", "/money"}, {"cars[0].name", "/cars/0/name"}, {"events[2].registered", "/events/2/registered"},
        {"", "/"},           {"cars[0].gloss", "/cars/0/gloss"},
    };
    for (const auto& [path, pointer] : cases) EXPECT_EQ(stateJsonPointer(path).to_string(), pointer) << path;
    const json state = game::careerToJson(*career);
    // The expected value is read with a hand-written pointer, so the dotted path has to lead to
    // the same place.
    EXPECT_TRUE(run({{"op", "career_ui_expect"}, {"path", "cars[0].gloss"}, {"value", state.at("/cars/0/gloss"_json_pointer)}}).ok);
    EXPECT_EQ(run({{"op", "career_ui_expect"}, {"path", "cars[0].nothing"}}).message, "no value at cars[0].nothing");
    EXPECT_EQ(run({{"op", "career_ui_expect"}, {"path", ""}}).message, "no value at ");
}

TEST_F(SelfTestOpsTest, SnapshotsCompareTheWholeState) {
    EXPECT_TRUE(run({{"op", "career_ui_snapshot"}}).ok);
    // A snapshot taken without a name is stored as "default".
    EXPECT_EQ(run({{"op", "career_ui_expect"}, {"snapshot", "default"}}).message, "state equals snapshot");
    EXPECT_EQ(run({{"op", "career_ui_expect"}, {"snapshot", "later"}}).message, "unknown snapshot");

    const auto part = static_cast<std::int32_t>(career->data().slots.at(0).partIndices.at(0));
    // A purchase changes more than one part of the state, which gives the comparison a real
    // difference to report.
    ASSERT_EQ(career->buyPart(part), game::CareerStatus::ok);
    const StepResult differs = run({{"op", "career_ui_expect"}, {"snapshot", "default"}});
    ASSERT_FALSE(differs.ok);
    const std::string prefix = "state differs: ";
    ASSERT_EQ(differs.message.rfind(prefix, 0), 0u) << differs.message;
    // What follows the prefix is a JSON patch that leads from the snapshot to the present state.
    const json patch = json::parse(differs.message.substr(prefix.size()));
    // Looks for this one operation instead of comparing the whole patch, because the purchase has
    // other effects too. Its value is the money after the purchase.
    const json money{{"op", "replace"}, {"path", "/money"}, {"value", career->state.money}};
    EXPECT_NE(std::find(patch.begin(), patch.end(), money), patch.end()) << patch.dump();
}

TEST_F(SelfTestOpsTest, OneValueAgainstValuesPathsAndBounds) {
    // Taken before the changes below, so the money has a known difference of -300 and the hours
    // differ from their old value.
    run({{"op", "career_ui_snapshot"}, {"name", "before"}});
    career->state.money -= 300;
    career->state.hours = 36;
    const std::int32_t money = career->state.money;
    struct Case {
        json step;
        bool ok;
        std::string message;
    };
    // equals_path is multiplied by scale and then gets plus added: 36 * 0 + 35 gives 35.0, which
    // the 36 hours fail. It wins over a value given beside it, and `from` reads it from a snapshot
    // instead of the present state. delta_from turns the money into its change since the snapshot,
    // and does the same to the equals_path side, so -300 meets -300. A null value counts as none
    // and leaves the bounds to decide; they are inclusive, and min is tested before max.
    const Case cases[] = {
        {{{"path", "money"}, {"delta_from", "before"}, {"value", -300}}, true, "money = -300.0"},
        {{{"path", "money"}, {"delta_from", "before"}, {"value", -299}}, false, "money = -300.0, expected -299"},
        {{{"path", "money"}, {"delta_from", "nothing"}}, false, "no snapshot value at money"},
        {{{"path", "hours"}, {"equals_path", "hours"}}, true, "hours = 36"},
        {{{"path", "hours"}, {"equals_path", "hours"}, {"scale", 0}, {"plus", 36}}, true, "hours = 36"},
        {{{"path", "hours"}, {"equals_path", "hours"}, {"scale", 0}, {"plus", 35}}, false, "hours = 36, expected 35.0"},
        {{{"path", "hours"}, {"value", 1}, {"equals_path", "hours"}}, true, "hours = 36"},
        {{{"path", "hours"}, {"equals_path", "hours"}, {"from", "before"}}, false, "hours = 36, expected 0.0"},
        {{{"path", "money"}, {"delta_from", "before"}, {"equals_path", "money"}}, true, "money = -300.0"},
        {{{"path", "money"}, {"equals_path", "nothing"}}, false, "no value at nothing"},
        {{{"path", "money"}, {"value", nullptr}, {"min", money + 1}, {"max", 0}}, false,
         fmt::format("money = {} < {}", money, money + 1)},
        {{{"path", "money"}, {"min", money}, {"max", money - 1}}, false, fmt::format("money = {} > {}", money, money - 1)},
        {{{"path", "money"}, {"min", money}, {"max", money}}, true, fmt::format("money = {}", money)},
    };
    for (const Case& c : cases) {
        // The table is constant and its steps carry no "op", so each is copied and completed here.
        json step = c.step;
        step["op"] = "career_ui_expect";
        const StepResult r = run(step);
        EXPECT_EQ(r.ok, c.ok) << step.dump();
        EXPECT_EQ(r.message, c.message) << step.dump();
    }
    career->state.money = -5;
    // -5 breaks both bounds, being below 0 and above -10; the lower one is reported.
    EXPECT_EQ(run({{"op", "career_ui_expect"}, {"path", "money"}, {"min", 0}, {"max", -10}}).message, "money = -5 < 0");
}

TEST_F(SelfTestOpsTest, SetTakesIntegersOfTheirFieldsOnly) {
    struct Case {
        json step;
        std::string message;
        std::int32_t money, covers;
        std::uint32_t mapTier;
    };
    // Fractions are cut towards zero, 1.9 to 1 and -2.7 to -2, and true counts as 1. Numbers
    // outside a field's type are refused and not wrapped: 3000000000 is too large for a signed
    // 32-bit amount, and 4294967296 is one more than an unsigned one holds. Fields are written one
    // after another, so money is already 5 when map_tier is refused.
    const Case cases[] = {
        {{{"money", 1.9}}, "", 1, 0, 0},
        {{{"money", true}}, "", 1, 0, 0},
        {{{"money", -2.7}, {"covers", 50}, {"map_tier", 3u}}, "", -2, 50, 3},
        {{{"money", 1e20}}, "money out of range", 7, 0, 0},
        {{{"money", 3000000000u}}, "money out of range", 7, 0, 0},
        {{{"money", -3000000000LL}}, "money out of range", 7, 0, 0},
        {{{"money", std::numeric_limits<double>::quiet_NaN()}}, "money out of range", 7, 0, 0},
        {{{"money", 5}, {"map_tier", -1}}, "map_tier out of range", 5, 0, 0},
        {{{"seed", 4294967296.0}}, "seed out of range", 7, 0, 0},
    };
    for (const Case& c : cases) {
        // Reset for each case. The 7 is what remains when the money is refused or not reached.
        career->state.money = 7;
        career->state.covers = 0;
        career->state.mapTier = 0;
        json step = c.step;
        step["op"] = "career_ui_set";
        const StepResult r = run(step);
        EXPECT_EQ(r.ok, c.message.empty()) << step.dump();
        EXPECT_EQ(r.message, c.message) << step.dump();
        EXPECT_EQ(career->state.money, c.money) << step.dump();
        EXPECT_EQ(career->state.covers, c.covers) << step.dump();
        EXPECT_EQ(career->state.mapTier, c.mapTier) << step.dump();
    }
    EXPECT_TRUE(run({{"op", "career_ui_set"}, {"seed", 1234}}).ok);
    EXPECT_EQ(career->rng().state, 1234u);
    // A number given as text is a type error and is not converted.
    EXPECT_EQ(run({{"op", "career_ui_set"}, {"money", "10"}}).message.rfind("exception: ", 0), 0u);
}

TEST_F(SelfTestOpsTest, AdvanceCountsHoursInSixteenBits) {
    const std::uint32_t start = career->state.hours;
    EXPECT_EQ(run({{"op", "career_ui_advance"}, {"hours", 36}}).message, fmt::format("hours {}", start + 36));
    // 65572 is 65536 + 36, so sixteen bits keep 36, and with the 36 hours of the first step the
    // total is 72.
    EXPECT_EQ(run({{"op", "career_ui_advance"}, {"hours", 65572}}).message, fmt::format("hours {}", start + 72));
    EXPECT_EQ(run({{"op", "career_ui_advance"}, {"hours", -1}}).message, "hours out of range");
    // The refused -1 has added nothing.
    EXPECT_EQ(career->state.hours, start + 72);
}

TEST_F(SelfTestOpsTest, DumpPrintsAndWrites) {
    const json state = game::careerToJson(*career);
    // The dump is indented by one space, and the replace handler puts a substitute for invalid
    // UTF-8 where the library would otherwise throw.
    EXPECT_EQ(run({{"op", "career_ui_dump"}}).message, state.dump(1, ' ', false, json::error_handler_t::replace));
    EXPECT_EQ(run({{"op", "career_ui_dump"}, {"path", "money"}}).message, std::to_string(career->state.money));
    EXPECT_EQ(run({{"op", "career_ui_dump"}, {"path", "nothing"}}).message, "<none>");

    // "{backend}" in the file name is filled in, here with opengl. The same text goes into the
    // file and the message.
    const StepResult written = run({{"op", "career_ui_dump"}, {"path", "cars[0]"}, {"file", "dump_{backend}.json"}});
    ASSERT_TRUE(written.ok);
    // Read as binary, so no line ends are converted and the text can be compared byte for byte.
    std::ifstream in(out.path() / "dump_opengl.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), written.message);

    // The folders do not exist and the operation does not create them. The message names the path
    // and then the reason.
    const StepResult unwritable = run({{"op", "career_ui_dump"}, {"file", "no/such/folder/dump.json"}});
    EXPECT_FALSE(unwritable.ok);
    EXPECT_EQ(unwritable.message.rfind("cannot write ", 0), 0u) << unwritable.message;
    EXPECT_NE(unwritable.message.find("dump.json: "), std::string::npos) << unwritable.message;
    // A path that climbs out of the output folder is refused, and the check below makes sure that
    // nothing was written there.
    const StepResult refused = run({{"op", "career_ui_dump"}, {"file", "../outside.json"}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message.rfind("refused", 0), 0u) << refused.message;
    EXPECT_FALSE(fs::exists(out.path().parent_path() / "outside.json"));
}

TEST_F(SelfTestOpsTest, EveryOperationNeedsTheMenuCareer) {
    menus->career = nullptr;
    for (const char* op : {"career_ui_snapshot", "career_ui_set", "career_ui_dump", "career_ui_expect",
                           "career_ui_advance", "career_ui_part"}) {
        // One step carries the arguments of several operations, so that the missing career and not
        // a missing argument is what gets reported.
        EXPECT_EQ(run({{"op", op}, {"path", "money"}, {"slot", "ENGINE_00"}}).message, "no menu career") << op;
    }
    // Saving depends on a profile as well, and with none created here that is the message it
    // gives.
    EXPECT_EQ(run({{"op", "career_ui_save_reload"}}).message, "no profile");
    // The menu system is found through the context's services, so clearing them takes it away
    // although `menus` still exists.
    context.services.clear();
    for (const char* op : {"career_ui_mouse", "career_ui_drag", "career_ui_save_reload"}) {
        // The drag gets valid points, so it does not fail on its arguments first.
        EXPECT_EQ(run({{"op", op}, {"from", {0, 0}}, {"to", {0, 0}}}).message, "no menu system in this run") << op;
    }
}

// --- the garage set -------------------------------------------------------

TEST_F(SelfTestOpsTest, MouseMovesPressesAndRenders) {
    // Without arguments the operation draws one frame, and its message gives the frame count and
    // the renderer's size.
    const StepResult bare = run({{"op", "career_ui_mouse"}});
    EXPECT_TRUE(bare.ok);
    EXPECT_EQ(bare.message, fmt::format("1 frames, {}x{}", renderer.width, renderer.height));
    EXPECT_EQ(framesDrawn, 1);

    // The position is held inside the screen: 900 becomes 767 and -5 becomes 0. With zero frames
    // the pointer moves but nothing is drawn.
    EXPECT_TRUE(run({{"op", "career_ui_mouse"}, {"x", 900}, {"y", -5}, {"frames", 0}}).ok);
    EXPECT_EQ(menus->cursorX, 767);
    EXPECT_EQ(menus->cursorY, 0);

    // x needs its y; the step fails without moving the pointer.
    EXPECT_FALSE(run({{"op", "career_ui_mouse"}, {"x", 100}}).ok);
    EXPECT_EQ(menus->cursorX, 767);
    // Too large for the integer it becomes, so it is refused; a position that merely lies off the
    // screen is clamped, as above.
    EXPECT_EQ(run({{"op", "career_ui_mouse"}, {"x", 1e20}, {"y", 0}}).message, "x out of range");
    EXPECT_EQ(run({{"op", "career_ui_mouse"}, {"frames", 1e10}}).message, "frames out of range");

    // `down` has to be a boolean. The number 1 throws, and the button stays up.
    const StepResult typeError = run({{"op", "career_ui_mouse"}, {"down", 1}, {"frames", 0}});
    EXPECT_EQ(typeError.message.rfind("exception: ", 0), 0u) << typeError.message;
    EXPECT_FALSE(menus->leftDown);

    // A press, then a release in another step: one click, handled by the
    // screen's next frame, which still sees the button down (no frame saw
    // the press); the frame after it sees it up.
    go(kGarageScreen);
    EXPECT_TRUE(run({{"op", "career_ui_mouse"}, {"down", true}, {"frames", 0}}).ok);
    EXPECT_TRUE(menus->leftDown);
    EXPECT_TRUE(run({{"op", "career_ui_mouse"}, {"down", false}, {"frames", 0}}).ok);
    EXPECT_TRUE(menus->clicked);
    EXPECT_TRUE(menus->leftDown);
    EXPECT_TRUE(run({{"op", "career_ui_mouse"}}).ok);
    EXPECT_FALSE(menus->clicked);
    EXPECT_FALSE(menus->leftDown);
}

TEST_F(SelfTestOpsTest, DragPressesMovesAndReleases) {
    go(kGarageScreen);
    // Opening the garage may have drawn frames; from here on only those of the drag count.
    framesDrawn = 0;
    const StepResult r = run({{"op", "career_ui_drag"}, {"from", {100, 100}}, {"to", {300, 200}}});
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(framesDrawn, 7);
    EXPECT_EQ(menus->cursorX, 300);
    EXPECT_EQ(menus->cursorY, 200);
    EXPECT_FALSE(menus->leftDown);

    framesDrawn = 0;
    // Both points are checked before the press, so neither of these two steps draws a frame.
    EXPECT_FALSE(run({{"op", "career_ui_drag"}, {"from", {100}}, {"to", {300, 200}}}).ok);
    EXPECT_EQ(run({{"op", "career_ui_drag"}, {"from", {100, 1e12}}, {"to", {300, 200}}}).message, "from[1] out of range");
    EXPECT_EQ(framesDrawn, 0);

    // A failing render stops the drag after its press.
    context.renderer = nullptr;
    EXPECT_EQ(run({{"op", "career_ui_drag"}, {"from", {10, 10}}, {"to", {20, 20}}}).message, "no renderer");
}

TEST_F(SelfTestOpsTest, PartSetsTheLifeOfAnInstalledPart) {
    // Any installed part will do; the test takes the first and finds its slot name by way of the
    // catalogue.
    ASSERT_FALSE(car().parts.empty());
    game::PartInstance& part = car().parts.front();
    const game::CatalogPart* catalogPart = part.catalogPart(career->data());
    ASSERT_NE(catalogPart, nullptr);
    const std::string slot = career->data().slots.at(static_cast<std::size_t>(catalogPart->slotIndex)).name;
    const std::uint32_t life = part.life;

    // `cur` becomes the life of the part in that slot, and the message is the part's catalogue
    // name.
    const StepResult r = run({{"op", "career_ui_part"}, {"slot", slot}, {"cur", 3}});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, catalogPart->name);
    EXPECT_EQ(car().parts.front().life, 3u);

    std::string lower = slot;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Slot names are compared with their case: the same name in small letters finds no part.
    EXPECT_EQ(run({{"op", "career_ui_part"}, {"slot", lower}, {"cur", 3}}).message, "no part installed in " + lower);
    // `cur` has no default.
    EXPECT_FALSE(run({{"op", "career_ui_part"}, {"slot", slot}}).ok);
    // Life is an unsigned 32-bit number, so 5e9 is too large and -1 too small. After these
    // refusals the 3 set above must still be there.
    EXPECT_EQ(run({{"op", "career_ui_part"}, {"slot", slot}, {"cur", 5e9}}).message, "cur out of range");
    EXPECT_EQ(run({{"op", "career_ui_part"}, {"slot", slot}, {"cur", -1}}).message, "cur out of range");
    EXPECT_EQ(car().parts.front().life, 3u);
    (void)life;
}

TEST_F(SelfTestOpsTest, SaveAndReloadKeepsTheSlot) {
    // Four profiles get the numbers 0 to 3, and the one created last is the current one.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(profiles->createProfile(fmt::format("P{}", i), *career));
    ASSERT_EQ(profiles->current(), 3);
    // Changed after the profiles were written, so only the operation's own save can bring 4321
    // into the file.
    career->state.money = 4321;
    const StepResult r = run({{"op", "career_ui_save_reload"}});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.message.ends_with("PlayerProfile03.cfg")) << r.message;
    EXPECT_EQ(r.message, devtools::pathText(profiles->profilePath(3)));
    // Spoils the value in memory, so that 4321 below must come from the file.
    career->state.money = 1;
    ASSERT_TRUE(profiles->loadProfile(3, *career));
    EXPECT_EQ(career->state.money, 4321);
}

TEST_F(SelfTestOpsTest, RaceRunningPublishesTheRunningSetUp) {
    EXPECT_EQ(run({{"op", "career_ui_race_running"}}).message, "no race running");
    sampledata::SampleGame game;
    sampledata::addLevels(game);
    sampledata::addRaceArt(game);
    for (const sampledata::GameFile& f : game.files) {
        // A path that ends in "/" stands for a folder and has no contents to add.
        if (!f.path.ends_with("/")) overlay->add(f.path, f.data);
    }
    // Input, services and setup are declared before the race mode, so they are destroyed after it.
    input::InputSystem input{input::InputConfig{}, input::InputTuning{}};
    race::RaceServices services;
    services.vfs = &vfs;
    services.renderer = &renderer;
    services.input = &input;
    services.savesDir = saves.path();
    race::RaceSetup setup;
    setup.kind = race::RaceKind::TestTrack;
    setup.player = race::raceCarFromCareerCar(*career, car());
    // An easily recognised value that must come back in the message as 0.250.
    setup.player.tuning.hp = 0.25f;
    std::string error;
    std::unique_ptr<race::RaceMode> mode = race::RaceMode::create(services, setup, 800, 600, error);
    ASSERT_TRUE(mode) << error;
    // The setup here names no level, so the name is read from the running session.
    const std::string level = mode->session->setup.levelFile;

    // The operation is given no race mode; it finds the running one itself, and the same call
    // failed before the mode existed.
    const StepResult first = run({{"op", "career_ui_race_running"}});
    EXPECT_EQ(first.message, fmt::format("type 1 level {} hp 0.250", level));
    // static_pointer_cast checks nothing, so the type named here has to be the one the operation
    // stores.
    const auto stored = std::static_pointer_cast<race::RaceSetup>(context.state.at("race_setup"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->levelFile, level);

    // Removed so that the next step, which expects another level, can be seen to publish nothing.
    context.state.erase("race_setup");
    EXPECT_EQ(run({{"op", "career_ui_race_running"}, {"level", "OTHER.LVL"}}).message,
              fmt::format("level {}, expected OTHER.LVL", level));
    EXPECT_FALSE(context.state.contains("race_setup"));
    EXPECT_TRUE(run({{"op", "career_ui_race_running"}, {"level", level}}).ok);
    EXPECT_TRUE(context.state.contains("race_setup"));
}

// A frame whose pixel (column, row) is (column % 256, row % 256, 7).
void gradientFrame(devtools::Context& context, std::int32_t width, std::int32_t height) {
    context.lastWidth = width;
    context.lastHeight = height;
    // Four bytes per pixel, all 255 at first; the loop overwrites three and leaves the fourth.
    context.lastFrame.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 255);
    for (std::int32_t row = 0; row < height; ++row) {
        for (std::int32_t column = 0; column < width; ++column) {
            // Rows follow each other without gaps. In a frame 1000 wide, column 100 of row 10
            // starts at byte (10 * 1000 + 100) * 4 = 40400.
            std::uint8_t* p = &context.lastFrame[(static_cast<std::size_t>(row) * width + column) * 4];
            // Wraps every 256 columns, so column 300 gets 44 and a colour gives the position only
            // modulo 256.
            p[0] = static_cast<std::uint8_t>(column % 256);
            p[1] = static_cast<std::uint8_t>(row % 256);
            p[2] = 7;
        }
    }
}

TEST_F(SelfTestOpsTest, PixelMeasuresACanvasBoxOfTheLastFrame) {
    // Asked before a frame has been stored in the context.
    EXPECT_EQ(run({{"op", "career_ui_pixel"}, {"x", 0}, {"y", 0}}).message, "no frame rendered");
    struct Case {
        std::int32_t width, height;
        json step;
        bool ok;
        std::string message;
    };
    // The canvas is 800 x 600, so 1600 x 1200 doubles it: r 4 reaches 8 pixels each way, columns
    // 92 to 108 with mean 100. At x 0 only columns 0 to 8 remain, with mean 4. Over all 1600
    // columns, six full runs average 127.5 and the last 64 columns 31.5, together 123.66, reported
    // as 124. A frame of 1000 x 600 leaves 200 spare columns, half of them on the left. Bounds are
    // inclusive: min and max equal to the mean pass, while a red of 100 fails a min of 101.
    const Case cases[] = {
        // 1600 x 1200: canvas (50, 60) is pixel (100, 120); r 4 spans 17 x 17.
        {1600, 1200, {{"x", 50}, {"y", 60}}, true, "mean rgb (100, 120, 7)"},
        {1600, 1200, {{"x", 50}, {"y", 60}, {"r", 0}}, true, "mean rgb (100, 120, 7)"},
        // Half outside: columns 0..8 only.
        {1600, 1200, {{"x", 0}, {"y", 60}}, true, "mean rgb (4, 120, 7)"},
        {1600, 1200, {{"x", 50}, {"y", 60}, {"r", -1}}, false, "box outside the frame"},
        {1600, 1200, {{"x", 2000000000}, {"y", 60}}, false, "box outside the frame"},
        // Far coordinates map in 64 bits: row 0 only, every column.
        {1600, 1200, {{"x", 50}, {"y", -2000000000}, {"r", 2000000000}}, true, "mean rgb (124, 0, 7)"},
        {1600, 1200, {{"x", 1e20}, {"y", 60}}, false, "x out of range"},
        {1600, 1200, {{"x", 50}, {"y", 60}, {"min", {101, 0, 0}}}, false, "mean rgb (100, 120, 7)"},
        {1600, 1200, {{"x", 50}, {"y", 60}, {"min", {100, 120, 7}}, {"max", {100, 120, 7}}}, true,
         "mean rgb (100, 120, 7)"},
        // 1000 x 600: the canvas starts at column 100.
        {1000, 600, {{"x", 0}, {"y", 10}, {"r", 0}}, true, "mean rgb (100, 10, 7)"},
    };
    for (const Case& c : cases) {
        // Drawn anew for each case, because the frame size changes between them.
        gradientFrame(context, c.width, c.height);
        json step = c.step;
        step["op"] = "career_ui_pixel";
        const StepResult r = run(step);
        EXPECT_EQ(r.ok, c.ok) << step.dump();
        EXPECT_EQ(r.message, c.message) << step.dump();
    }
    gradientFrame(context, 1600, 1200);
    // A bound needs all three colours; two are an error, whatever the pixels hold.
    EXPECT_FALSE(run({{"op", "career_ui_pixel"}, {"x", 50}, {"y", 60}, {"max", {1, 2}}}).ok);
}

TEST(ReplaceFirst, OnlyTheFirstOccurrence) {
    // The second "{car}" stays as it is, so a caller who wants both replaced has to call twice.
    EXPECT_EQ(replaceFirst("{car}/{car}.png", "{car}", "CARA"), "CARA/{car}.png");
    // Text without the pattern comes back unchanged and is no error.
    EXPECT_EQ(replaceFirst("shot.png", "{car}", "CARA"), "shot.png");
    EXPECT_EQ(replaceFirst("shot.png", "", "CARA"), "CARAshot.png");
}

}  // namespace
}  // namespace tvx::career_ui::test
