// The race mode on the sample game in memory, drawing through the recording
// renderer, with the engine and menu sounds over a mixer without a device and
// the input fed one scripted frame per race step: its fixed steps, the escape
// prompt, the result and the replay, the slow motion, the display rectangle
// and bars, the same result at every frame rate, and the magazine covers.

#include "race/race_mode.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "audio/mixer.h"
#include "audio/positional_audio.h"
#include "audio/sample_cache.h"
#include "audio/ui_sounds.h"
#include "core/image.h"
#include "game/career.h"
#include "game/career_calendar.h"
#include "input/input_system.h"
#include "log_capture.h"
#include "race/race_cover.h"
#include "race/race_hud.h"
#include "race/race_session.h"
#include "race/race_view.h"
#include "race_fixtures.h"
#include "race_world.h"
#include "recording_renderer.h"
#include "sample_catalogue.h"
#include "save/whole_file.h"
#include "small_disk.h"
#include "temp_dir.h"

namespace tvx::race {
namespace {

namespace fs = std::filesystem;
using input::Action;
using input::ActionFrame;

// Gives one input frame with each listed action at 1.0. The tests hand it to startPlayback to
// press Escape, Skip or SloMotion for a single race step.
ActionFrame framePressing(std::initializer_list<Action> actions) {
    ActionFrame frame;
    for (const Action a : actions) frame.value[input::actionIndex(a)] = 1.0f;
    return frame;
}

// Puts the fixed driver's decision into the form a player's input has, so that driveUntilOver
// drives through the input system instead of handing a CarInput to the session. Only throttle,
// brake and shift up are carried over; a driver that steered or fired nitro would lose those here.
ActionFrame frameFromInput(const CarInput& in) {
    ActionFrame frame;
    const auto set = [&](Action a, bool on) { frame.value[input::actionIndex(a)] = on ? 1.0f : 0.0f; };
    set(Action::Accelerate, in.throttle);
    set(Action::Brake, in.brake);
    set(Action::ShiftUp, in.shiftUp);
    return frame;
}

// A key press with just the type and scancode set, the rest zeroed. The prompt's O, N and Y go to
// handleEvent this way, while the Escape that opens it comes through the scripted actions.
SDL_Event keyDown(SDL_Scancode code) {
    SDL_Event event{};
    event.type = SDL_EVENT_KEY_DOWN;
    event.key.scancode = code;
    return event;
}

// Owns what a race mode borrows by pointer. A test's RaceMode is a local of the test body, so it
// is gone before the fixture and the services it points to are destroyed.
class RaceModeTest : public ::testing::Test {
protected:
    RaceModeTest() { sounds.load(audio); }
    // The last result is the process's; the next test finds it empty.
    ~RaceModeTest() override { lastRaceResult() = {}; }

