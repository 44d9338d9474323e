// The race's self-test operations headless on the sample game in memory: a
// menu runtime with the career whose race hook makes the race mode, drawing
// through the recording renderer, as the self-test run's frame does. The
// driving policy and the scripted driver, race_start's set-ups, race_drive's
// stops, shots, expectations and golden re-run (never wearing the career car
// and never re-running a network race), its failures, the frame budgets and
// race_fps_sweep's identity and frame times.

#include "race/self_test_ops.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include "core/image.h"
#include "devtools/frame_capture.h"
#include "devtools/registry.h"
#include "game/career.h"
#include "game/career_opponents.h"
#include "input/input_system.h"
#include "race/race_builders.h"
#include "race/race_mode.h"
#include "race/race_screens.h"
#include "race/race_session.h"
#include "race_fixtures.h"
#include "race_world.h"
#include "recording_renderer.h"
#include "sample_catalogue.h"
#include "temp_dir.h"
#include "ui/menu_system.h"

namespace tvx::race {
namespace {

namespace fs = std::filesystem;
using devtools::StepResult;
using nlohmann::json;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Stands in for the application around the operations. A step run through run() draws by calling
// context.drawFrame, which leads to frame(): this feeds the menus until their startRace hook
// creates a race, then updates the race until it reports done, and then sends the menus to the
// race's next screen. Operations, menus and race share one renderer, input and career.
class RaceOpsTest : public ::testing::Test {
protected:
    RaceOpsTest() : career(test::sampleCatalogue(), rng) {
        // The screens and operations have to be registered before the menus start and before run()
        // looks an operation up by name.
        registerScreens();
        registerSelfTestOps();
        career.newCareer("Ann");
        ui::MenuDeps deps;
        deps.vfs = &test::raceWorld().vfs;
        deps.career = &career;
        deps.services.startRace = [this] { return startRace(); };
        menus = std::make_unique<ui::MenuSystem>(std::move(deps));
        std::string error;
        EXPECT_TRUE(menus->start(error)) << error;
        menus->titleVideoActive = false;
        menus->sprites.renderer = &renderer;
        renderer.width = kWidth;
        renderer.height = kHeight;

        context.renderer = &renderer;
        context.backend = "recording";
        context.outputDir = out.path();
        // One race step per drawn frame, which is what allows watch() to see each tick of a live
        // race.
        context.frameSeconds = kRaceStep;
        // The operations find the menus and the input in the context by type, so these entries
        // must point at the fixture's own objects.
        context.services[std::type_index(typeid(ui::MenuSystem))] = menus.get();
        context.services[std::type_index(typeid(input::InputSystem))] = &input;
        context.drawFrame = [this](render::IRenderer&) { frame(); };
    }
    // The order matters. The race goes first because it draws with the menus' sprite cache; the
    // sprites are released while their renderer still exists; then the pointer is cleared, because
    // renderer is declared after menus and so is destroyed before it.
    ~RaceOpsTest() override {
        race.reset();
        menus->sprites.releaseAll();
        menus->sprites.renderer = nullptr;
        lastRaceResult() = {};
        // The pending set-up belongs to the process like the last result; taking it keeps a
        // leftover race out of the next test.
        takePendingRaceSetup();
    }

    // The application's race hook and frame.
    bool startRace() {
        // Taking the set-up also removes it, so one request starts one race. With nothing waiting
        // the hook answers false.
        std::optional<RaceSetup> setup = takePendingRaceSetup();
        if (!setup) return false;
        // Ends a race still running before the next is created, so that two do not exist side by
        // side.
        race.reset();
        RaceServices services;
        services.vfs = const_cast<core::Vfs*>(&test::raceWorld().vfs);
        services.renderer = &renderer;
        services.input = &input;
        services.career = &career;
        services.sprites = &menus->sprites;
        std::string error;
        race = RaceMode::create(services, *setup, kWidth, kHeight, error);
        EXPECT_TRUE(race) << error;
        return race != nullptr;
    }
    // Draws either the menus or the race, not both. The frame in which the race ends still belongs
    // to the race; the menus draw again from the next one.
    void frame() {
        ++framesDrawn;
        if (!race) {
            menus->frame(context.frameSeconds, kWidth, kHeight);
            return;
        }
        const bool going = race->update(context.frameSeconds, kWidth, kHeight);
        // Looked at before the race can be released, so the tick of the last update is not missed.
        watch(*race->session);
        if (going) return;
        // Read before the reset, since the race is gone afterwards.
        const std::int32_t next = race->nextScreen();
        race.reset();
        menus->gotoScreen(next);
    }

    // What the frames showed of the race: the state after each live tick
    // (but the last: in that frame the replay takes over), the top speed
    // without the lift that the fifth gear's creeping tachometer gives the
    // speed needle, and the session as its replay began.
    struct Watched {
        std::vector<std::uint64_t> live, liveWithoutCreep;
        double topWithoutCreep = 0;
        std::uint64_t lastTick = 0;
        bool oneTickAFrame = true;
        std::optional<RaceSession> replayStart;
    };
    // Called after each race update. It records at most one entry per tick, and once the replay
    // runs it keeps a copy of the session from the first replay frame and nothing more.
    void watch(const RaceSession& session) {
        if (session.replaying) {
            // Later frames must not overwrite the copy, because by then the replay has moved on
            // from its beginning.
            if (!watched.replayStart) watched.replayStart.emplace(session);
            return;
        }
        // A frame that ran no tick leaves the state as it was and would add a duplicate digest.
        if (session.tickCount == watched.lastTick) return;
        // Stays false once a frame has skipped a tick; the recorded list would then no longer line
        // up with the recording.
        watched.oneTickAFrame = watched.oneTickAFrame && session.tickCount == watched.lastTick + 1;
        watched.lastTick = session.tickCount;
        watched.live.push_back(test::stateDigest(session));
        watched.liveWithoutCreep.push_back(test::stateDigest(session, false));
        // In the unit of topSpeedMph. The test compares this exactly with the replay's top speed,
        // so the factor and the order of the arithmetic have to agree with the session's.
        watched.topWithoutCreep = std::max(watched.topWithoutCreep, 1.8 * session.lastNeedle);
    }

    // A race of this set-up started as the menus start one.
    bool startRaceOf(const RaceSetup& setup) {
        // Does by hand what race_start does. The set-up is stored for race_drive, the old skip
        // edge is dropped, and the pending set-up must be in place before the frame in which the
        // menus answer raceRequested through startRace.
        watched = {};
        storeRaceSetup(context, setup);
        context.state.erase(std::string(kRaceEdgeState));
        setPendingRaceSetup(setup);
        menus->raceRequested = true;
        return devtools::renderFrames(context, 1).ok && currentRaceMode() != nullptr;
    }

    // Finds the operation by the step's own name, so the tests also cover its registration.
    // Exceptions pass through to the caller, and several tests expect them.
    StepResult run(const json& step) {
        const devtools::OpFunction* op = devtools::findOp(step.at("op").get<std::string>());
        EXPECT_NE(op, nullptr);
        return (*op)(context, step);
    }