    // Builds a fresh set on each call, so a test may null a service or add a career or a
    // recordTime without touching another race's. No sprite cache is given, and the race mode then
    // has to use its own.
    RaceServices services() {
        RaceServices s;
        // The sample world is reached as const while the services take a mutable pointer, hence
        // the cast.
        s.vfs = const_cast<core::Vfs*>(&test::raceWorld().vfs);
        s.renderer = &renderer;
        s.audio = &audio;
        s.uiSounds = &sounds;
        s.input = &input;
        s.savesDir = savesDir();
        return s;
    }
    // Creates the race at the fixture's current width and height, so a test that wants another
    // window sets those first. A failure is reported with its error text but still returns null,
    // which is why callers follow with ASSERT_TRUE(mode).
    std::unique_ptr<RaceMode> make(const RaceSetup& setup, const RaceServices& s) {
        std::string error;
        std::unique_ptr<RaceMode> mode = RaceMode::create(s, setup, width, height, error);
        EXPECT_TRUE(mode) << error;
        return mode;
    }
    std::unique_ptr<RaceMode> make(const RaceSetup& setup) { return make(setup, services()); }
    // Runs the race with the fixed driver, one scripted frame a step, until
    // it is decided; the frames it was given.
    std::vector<ActionFrame> driveUntilOver(RaceMode& mode) {
        // The driver looks at the session as the previous step left it, its answer becomes a
        // playback of one frame, and an update of exactly one race step uses it up. The frames
        // collected are therefore one per step, which lets the frame rate test play them again as
        // a script.
        std::vector<ActionFrame> frames;
        // Gives up after 3600 steps without failing, so callers check the outcome themselves.
        for (int i = 0; i < 60 * 60 && !mode.session->over; ++i) {
            frames.push_back(frameFromInput(test::fixedDriverInput(*mode.session)));
            input.startPlayback({frames.back()});
            mode.update(kRaceStep, width, height);
        }
        return frames;
    }
    // Steps with idle input until the race reports done or the steps run out.
    bool runToDone(RaceMode& mode, int maxSteps) {
        // An update that returns false means the race mode is finished. No playback is started
        // here, so frames left over from an earlier script would still be played first.
        for (int i = 0; i < maxSteps; ++i) {
            if (!mode.update(kRaceStep, width, height)) return true;
        }
        return false;
    }
    // Counts the logged events that match both the kind letter and the sound; each comparison adds
    // 1 or 0.
    int soundCount(char kind, audio::UiSound sound) const {
        int n = 0;
        for (const audio::UiSoundEvent& e : sounds.events) n += e.kind == kind && e.index == static_cast<int>(sound);
        return n;
    }

    test::RecordingRenderer renderer;
    // Stands before samples and audio because PositionalAudio is built from both. Members are
    // constructed in this order and destroyed in reverse, so the audio goes before what it was
    // built from.
    audio::Mixer mixer{22050};
    audio::SampleCache samples{test::raceWorld().vfs};
    audio::PositionalAudio audio{mixer, samples};
    audio::UiSounds sounds;
    input::InputSystem input{input::InputConfig{}, input::InputTuning{}};
    // Two folders down, so that a cover path that climbs out stays inside
    // the temporary folder.
    fs::path savesDir() const { return saves / "home" / "saves"; }
    test::TempDir saves;
    // Read by make and by the helpers that step the race. 800 by 600 is already four by three, so
    // the display fills the window unless a test changes these.
    std::int32_t width = 800, height = 600;
};

// A refused creation must give an error text and leave no current race behind, whether a service
// or the track is missing.
TEST_F(RaceModeTest, CreationNeedsItsServicesAndBecomesTheCurrentRace) {
    RaceServices bare = services();
    bare.input = nullptr;
    std::string error;
    EXPECT_FALSE(RaceMode::create(bare, test::stripRaceSetup(), 800, 600, error));
    EXPECT_EQ(error, "race needs game data, a renderer and input");
    EXPECT_EQ(currentRaceMode(), nullptr);

    RaceSetup missing = test::stripRaceSetup();
    missing.levelFile = "NO_SUCH_TRACK.LVL";
    EXPECT_FALSE(RaceMode::create(services(), missing, 800, 600, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(currentRaceMode(), nullptr);

    // An emptied stats table makes creation load the numbers from the game data; a first cell
    // other than zero shows that the table was filled.
    RaceSetup noStats = test::stripRaceSetup();
    noStats.carStats = {};
    // Taken before make, because creation itself draws frames.
    const std::size_t framesBefore = renderer.frames().size();
    std::unique_ptr<RaceMode> mode = make(noStats);
    ASSERT_TRUE(mode);
    EXPECT_EQ(currentRaceMode(), mode.get());
    EXPECT_NE(mode->session->setup.carStats.rows[0][0], 0.0f) << "read from cfg/carstats.ini";
    EXPECT_TRUE(mode->playerSound);
    EXPECT_FALSE(mode->opponentSound) << "only a network race hears the other car";
    // Loading drew the loading screen at 10, 75, 90 and 100 % as frames of
    // their own, with its own sprite cache (none was given).
    EXPECT_EQ(renderer.frames().size() - framesBefore, 4u);
    mode.reset();
    EXPECT_EQ(currentRaceMode(), nullptr);
}

// Checks the fixed-step accumulator: the frame time is capped, whole steps are run from it, and
// what is left stays for the next frame and sets the drawing alpha.
TEST_F(RaceModeTest, ALongFrameRunsSixStepsAndKeepsTheRemainder) {
    std::unique_ptr<RaceMode> mode = make(test::stripRaceSetup());
    ASSERT_TRUE(mode);
    EXPECT_TRUE(mode->update(1.0, width, height));
    EXPECT_EQ(mode->stepCount, 6u) << "a frame counts at most 0.1 s";
    EXPECT_GE(mode->stepRemainder, 0.0);
    EXPECT_LT(mode->stepRemainder, kRaceStep);
    const double kept = mode->stepRemainder;
    EXPECT_TRUE(mode->update(kRaceStep / 2, width, height));
    // The expected count follows the remainder that was really kept. Six steps use up about the
    // whole 0.1 s, so with a remainder near 0 another half step is not enough and the count stays
    // at 6. The 1e-9 allows for rounding in the sum.
    EXPECT_EQ(mode->stepCount, kept + kRaceStep / 2 >= kRaceStep - 1e-9 ? 7u : 6u);
    // The alpha is the remainder as a fraction of a step, so half a step left over gives 0.5.
    EXPECT_NEAR(mode->lastAlpha, mode->stepRemainder / kRaceStep, 1e-12);
}

TEST_F(RaceModeTest, ThePromptPausesTheRaceButItStillRendersAndEscapeIsIgnoredInANetworkRace) {
    std::unique_ptr<RaceMode> mode = make(test::stripRaceSetup());
    ASSERT_TRUE(mode);
    input.startPlayback({framePressing({Action::Escape})});
    mode->update(kRaceStep, width, height);
    ASSERT_TRUE(mode->promptOpen);
    EXPECT_FALSE(mode->hud->elements[HudElement::Escape]->hidden);
    // Both baselines are taken with the prompt already open, so the step that opened it counts
    // neither as a tick nor as a frame below.
    const std::uint64_t ticks = mode->session->tickCount;
    const std::size_t frames = renderer.frames().size();
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(mode->update(kRaceStep, width, height));
    EXPECT_EQ(mode->session->tickCount, ticks) << "paused";
    EXPECT_EQ(renderer.frames().size(), frames + 10) << "but drawn";
    mode->handleEvent(keyDown(SDL_SCANCODE_O));
    EXPECT_TRUE(mode->optionsRequested);
    // N closes the prompt, and the next update must tick the session again.
    mode->handleEvent(keyDown(SDL_SCANCODE_N));
    EXPECT_FALSE(mode->promptOpen);
    mode->update(kRaceStep, width, height);
    EXPECT_GT(mode->session->tickCount, ticks);

    RaceSetup network = test::stripRaceSetup();
    network.kind = RaceKind::Network;
    auto link = std::make_shared<test::LinkDouble>();
    network.link = link;
    // Releases the first race before the second is made. Assignment alone would build the new one
    // while the old one still existed, and there is one current race pointer for both.
    mode.reset();
    mode = make(network);
    ASSERT_TRUE(mode);
    EXPECT_TRUE(mode->opponentSound) << "the remote car is heard";
    // The same press that opened the prompt above must do nothing here, since a network race
    // cannot be paused for one side.
    input.startPlayback({framePressing({Action::Escape})});
    mode->update(kRaceStep, width, height);
    EXPECT_FALSE(mode->promptOpen);
}

TEST_F(RaceModeTest, QuittingAStreetRaceRecordsALossWithoutAReplay) {
    // The last result is shared by the whole process, so it is emptied to make sure that what is
    // read below comes from this race.
    lastRaceResult() = {};
    RaceSetup street = test::stripRaceSetup();
    street.kind = RaceKind::Street;
    std::unique_ptr<RaceMode> mode = make(street);
    ASSERT_TRUE(mode);
    // This is a single long frame, so the cap of 0.1 s applies and the race moves on by six steps,
    // not thirty.
    mode->update(kRaceStep * 30, width, height);
    input.startPlayback({framePressing({Action::Escape})});
    mode->update(kRaceStep, width, height);
    ASSERT_TRUE(mode->promptOpen);
    // Y only asks for the quit; the following update is the one that returns false, without a
    // replay in between.
    mode->handleEvent(keyDown(SDL_SCANCODE_Y));
    EXPECT_TRUE(mode->quitRequested);
    EXPECT_FALSE(mode->session->replaying);
    EXPECT_FALSE(mode->update(kRaceStep, width, height)) << "done";
    const RaceResult& last = lastRaceResult();
    EXPECT_TRUE(last.valid);
    EXPECT_EQ(last.kind, RaceKind::Street);
    EXPECT_EQ(last.resultCode, static_cast<std::int32_t>(RaceOutcome::Lost));
    EXPECT_EQ(mode->nextScreen(), 5);
}

TEST_F(RaceModeTest, AWonRaceReplaysOnceAndSkipEndsTheReplay) {
    lastRaceResult() = {};
    RaceSetup setup = test::stripRaceSetup();
    // The opponent needs 20 s, slow enough for the fixed driver to win.
    setup.opponentEt = 20.0f;
    double recorded = 0;
    RaceServices s = services();
    // Holds the time if the race mode reports one. It staying 0 is how the test sees that the
    // callback was not used.
    s.recordTime = [&](double t) { recorded = t; };
    std::unique_ptr<RaceMode> mode = make(setup, s);
    ASSERT_TRUE(mode);
    driveUntilOver(*mode);
    ASSERT_EQ(mode->session->outcome, RaceOutcome::Won);
    // The replay does not start in the step that decides the race, so idle updates follow until it
    // does, at most 600 of them.
    for (int i = 0; i < 60 * 10 && !mode->session->replaying; ++i) mode->update(kRaceStep, width, height);
    ASSERT_TRUE(mode->session->replaying);
    EXPECT_TRUE(mode->resultRecorded);
    EXPECT_EQ(lastRaceResult().outcome, RaceOutcome::Won);
    EXPECT_EQ(recorded, 0) << "a quick race enters no best time";
    EXPECT_GE(soundCount('I', audio::UiSound::WinRace), 1);

    // An idle frame comes first so that Skip changes from released to pressed between two steps.
    input.startPlayback({ActionFrame{}, framePressing({Action::Skip})});
    mode->update(kRaceStep * 2, width, height);
    EXPECT_TRUE(runToDone(*mode, 60 * 10)) << "skip ends the replay, and no second one starts";
    EXPECT_EQ(mode->nextScreen(), 6);
}

TEST_F(RaceModeTest, SlowMotionPressedTwiceWithinFiveSecondsJumpsToItsFadeOut) {
    RaceSetup setup = test::stripRaceSetup();
    setup.opponentEt = 20.0f;
    std::unique_ptr<RaceMode> mode = make(setup);
    ASSERT_TRUE(mode);
    driveUntilOver(*mode);
    for (int i = 0; i < 60 * 10 && !mode->session->replaying; ++i) mode->update(kRaceStep, width, height);
    ASSERT_TRUE(mode->session->replaying);
    input.startPlayback({framePressing({Action::SloMotion})});
    mode->update(kRaceStep, width, height);
    // Still exactly 6.0 after the step that saw the press, so the countdown starts with the next
    // one.
    EXPECT_DOUBLE_EQ(mode->slowMotion, 6.0);
    EXPECT_EQ(soundCount('P', audio::UiSound::BulletTimeEnter), 1);
    // Above 5 s left the race already runs slower than the frames.
    const std::uint64_t steps = mode->stepCount;
    // Thirty frames of one race step each would normally give thirty steps; slow motion must give
    // fewer.
    for (int i = 0; i < 30; ++i) mode->update(kRaceStep, width, height);
    EXPECT_LT(mode->stepCount - steps, 30u);
    input.startPlayback({ActionFrame{}, framePressing({Action::SloMotion})});
    // The 30 frames before and at most 100 here come to about 2.2 s, too short for 6.0 to run down
    // to 1.0 by itself. An exit sound within this loop is therefore the second press at work, and
    // the loop stops on that step so that the value can be compared exactly.
    for (int i = 0; i < 100 && soundCount('P', audio::UiSound::BulletTimeExit) == 0; ++i) {
        mode->update(kRaceStep, width, height);
    }
    EXPECT_EQ(soundCount('P', audio::UiSound::BulletTimeExit), 1);
    EXPECT_DOUBLE_EQ(mode->slowMotion, 1.0) << "cut to its fade-out";
}

TEST_F(RaceModeTest, AWideWindowDrawsTheDisplayInTheCentredFourByThreeRectangleWithBars) {
    // In a window of 1280 by 720 the height decides: 720 * 4 / 3 = 960 wide, with (1280 - 960) / 2
    // = 160 left on each side. In 800 by 800 the width decides: 800 * 3 / 4 = 600 high, with 100
    // above and below.
    EXPECT_EQ(displayRect(1280, 720), (render::Rect{160, 0, 960, 720}));
    EXPECT_EQ(displayRect(800, 600), (render::Rect{0, 0, 800, 600}));
    EXPECT_EQ(displayRect(800, 800), (render::Rect{0, 100, 800, 600}));
    // A negative fade value means that no fade is running, and the bars are then clear.
    EXPECT_DOUBLE_EQ(barOpacity(-1), 0);
    EXPECT_DOUBLE_EQ(barOpacity(20), 1);
    EXPECT_DOUBLE_EQ(barOpacity(50), 1.0 / 3);
    EXPECT_DOUBLE_EQ(barOpacity(60), 0);

    // Set before make, which passes the window size to the race.
    width = 1280;
    height = 720;
    std::unique_ptr<RaceMode> mode = make(test::stripRaceSetup());
    ASSERT_TRUE(mode);
    mode->update(kRaceStep, width, height);
    const test::RecordingRenderer::Frame& frame = renderer.frames().back();
    ASSERT_GE(frame.viewports.size(), 2u);
    EXPECT_EQ(frame.viewports.front(), (render::Rect{0, 0, 1280, 720})) << "the view takes the whole window";
    EXPECT_NE(std::find(frame.viewports.begin(), frame.viewports.end(), render::Rect{160, 0, 960, 720}),
              frame.viewports.end())
        << "the display";
    ASSERT_GE(mode->hud->fadeValue, 0) << "the start's black fade runs";
    // The two bars are the only sprites recorded in this frame. The right one starts where the
    // display ends, at 160 + 960 = 1120.
    ASSERT_EQ(frame.sprites.size(), 2u);
    EXPECT_EQ(frame.sprites[0].x, 0);
    EXPECT_EQ(frame.sprites[0].w, 160);
    EXPECT_EQ(frame.sprites[1].x, 1120);
    EXPECT_EQ(frame.sprites[1].w, 160);
    EXPECT_EQ(frame.sprites[1].h, 720);
    // The bars darken along with the HUD's fade, so the expected alpha is worked out from the fade
    // value of this same frame.
    EXPECT_FLOAT_EQ(frame.sprites[0].tint.a, static_cast<float>(barOpacity(mode->hud->fadeValue)));
    EXPECT_EQ(frame.sprites[0].tint.r, 0);
}

// Records a script with one update per race step, then plays it at other frame rates. Because the
// race takes one scripted frame per step and not per drawn frame, the same script fits each rate.
TEST_F(RaceModeTest, TheSameInputGivesTheSameResultAtEveryFrameRate) {
    RaceSetup setup = test::stripRaceSetup();
    std::vector<ActionFrame> script;
    RaceResult reference;
    {
        std::unique_ptr<RaceMode> mode = make(setup);
        ASSERT_TRUE(mode);
        script = driveUntilOver(*mode);
        // The result is recorded some steps after the race is decided. Idle frames are added to
        // the script for that stretch, so that the later runs have input up to the same step.
        while (!mode->resultRecorded && !mode->done) {
            script.push_back(ActionFrame{});
            input.startPlayback({script.back()});
            mode->update(kRaceStep, width, height);
        }
        reference = mode->result;
    }
    ASSERT_NE(reference.resultCode, 0);
    // The fixed seed repeats the same frame times from run to run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> rate(400, 1500);
    // The 0 is a marker for random frame times, not a frame time itself.
    const std::vector<double> fixed = {1.0 / 30, 1.0 / 60, 1.0 / 144, 0};
    for (const double dt : fixed) {
        SCOPED_TRACE(dt == 0 ? std::string("random 400-1500 Hz") : std::to_string(1 / dt) + " Hz");
        input.startPlayback(script);
        std::unique_ptr<RaceMode> mode = make(setup);
        ASSERT_TRUE(mode);
        // Even at 1500 frames a second, 400000 frames are more than 260 s of racing, so the limit
        // ends a stuck race and not a slow one.
        for (int i = 0; i < 400000 && !mode->resultRecorded; ++i) {
            mode->update(dt == 0 ? 1.0 / rate(random) : dt, width, height);
        }
        ASSERT_TRUE(mode->resultRecorded);
        // Compares the bits of the doubles, which is stricter than ==: a result of -0.0 against
        // 0.0 would already fail.
        EXPECT_EQ(std::memcmp(&mode->result.playerEt, &reference.playerEt, sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&mode->result.opponentEt, &reference.opponentEt, sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&mode->result.topSpeedMph, &reference.topSpeedMph, sizeof(double)), 0);
        EXPECT_EQ(mode->result.resultCode, reference.resultCode);
        EXPECT_EQ(mode->result.outcome, reference.outcome);
    }
}

// ---- magazine covers ---------------------------------------------------------------

class CoverTest : public RaceModeTest {
protected:
    // Puts the career one win away from the end of a tour, the state in which a won race earns a
    // magazine cover.
    CoverTest() : career(test::sampleCatalogue(), rng) {
        career.newCareer("Ann");
        // The tour's week, the qualifying and two stages won: this is the final.
        career.state.hours = game::kTourWeek * game::kHoursPerWeek + game::kRaceDayHour;
        career.pendingKind = 7;
        career.eventStage = 3;
        // Entries 0 to 2 are the qualifying and the two stages; entry 3, the final, is still open
        // and agrees with eventStage.
        career.stageWon = {1, 1, 1, 0};
    }
    // The profile save is replaced by a counter that reports success, so a test can see how often
    // a cover led to a save without a file being written.
    RaceServices coverServices() {
        RaceServices s = services();
        s.career = &career;
        s.saveProfile = [this](std::string&) {
            ++saves_;
            return true;
        };
        return s;
    }
    // The folder is a fixed character array in the career. It is zeroed first, so a shorter name
    // leaves no tail of a longer one; at most 40 characters are copied and no terminator is added.
    void setCoversDir(const std::string& name) {
        career.state.coversDir.fill(0);
        std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 40), career.state.coversDir.begin());
    }
    // An opponent of 20 s lets the fixed driver win, and a wear check that answers false keeps the
    // car from breaking down.
    RaceSetup finalSetup() {
        RaceSetup setup = test::stripRaceSetup();
        setup.kind = RaceKind::EventStage;
        setup.opponentEt = 20.0f;
        setup.wearCheck = [](double) { return false; };
        return setup;
    }

    // Declared before career, which is constructed from it.
    game::CareerRng rng{1, 0};
    game::Career career;
    int saves_ = 0;
};

// The covers count is also the number in the next file's name: with 2 the file is COVER2.JPG and
// the count becomes 3. No folder is set here, so the one used comes from the career created for
// Ann.
TEST_F(CoverTest, AWonTourFinalWritesTheNextCoverWithoutTheDisplay) {
    career.state.covers = 2;
    std::unique_ptr<RaceMode> mode = make(finalSetup(), coverServices());
    ASSERT_TRUE(mode);
    driveUntilOver(*mode);
    ASSERT_EQ(mode->session->outcome, RaceOutcome::Won);
    EXPECT_TRUE(mode->coverEvaluated);
    // The capture waits for a short countdown after the win; twelve steps are enough for it to
    // reach 0.
    for (int i = 0; i < 12; ++i) mode->update(kRaceStep, width, height);
    EXPECT_EQ(mode->coverCountdown, 0);
    const fs::path file = savesDir() / "covers" / "ANN" / "COVER2.JPG";
    ASSERT_TRUE(fs::exists(file)) << file;
    std::string error;
    const std::optional<core::Image> cover = core::loadImageFile(file, error);
    ASSERT_TRUE(cover) << error;
    EXPECT_EQ(cover->width, 800);
    EXPECT_EQ(cover->height, 600);
    EXPECT_EQ(career.state.covers, 3);
    EXPECT_EQ(saves_, 1);
    // The frame before the capture carried no display and no bars.
    bool hudless = false;
    // A frame with the display has at least two viewports, the view's and the display's, so a
    // single one marks a frame drawn without it.
    for (const test::RecordingRenderer::Frame& f : renderer.frames()) hudless |= f.viewports.size() == 1;
    EXPECT_TRUE(hudless);
    // The career then records the final: the tour's magazine comes next.
    runToDone(*mode, 60 * 60);
    EXPECT_EQ(career.eventStage, 4);
    EXPECT_EQ(mode->nextScreen(), 30);
}

TEST_F(CoverTest, TheTenthCoverIsTheLastAndARefusedFolderWritesNothing) {
    struct Case {
        const char* folder;
        std::int32_t covers;
        const char* written;  // below the saves folder; null for none
        std::int32_t after;
        const char* logged;
    };
    // At 9 the file is COVER9, the log calls it cover 10, and the count reaches its limit; at 10
    // nothing is written and the count stays. For a refused folder the count still goes from 0 to
    // 1. A null logged text means that the log is not checked.
    const Case cases[] = {
        {"covers\\Ann", 9, "covers/Ann/COVER9.JPG", 10, "race: magazine cover 10 ->"},
        {"covers\\Ann", 10, nullptr, 10, nullptr},
        {"covers\\..\\..\\x", 0, nullptr, 1, "[error] race: cover: "},
        {"covers/../../x", 0, nullptr, 1, "[error] race: cover: "},
    };
    // Where the refused paths would end: from home/saves, covers and the first ".." cancel out,
    // the second ".." leads to home, and x lies below that. Backslashes and slashes must be
    // treated alike.
    const fs::path outside = saves / "home" / "x";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + std::string(" with ") + std::to_string(c.covers));
        setCoversDir(c.folder);
        career.state.covers = c.covers;
        std::unique_ptr<RaceMode> mode = make(finalSetup(), coverServices());
        ASSERT_TRUE(mode);
        mode->update(kRaceStep, width, height);
        // Started after creation and the first update, so that only the capture's own messages are
        // counted.
        test::LogCapture log;
        mode->captureCover();
        if (c.logged != nullptr) {
            EXPECT_EQ(log.count(c.logged), 1) << log.text();
        }
        EXPECT_EQ(career.state.covers, c.after);
        if (c.written != nullptr) {
            EXPECT_TRUE(fs::exists(savesDir() / c.written));
        }
        EXPECT_FALSE(fs::exists(outside));
        EXPECT_FALSE(fs::exists(saves / "x"));
    }
}