    // Small but still four by three; a captured frame is 160 * 120 * 4 = 76800 bytes.
    static constexpr std::int32_t kWidth = 160, kHeight = 120;
    // Before career, which is constructed from it.
    game::CareerRng rng;
    game::Career career;
    std::unique_ptr<ui::MenuSystem> menus;
    test::RecordingRenderer renderer;
    input::InputSystem input{input::InputConfig{}, input::InputTuning{}};
    std::unique_ptr<RaceMode> race;
    test::TempDir out;
    devtools::Context context;
    std::int64_t framesDrawn = 0;
    Watched watched;
};

// ---- the policy and the scripted driver -------------------------------------

TEST(DrivePolicy, OnlyTheExactLowerCaseNamesChooseAPolicy) {
    // Another case or an unknown name is not an error but falls back to Legal, as does a missing
    // policy.
    const struct {
        json args;
        DrivePolicy policy;
    } cases[] = {
        {json::object(), DrivePolicy::Legal},           {{{"policy", "legal"}}, DrivePolicy::Legal},
        {{{"policy", "jump"}}, DrivePolicy::Jump},      {{{"policy", "lane"}}, DrivePolicy::Lane},
        {{{"policy", "timed"}}, DrivePolicy::Timed},    {{{"policy", "Jump"}}, DrivePolicy::Legal},
        {{{"policy", "TIMED"}}, DrivePolicy::Legal},    {{{"policy", "sideways"}}, DrivePolicy::Legal},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDrivePolicy(c.args), c.policy) << c.args.dump();
}

TEST(DrivePolicy, ArgumentsOfTheWrongTypeThrowTheLibrarysErrors) {
    try {
        parseDrivePolicy(json::array({1}));
        FAIL() << "no error";
    } catch (const json::type_error& e) {
        // The JSON library raises 306 when a value is looked up by key in something that is not an
        // object, here an array.
        EXPECT_EQ(e.id, 306);
    }
    try {
        parseDrivePolicy({{"policy", 3}});
        FAIL() << "no error";
    } catch (const json::type_error& e) {
        // The key is found but holds a number where a string is wanted, which is the library's
        // error 302.
        EXPECT_EQ(e.id, 302);
    }
}

class ScriptedDriver : public ::testing::Test {
protected:
    // The session is started but not ticked. The tests set its fields directly and ask the driver
    // what it would press; the one nitro is needed for the boost cases.
    ScriptedDriver() {
        RaceSetup setup = test::stripRaceSetup();
        setup.player.nitro = 1;
        session.start(setup, defaultTrackInfo(5));
    }
    // The lights green `t` seconds ago, the car in `gear`.
    void launched(double t, std::int32_t gear) {
        // The green time of 10 is arbitrary; what counts is the difference, so the lights have
        // been green for exactly t seconds.
        session.lights.green = true;
        session.lights.greenTime = 10.0;
        session.lights.time = 10.0 + t;
        session.playerCar.gear = gear;
    }
    RaceSession session;
};

TEST_F(ScriptedDriver, BeforeTheGreenEachPolicyBrakesAndEngagesFirstGearItsOwnWay) {
    session.lights.remaining = 3.5;
    // Gears count from 0 for first, so -1 is the state before first gear is engaged.
    session.playerCar.gear = -1;
    const struct {
        DrivePolicy policy;
        bool brake, shift;
    } cases[] = {{DrivePolicy::Legal, true, true},
                 {DrivePolicy::Jump, false, true},
                 {DrivePolicy::Lane, true, true},
                 {DrivePolicy::Timed, false, false}};
    for (const auto& c : cases) {
        // The last three arguments are the skip edge, the tachometer percentage to shift at, and
        // the time to fire the nitro.
        const CarInput in = scriptedDriverInput(session, c.policy, false, 85, 5);
        EXPECT_TRUE(in.throttle);
        EXPECT_EQ(in.throttleAmount, 1.0);
        EXPECT_EQ(in.brake, c.brake) << static_cast<int>(c.policy);
        EXPECT_EQ(in.shiftUp, c.shift) << static_cast<int>(c.policy);
    }
    // With 4.5 s to go the legal driver does not engage first gear yet, while at 3.5 s it does.
    session.lights.remaining = 4.5;
    EXPECT_FALSE(scriptedDriverInput(session, DrivePolicy::Legal, false, 85, 5).shiftUp);
}

TEST_F(ScriptedDriver, AfterTheGreenShiftsNitroAndSteeringFollowThePolicy) {
    launched(2.0, 1);
    session.playerCar.shiftTimer = 0;
    // A needle of 0.9 counts as 90 percent: enough for a shift point of 85, not for 95.
    session.playerCar.needle = 0.9;
    EXPECT_TRUE(scriptedDriverInput(session, DrivePolicy::Legal, false, 85, 5).shiftUp);
    EXPECT_FALSE(scriptedDriverInput(session, DrivePolicy::Legal, false, 95, 5).shiftUp);
    // A shift still in progress holds the next one back, whatever the needle shows.
    session.playerCar.shiftTimer = 0.1;
    EXPECT_FALSE(scriptedDriverInput(session, DrivePolicy::Legal, false, 85, 5).shiftUp);

    // Nitro for 0.1 s from its time; steering right from 1 s to 4 s in Lane.
    for (const auto& [t, boost] : {std::pair{4.99, false}, {5.0, true}, {5.09, true}, {5.1, false}}) {
        // The window is closed at its start and open at its end: with nitro set to 5, 5.0 and 5.09
        // fire it and 5.1 does not.
        launched(t, 1);
        EXPECT_EQ(scriptedDriverInput(session, DrivePolicy::Legal, false, 85, 5).boost, boost) << t;
    }
    for (const auto& [t, steer] : {std::pair{0.99, false}, {1.0, true}, {3.99, true}, {4.0, false}}) {
        launched(t, 1);
        EXPECT_EQ(scriptedDriverInput(session, DrivePolicy::Lane, false, 85, 5).steerRight, steer) << t;
        // At the same times the legal driver keeps straight, so steering depends on the policy and
        // not on the clock alone.
        EXPECT_FALSE(scriptedDriverInput(session, DrivePolicy::Legal, false, 85, 5).steerRight) << t;
    }
    // The timed driver shifts half a tick before 3.0, 8.6, 13.1 and 18.6 s,
    // never out of fifth gear, and fires no nitro.
    for (const auto& [t, gear, shift] : {std::tuple{0.0, -1, true}, {2.992, 0, true}, {2.99, 0, false},
                                         {8.592, 1, true}, {13.0, 2, false}, {18.6, 3, true}, {30.0, 4, false}}) {
        // Half a tick is 1/120 s, so the first shift falls due at 3.0 - 0.0083 = 2.9917 s: 2.992
        // shifts and 2.99 does not. Likewise 8.592 is past 8.5917. Gear 4 is fifth, where no
        // further shift comes even at 30 s.
        launched(t, gear);
        const CarInput in = scriptedDriverInput(session, DrivePolicy::Timed, false, 85, 5);
        EXPECT_EQ(in.shiftUp, shift) << t << " " << gear;
        EXPECT_FALSE(in.boost);
        EXPECT_FALSE(in.brake);
    }
}

TEST_F(ScriptedDriver, SkipPressesOnlyOnTheEdgeDuringFlightsAndLateInTheReplay) {
    session.flyover = true;
    EXPECT_TRUE(scriptedDriverInput(session, DrivePolicy::Legal, true, 85, 5).skip);
    EXPECT_FALSE(scriptedDriverInput(session, DrivePolicy::Legal, false, 85, 5).skip);
    // Once the race is over the skip is held back, even on the edge and with a flight still marked
    // as running.
    session.over = true;
    EXPECT_FALSE(scriptedDriverInput(session, DrivePolicy::Legal, true, 85, 5).skip);

    session.flyover = false;
    session.replaying = true;
    launched(3.0, 2);
    CarInput in = scriptedDriverInput(session, DrivePolicy::Legal, true, 85, 5);
    EXPECT_FALSE(in.skip);
    EXPECT_FALSE(in.throttle);
    // The limit is exclusive: exactly 3.0 s into the replay does not skip, 3.01 s does.
    launched(3.01, 2);
    in = scriptedDriverInput(session, DrivePolicy::Legal, true, 85, 5);
    EXPECT_TRUE(in.skip);
    // In the replay the driver presses nothing but skip, since the recording moves the car.
    EXPECT_FALSE(in.throttle || in.shiftUp || in.boost || in.brake);
    EXPECT_FALSE(scriptedDriverInput(session, DrivePolicy::Legal, false, 85, 5).skip);
}

// ---- budgets and the sweep's frame times ------------------------------------

TEST(FrameBudget, IsComputedInDoubleAndClampedToThe32BitRange) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // The product is cut down, not rounded: 1.51 * 60 = 90.6 gives 90. Negative values and NaN
    // give 0. 4e7 * 1500 = 6e10 is beyond 32 bits and stops at the largest value; converting such
    // a double directly would be undefined.
    const struct {
        double seconds, perSecond;
        std::int32_t frames;
    } cases[] = {{90.0, 60, 5400}, {1.51, 60, 90}, {0, 60, 0}, {-3, 60, 0}, {1e300, 60, kMax}, {kInf, 60, kMax},
                 {kNaN, 60, 0}, {-kInf, 60, 0}, {120.0, 1500, 180000}, {4e7, 1500, kMax}};
    for (const auto& c : cases) EXPECT_EQ(frameBudget(c.seconds, c.perSecond), c.frames) << c.seconds;
}

TEST(SweepRandom, MatchesTheMinimalStandardGeneratorAndItsCanonical53Bits) {
    // The generator works modulo 2147483647, so the seeds 0 and 2147483647 both reduce to 0, which
    // the standard replaces by 1. 4294967295 is twice the modulus plus one and also reduces to 1.
    for (const std::uint32_t seed : {7u, 0u, 2147483647u, 4294967295u, 12345u}) {
        SweepRandom ours(seed);
        std::minstd_rand reference(seed);
        for (int i = 0; i < 1000; ++i) {
            // One draw gives just under 31 bits, so 53 bits take two draws for each number. The
            // comparison is exact, which also fixes the order in which the two are combined.
            const double expected = std::generate_canonical<double, 53>(reference);
            ASSERT_EQ(ours.uniform(), expected) << seed << " #" << i;
        }
    }
    SweepRandom a(3), b(3);
    EXPECT_EQ(a.next(), b.next());
}

// ---- race_start --------------------------------------------------------------

TEST_F(RaceOpsTest, RaceStartNeedsTheMenusARendererAndACareer) {
    // Takes one requirement away at a time. The renderer is put back before the career is removed,
    // so each message has a single cause.
    context.renderer = nullptr;
    EXPECT_EQ(run({{"op", "race_start"}}).message, "race ops need the menus and a renderer");
    context.renderer = &renderer;
    menus->career = nullptr;
    EXPECT_EQ(run({{"op", "race_start"}}).message, "no career / game data");
    EXPECT_EQ(currentRaceMode(), nullptr);
}

TEST_F(RaceOpsTest, RaceStartStartsTheSeededQuickRaceAndStoresItsSetUp) {
    // A leftover skip edge from an earlier race, which race_start has to remove; otherwise the new
    // race would begin in the middle of the old press rhythm.
    context.state[std::string(kRaceEdgeState)] = std::make_shared<bool>(true);
    const StepResult first = run({{"op", "race_start"}, {"seed", 1}});
    ASSERT_TRUE(first.ok) << first.message;
    ASSERT_NE(currentRaceMode(), nullptr);
    EXPECT_TRUE(contains(first.message, "location ")) << first.message;
    // The message shows "-" for a race without an opponent, so a quick race must not contain it.
    EXPECT_FALSE(contains(first.message, "opponent -")) << first.message;
    EXPECT_EQ(context.state.count(std::string(kRaceEdgeState)), 0u);
    const std::shared_ptr<RaceSetup> stored = storedRaceSetup(context);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->kind, RaceKind::Quick);
    EXPECT_EQ(stored->player, currentRaceMode()->session->setup.player);

    // The same seed draws the same race; "location" changes only the location.
    EXPECT_EQ(run({{"op", "race_start"}, {"seed", 1}}).message, first.message);
    // The seed draws the same cars, and current_car changes nothing for a quick race. The location
    // stands before " player " in the message, so the texts are compared from there on.
    const StepResult moved = run({{"op", "race_start"}, {"seed", 1}, {"location", 2}, {"current_car", true}});
    EXPECT_EQ(storedRaceSetup(context)->location, 2);
    EXPECT_EQ(storedRaceSetup(context)->kind, RaceKind::Quick);
    EXPECT_EQ(moved.message.substr(moved.message.find(" player ")), first.message.substr(first.message.find(" player ")));
}

TEST_F(RaceOpsTest, RaceStartTestRunsAndShowroom) {
    const StepResult test = run({{"op", "race_start"}, {"type", "test"}, {"time", 12.0}});
    ASSERT_TRUE(test.ok) << test.message;
    EXPECT_TRUE(contains(test.message, "location 0 player ")) << test.message;
    EXPECT_TRUE(contains(test.message, " opponent -")) << test.message;
    // A test run begins a career of its own under this name, in place of the one the fixture
    // started.
    EXPECT_STREQ(career.state.name.data(), "Tester");
    EXPECT_EQ(storedRaceSetup(context)->kind, RaceKind::TestTrack);
    EXPECT_FALSE(storedRaceSetup(context)->opponent);

    // "showroom" with "current_car" runs the current car on the test track.
    const StepResult current = run({{"op", "race_start"}, {"type", "showroom"}, {"current_car", true}});
    ASSERT_TRUE(current.ok) << current.message;
    EXPECT_EQ(storedRaceSetup(context)->kind, RaceKind::TestTrack);

    // Without current_car the same type gives the real showroom, again with no opponent.
    const StepResult showroom = run({{"op", "race_start"}, {"type", "showroom"}});
    ASSERT_TRUE(showroom.ok) << showroom.message;
    EXPECT_EQ(storedRaceSetup(context)->kind, RaceKind::Showroom);
    EXPECT_TRUE(contains(showroom.message, " opponent -")) << showroom.message;

    // A time of the wrong type is not turned into a failed step; the JSON error reaches the
    // caller.
    EXPECT_THROW(run({{"op", "race_start"}, {"type", "test"}, {"time", "fast"}}), json::type_error);
}