// A full disk: the cover and the profile save after it are logged with
// the file each could not write; the earlier cover and the profile stay as
// they were, and once there is room the next cover is written.
TEST_F(CoverTest, OnAFullDiskBothFailuresNameTheirFileAndTheNextCoverIsWritten) {
    // One MiB, small enough to fill quickly.
    test::SmallDisk disk(saves / "disk", 1 << 20);
    test::requireSmallDisk(disk);
    // A fatal failure or a skip inside a helper only returns from that helper, so the test has to
    // look for it and stop by itself.
    if (HasFatalFailure() || IsSkipped()) return;
    const fs::path profile = disk / "PlayerProfile00.cfg";
    const fs::path covers = disk / "covers" / "ANN";
    test::writeFile(profile, std::string("the saved career"));
    test::writeFile(covers / "COVER0.JPG", std::string("the first cover"));
    RaceServices s = coverServices();
    s.savesDir = disk.path();
    s.saveProfile = [&](std::string& error) {
        // The 600 bytes differ in length from the old profile text, so the file size at the end
        // tells which of the two is on the disk.
        return save::writeWholeFile(profile, std::vector<std::uint8_t>(600, 1), error);
    };
    career.state.covers = 1;
    std::unique_ptr<RaceMode> mode = make(finalSetup(), s);
    ASSERT_TRUE(mode);
    mode->update(kRaceStep, width, height);

    disk.fill();
    {
        test::LogCapture log;
        mode->captureCover();
        const std::string full = std::string(": ") + std::strerror(ENOSPC);
        // The failed write names a temporary file beside the target. Its changing part is masked,
        // and strerror supplies the platform's own wording for a full disk.
        EXPECT_EQ(log.countMasked("[error] race: cover: cannot write " + (covers / "COVER1.JPG").string() + ".*.tmp" +
                                  full),
                  1)
            << log.text();
        EXPECT_EQ(log.countMasked("[error] race: profile save after the cover failed: cannot write " +
                                  profile.string() + ".*.tmp" + full),
                  1)
            << log.text();
    }
    // Because the new contents go to a temporary file first, a failed write leaves the old file
    // whole; the temporary file must be gone as well.
    EXPECT_EQ(test::readFile(profile), "the saved career");
    EXPECT_EQ(test::readFile(covers / "COVER0.JPG"), "the first cover");
    EXPECT_FALSE(fs::exists(covers / "COVER1.JPG"));
    EXPECT_EQ(disk.temporaryFiles(), std::vector<std::string>{});

    disk.free();
    test::LogCapture log;
    mode->captureCover();
    EXPECT_EQ(log.count("[error]"), 0) << log.text();
    EXPECT_TRUE(fs::is_regular_file(covers / "COVER2.JPG")) << "the cover that was not written still counts";
    EXPECT_EQ(fs::file_size(profile), 600u);
}