// ---- race_drive ----------------------------------------------------------------

TEST_F(RaceOpsTest, RaceDriveRefusesWithoutARaceAndWithAnUnknownShowroomAction) {
    EXPECT_EQ(run({{"op", "race_drive"}}).message, "no running race (race_start first)");
    ASSERT_TRUE(run({{"op", "race_start"}}).ok);
    // The race itself still runs here. Without its stored set-up race_drive refuses all the same,
    // with the same message as for no race.
    context.state.erase(std::string(kRaceSetupState));
    EXPECT_EQ(run({{"op", "race_drive"}}).message, "no running race (race_start first)");
    ASSERT_TRUE(run({{"op", "race_start"}}).ok);
    EXPECT_EQ(run({{"op", "race_drive"}, {"showroom_action", "steerleft"}}).message, "unknown showroom_action");
    const std::int64_t before = framesDrawn;
    // Zero seconds give a budget of zero frames, so the step fails without drawing one.
    EXPECT_EQ(run({{"op", "race_drive"}, {"max_seconds", 0}}).message, "race still running after 0 frames");
    EXPECT_EQ(framesDrawn, before);
    // A shot path that climbs out is refused before anything is written.
    EXPECT_THROW(run({{"op", "race_drive"}, {"shot", {{"frame", 0}, {"path", "../x.png"}}}}), devtools::PathRefused);
    EXPECT_FALSE(fs::exists(out.path().parent_path() / "x.png"));
}

TEST_F(RaceOpsTest, RaceDriveStopsAtAnEtAndTheNextStepFinishesTheRaceAsTheGoldenRunDoes) {
    ASSERT_TRUE(run({{"op", "race_start"}, {"seed", 1}}).ok);
    // An elapsed time of 0.0 is reached when the lights turn green, so this stops the race at the
    // launch.
    const StepResult stop = run({{"op", "race_drive"}, {"stop_et", 0.0}});
    ASSERT_TRUE(stop.ok) << stop.message;
    EXPECT_TRUE(contains(stop.message, "stopped at ET 0.0")) << stop.message;
    ASSERT_NE(currentRaceMode(), nullptr);
    EXPECT_TRUE(currentRaceMode()->session->lights.green);
    // The skip edge is kept in the context between steps, so that the next race_drive continues
    // the press and release where this one stopped.
    ASSERT_EQ(context.state.count(std::string(kRaceEdgeState)), 1u);

    const StepResult later = run({{"op", "race_drive"}, {"stop_et", 2.0}});
    ASSERT_TRUE(later.ok) << later.message;
    // The race stops on a whole tick, so it can be up to 1/60 s off the requested time.
    EXPECT_NEAR(currentRaceMode()->session->elapsed(), 2.0, 1.0 / 60 + 1e-9);

    const StepResult end = run({{"op", "race_drive"},
                                {"golden", true},
                                {"expect_screen", 6},
                                {"shots", json::array({{{"over_frames", 30}, {"path", "shots/over.png"}}})}});
    ASSERT_TRUE(end.ok) << end.message;
    EXPECT_EQ(currentRaceMode(), nullptr);
    EXPECT_EQ(menus->currentId, 6);
    EXPECT_TRUE(contains(end.message, " ms/frame, state ")) << end.message;
    // The message gives the screen in hexadecimal, so screen 6 reads 0x06.
    EXPECT_TRUE(contains(end.message, ", screen 0x06; golden state ")) << end.message;
    EXPECT_TRUE(fs::is_regular_file(out / "shots" / "over.png"));
    EXPECT_EQ(context.lastWidth, kWidth);
    EXPECT_EQ(context.lastFrame.size(), std::size_t{kWidth} * kHeight * 4);

    // The expectations on the result, each with its suffix.
    const RaceResult result = lastRaceResult();
    ASSERT_TRUE(result.valid);
    const double et = result.playerEt;
    const std::int32_t state = static_cast<std::int32_t>(result.outcome);
    // The range of exactly [et, et] must pass, so both ends are included. The following rows break
    // one expectation at a time: a range starting 0.001 s too late, the next outcome number, and a
    // different screen.
    const struct {
        json extra;
        bool ok;
        std::string suffix;
    } cases[] = {
        {{{"expect_et", {et, et}}, {"expect_state", state}}, true, ""},
        {{{"expect_et", {et + 0.001, et + 1}}}, false, ", ET out of range"},
        {{{"expect_state", state + 1}}, false, fmt::format(", expected state {}", state + 1)},
        {{{"expect_screen", 7}}, false, ", wrong screen"},
    };
    for (const auto& c : cases) {
        // The same seed drives the same race again, which is why the time and state of the first
        // run serve as expectations here.
        ASSERT_TRUE(run({{"op", "race_start"}, {"seed", 1}}).ok);
        json step = {{"op", "race_drive"}};
        step.update(c.extra);
        const StepResult r = run(step);
        EXPECT_EQ(r.ok, c.ok) << r.message;
        EXPECT_TRUE(c.suffix.empty() || r.message.ends_with(c.suffix)) << r.message;
    }
    // A short range is the JSON library's error.
    ASSERT_TRUE(run({{"op", "race_start"}, {"seed", 1}}).ok);
    EXPECT_THROW(run({{"op", "race_drive"}, {"expect_et", {10.0}}}), json::out_of_range);
}