TEST_F(CoverTest, TheTemplateIsLaidOverTheCentreOfTheFrame) {
    std::vector<std::uint8_t> frame(1280 * 720 * 4, 0);
    for (std::size_t y = 0; y < 720; ++y) {
        // Sets just the red byte of each four-byte pixel: 255 in the strips of 160 pixels at the
        // sides, 10 in the 960 between. Any 255 at an edge of the cover would mean the crop was
        // off.
        for (std::size_t x = 0; x < 1280; ++x) frame[(y * 1280 + x) * 4] = x < 160 || x >= 1120 ? 255 : 10;
    }
    core::Image cover = coverFromFrame(frame, 1280, 720);
    ASSERT_EQ(cover.width, 800);
    EXPECT_EQ(cover.pixels[0], 10) << "the side strips are cut off";
    EXPECT_EQ(cover.pixels[(599 * 800 + 799) * 4], 10);
    core::Image overlay;
    overlay.width = 2;
    overlay.height = 1;
    // Two template pixels of the same colour, the first opaque and the second fully clear.
    overlay.pixels = {200, 100, 0, 255, 200, 100, 0, 0};
    blendCoverTemplate(cover, overlay);
    EXPECT_EQ(cover.pixels[0], 200);
    EXPECT_EQ(cover.pixels[1], 100);
    // The second cover pixel meets the second template pixel, so the template is laid on pixel for
    // pixel and not stretched to the cover's size.
    EXPECT_EQ(cover.pixels[4], 10) << "a clear template pixel keeps the frame";
    // The frame was filled with alpha 0, so an alpha of 255 shows that the cover is made opaque.
    EXPECT_EQ(cover.pixels[7], 255);
}

}  // namespace
}  // namespace tvx::race