// Each kind of race driven as the career scenario drives one: started
// through the menus, three frames of its intro flight, a step up to 1.5 s
// after the green, three undriven frames, then the step to the end with the
// golden re-run, which must give the live result exactly. Tick by tick the
// re-run and the race mode's replay show the live race's state, and both end
// with the live race's times, top speed and outcome; the replay shows the
// speed without the tachometer's fifth-gear creep, so its top speed is the
// live run's without the creep's lift.
TEST_F(RaceOpsTest, TheGoldenRunAndTheReplayEqualTheLiveRaceOfEachKind) {
    const core::Vfs& vfs = test::raceWorld().vfs;
    // Sets the generator's state before the set-up is drawn, so the same number gives the same
    // race.
    const auto quick = [&](std::uint32_t seed) {
        career.rng().state = seed;
        return makeQuickRaceSetup(career, vfs);
    };
    const auto dragstrip = [&](std::int32_t stage) {
        career.eventStage = stage;
        return makeDragstripSetup(career, vfs, 1);
    };
    RaceSetup testRun;
    testRun.kind = RaceKind::TestTrack;
    testRun.location = 0;
    // The player's car is generated as an opponent for 14 s and then converted, since a test run
    // has no rival to take.
    testRun.player = raceCarFromOpponent(career.data(), game::makeOpponent(career, 14.0f));
    testRun.carStats = loadCarStats(vfs);
    RaceSetup street = makeStreetRaceSetup(career, vfs, 12, 1);
    // Reports the car as worn out from 15 s on the clock, which turns this race into a breakdown.
    street.wearCheck = [](double clock) { return clock >= 15.0; };
    const struct {
        const char* what;
        RaceSetup setup;
        json drive;
        RaceOutcome outcome;
    } cases[] = {
        {"quick race", quick(1), json::object(), RaceOutcome::Won},
        {"quick race, flight watched", quick(4), {{"watch_flyover", true}}, RaceOutcome::Won},
        {"test run", testRun, {{"policy", "timed"}}, RaceOutcome::Won},
        {"street race, breakdown", street, {{"shift_at", 75}}, RaceOutcome::Breakdown},
        {"qualifying", dragstrip(0), {{"shift_at", 75}}, RaceOutcome::Lost},
        {"stage race", dragstrip(1), {{"shift_at", 75}, {"nitro_at", 2.0}}, RaceOutcome::Lost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(startRaceOf(c.setup));
        for (int i = 0; i < 3; ++i) frame();
        json step = c.drive;
        step["op"] = "race_drive";
        step["stop_et"] = 1.5;
        ASSERT_TRUE(run(step).ok);
        for (int i = 0; i < 3; ++i) frame();

        // The re-run as the last step makes it.
        GoldenRun golden;
        // The inputs of the re-run are copied before the last step, because that step drives the
        // race to its end and frame() then releases it. The live recording is added afterwards,
        // when it is complete.
        golden.setup = *storedRaceSetup(context);
        golden.track = race->session->track;
        // The number of ticks recorded so far, which separates the part already run from the part
        // the last step will drive.
        golden.before = race->session->recording.size();
        golden.policy = parseDrivePolicy(step);
        // These fallbacks have to equal the ones race_drive uses itself; otherwise the re-run
        // would drive differently wherever a case leaves an argument out.
        golden.shiftAt = step.value("shift_at", 85.0);
        golden.nitroAt = step.value("nitro_at", 5.0);
        golden.watchFlyover = step.value("watch_flyover", false);
        // The edge, the last actions and the steering carry over from one frame to the next, so a
        // re-run that starts in mid-race needs their present values.
        golden.edge = *std::static_pointer_cast<bool>(context.state.at(std::string(kRaceEdgeState)));
        golden.lastActions = input.current;
        golden.steer = *race->steerState;
        // 90 s at 60 frames a second are 5400 frames.
        golden.budget = frameBudget(90.0, 60.0);
        // Without the stop the same step now runs to the end of the race, and a tolerance of 0
        // asks the golden run for exact agreement.
        step.erase("stop_et");
        step["golden"] = true;
        step["tolerance"] = 0.0;
        const StepResult end = run(step);
        ASSERT_TRUE(end.ok) << end.message;
        EXPECT_TRUE(contains(end.message, "; golden state ")) << end.message;
        EXPECT_TRUE(watched.oneTickAFrame);
        const RaceResult live = lastRaceResult();
        EXPECT_EQ(live.outcome, c.outcome);
        EXPECT_GT(live.topSpeedMph, 20.0);
        ASSERT_TRUE(watched.replayStart);
        golden.live = watched.replayStart->recording;
        const std::size_t ticks = golden.live.size();
        // One digest fewer than recorded ticks, because the frame of the last tick already shows
        // the replay.
        ASSERT_EQ(watched.live.size() + 1, ticks);

        std::vector<std::uint64_t> rerun;
        const auto rerunSession = rerunGolden(golden, [&](const RaceSession& s) { rerun.push_back(test::stateDigest(s)); });
        ASSERT_EQ(rerun.size(), ticks);
        // Drops the last tick, for which the live list has no counterpart. The -1 below means that
        // no tick differs.
        rerun.pop_back();
        EXPECT_EQ(test::firstDifferentTick(rerun, watched.live), -1);
        RaceSession& replay = *watched.replayStart;
        std::vector<std::uint64_t> replayed;
        // Allows one tick more than expected, so a replay that does not end in time fails the size
        // check instead of looping forever.
        while (!replay.finished && replayed.size() <= ticks) {
            // The input is empty because a replaying session takes its cars from the recording.
            replay.tick({}, kRaceStep);
            replayed.push_back(test::stateDigest(replay, false));
        }
        ASSERT_EQ(replayed.size(), ticks);  // ended by its own end timer in the live race's last tick
        replayed.pop_back();
        EXPECT_EQ(test::firstDifferentTick(replayed, watched.liveWithoutCreep), -1);
        for (const RaceResult& r : {rerunSession->result(), replay.result()}) {
            EXPECT_EQ(r.outcome, live.outcome);
            EXPECT_EQ(r.playerEt, live.playerEt);
            EXPECT_EQ(r.opponentEt, live.opponentEt);
        }
        // The re-run drives the race anew and so has the tachometer's creep in its top speed,
        // while the replay is compared with the value kept without it.
        EXPECT_EQ(rerunSession->topSpeedMph, live.topSpeedMph);
        EXPECT_EQ(replay.topSpeedMph, watched.topWithoutCreep);
    }
}

TEST_F(RaceOpsTest, ShotsAreTakenOnePerFrameInListOrder) {
    ASSERT_TRUE(run({{"op", "race_start"}, {"seed", 2}}).ok);
    // Two shots ask for frame 3, and with one shot a frame the second has to wait for the next.
    // The third names no frame and is taken at the stop time. {backend} becomes the context's
    // backend name, here "recording".
    const json shots = json::array({{{"frame", 3}, {"path", "a_{backend}.png"}},
                                    {{"frame", 3}, {"path", "b.png"}},
                                    {{"path", "et.png"}}});
    const StepResult r = run({{"op", "race_drive"}, {"shots", shots}, {"stop_et", 2.5}});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(fs::is_regular_file(out / "a_recording.png"));
    EXPECT_TRUE(fs::is_regular_file(out / "b.png"));
    EXPECT_TRUE(fs::is_regular_file(out / "et.png"));
    // The shot at the ET comes later; a file system whose times are coarser
    // than the frames (Windows') may give both the same time.
    EXPECT_LE(fs::last_write_time(out / "a_recording.png"), fs::last_write_time(out / "et.png"));
}

// The golden run of a street race re-runs a copy without the career's wear
// check; a network race is not re-run at all, so its link hears nothing.
TEST_F(RaceOpsTest, TheGoldenRunNeverWearsTheCareerCarNorTalksToAPeer) {
    ASSERT_TRUE(run({{"op", "race_start"}, {"seed", 3}}).ok);
    // Only the stored copy is changed; the running race stays the quick race it was started as.
    // Any call of the wear check would therefore have to come from the golden run, which works
    // from the stored set-up.
    RaceSetup street = *storedRaceSetup(context);
    street.kind = RaceKind::Street;
    // Shared, because the set-up and its callback are copied and the copies must all count in one
    // place.
    auto wearCalls = std::make_shared<int>(0);
    street.wearCheck = [wearCalls](double) {
        ++*wearCalls;
        return false;
    };
    storeRaceSetup(context, street);
    const StepResult golden = run({{"op", "race_drive"}, {"golden", true}});
    EXPECT_TRUE(golden.ok) << golden.message;
    EXPECT_TRUE(contains(golden.message, "; golden state ")) << golden.message;
    EXPECT_EQ(*wearCalls, 0);

    ASSERT_TRUE(run({{"op", "race_start"}, {"seed", 3}}).ok);
    RaceSetup network = *storedRaceSetup(context);
    auto link = std::make_shared<test::LinkDouble>();
    network.kind = RaceKind::Network;
    network.link = link;
    storeRaceSetup(context, network);
    // The live race is driven to its end as usual; asking for a golden run of a network race is
    // what makes the step fail.
    const StepResult refused = run({{"op", "race_drive"}, {"golden", true}});
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.message.ends_with("; golden: not available for a network race")) << refused.message;
    EXPECT_EQ(link->readySends, 0);
    EXPECT_EQ(link->timeSends, 0);
    EXPECT_EQ(link->updates, 0);
}

TEST_F(RaceOpsTest, AShowroomIsTurnedThenLeftWithEscape) {
    ASSERT_TRUE(run({{"op", "race_start"}, {"type", "showroom"}}).ok);
    const StepResult r = run({{"op", "race_drive"}, {"leave_frames", 20}, {"expect_screen", 18}});
    ASSERT_TRUE(r.ok) << r.message;
    // Twenty frames of turning and one more for leaving make 21. Screen 18 reads 0x12 in the
    // message.
    EXPECT_TRUE(contains(r.message, ", 21 frames, screen 0x12")) << r.message;
    EXPECT_EQ(currentRaceMode(), nullptr);
}

// ---- race_fps_sweep ---------------------------------------------------------------

TEST_F(RaceOpsTest, TheSweepReproducesTheReferenceAndPutsTheFrameTimeBack) {
    // An empty list of rates is not an error: there is nothing to compare, and the step succeeds.
    EXPECT_EQ(run({{"op", "race_fps_sweep"}, {"fps", json::array()}}).ok, true);
    // Set to something other than the race step, so the check at the end can tell that the sweep
    // leaves kRaceStep behind and not the 1/25 s it found.
    context.frameSeconds = 1.0 / 25;
    const StepResult r = run({{"op", "race_fps_sweep"}, {"fps", {60, 30}}});
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.message.starts_with("reference 60 fps: state ")) << r.message;
    EXPECT_TRUE(contains(r.message, "; 60 fps: state ")) << r.message;
    EXPECT_TRUE(contains(r.message, "; 30 fps: state ")) << r.message;
    // "DIFFERENT" would mark a rate whose result does not match the reference.
    EXPECT_FALSE(contains(r.message, "DIFFERENT")) << r.message;
    EXPECT_EQ(context.frameSeconds, kRaceStep);

    // A bad rate throws after the reference; the frame time is put back.
    context.frameSeconds = 1.0 / 25;
    EXPECT_THROW(run({{"op", "race_fps_sweep"}, {"fps", {"fast"}}, {"max_seconds", 60}}), json::type_error);
    EXPECT_EQ(context.frameSeconds, kRaceStep);
    // Without a career the sweep refuses before it draws a frame, with a message that differs from
    // race_start's.
    menus->career = nullptr;
    EXPECT_EQ(run({{"op", "race_fps_sweep"}}).message, "needs menus and input");
}

}  // namespace
}  // namespace tvx::race
