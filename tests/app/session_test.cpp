/*
 * Runs Session against real SDL windows but with recorded back ends, so a test can choose which
 * starts fail and count what a settings change costs. CountingBackends gives the session a pair of
 * callbacks, one to prepare and one to start a back end, and every CountingRenderer they make
 * writes to one shared journal. The tests open a session, alter a copy of the settings, apply it
 * and compare counters, window ids, log lines and error texts. The callbacks and renderers point
 * back into the CountingBackends object, so it has to be declared before the session and outlive
 * it.
 */
#include "app/session.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include "core/log.h"
#include "platform/display.h"
#include "render/backend.h"
#include "recording_renderer.h"
#include "temp_dir.h"
#include "window_manager.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;
using render::Backend;
using test::Journal;
using test::RecordingRenderer;

// A recorded back end that also counts the calls the session makes on it.
class CountingRenderer : public RecordingRenderer {
public:
    // Keeps the window's id rather than its pointer, because the destructor asks about the window
    // at a time when it may already be destroyed, and a stale pointer could not be asked.
    CountingRenderer(const std::string& name, std::shared_ptr<Journal> journal, Backend backend, SDL_Window* window,
                     std::vector<bool>* windowAliveAtDeletion)
        : RecordingRenderer(name, std::move(journal), backend),
          window_(SDL_GetWindowID(window)),
          aliveAtDeletion_(windowAliveAtDeletion) {}
    // SDL returns null for the id of a destroyed window, so the entry is true when the renderer
    // goes before its window. The vector is not owned and must still exist here.
    ~CountingRenderer() override { aliveAtDeletion_->push_back(SDL_GetWindowFromID(window_) != nullptr); }
    // Counts the call and then forwards it, so the base class still records the new state that
    // tests read as `vsync`.
    void setVsync(bool on) override {
        ++vsyncCalls;
        RecordingRenderer::setVsync(on);
    }
    void resize(std::int32_t w, std::int32_t h) override {
        ++resizeCalls;
        RecordingRenderer::resize(w, h);
    }
    int vsyncCalls = 0;
    int resizeCalls = 0;

private:
    SDL_WindowID window_;
    std::vector<bool>* aliveAtDeletion_;
};

// Back ends for a session: counts every preparation and start, and refuses
// the back ends a test names.
struct CountingBackends {
    int prepared = 0;
    int created = 0;  // attempts, refused ones included
    // In call order, so one comparison shows both which back end was tried first and whether a
    // fallback followed.
    std::vector<Backend> preparedFor;
    std::set<Backend> refused;
    int refuseOpenGl = 0;  // refuse this many more OpenGL starts
    render::InitOptions lastInit;
    // Not owned: the session holds the renderer. A refused start leaves the pointer at the
    // previous back end, which may be deleted by then, so tests read it after a successful start.
    CountingRenderer* current = nullptr;  // the back end started last
    std::vector<bool> windowAliveAtDeletion;  // per deleted back end
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();

    // Both callbacks capture `this`, so the object must not be moved or destroyed while a session
    // holds them. The first just records; the second either refuses with an error text or returns
    // a new renderer.
    BackendStarter starter() {
        return {[this](Backend backend, const render::InitOptions&) {
                    ++prepared;
                    preparedFor.push_back(backend);
                },
                [this](Backend backend, SDL_Window* window, const render::InitOptions& init,
                       std::string& error) -> std::unique_ptr<render::IRenderer> {
                    ++created;
                    lastInit = init;
                    EXPECT_NE(window, nullptr);
                    const std::string name(render::backendName(backend));
                    // Two ways to refuse: `refused` lasts until the test changes it, while
                    // refuseOpenGl runs out. With refuseOpenGl at 1, the first OpenGL start fails
                    // and lowers it to 0, and the next one succeeds unless OpenGL is also in
                    // `refused`.
                    if (refused.count(backend) || (backend == Backend::OpenGL && refuseOpenGl > 0)) {
                        if (backend == Backend::OpenGL && refuseOpenGl > 0) --refuseOpenGl;
                        // The tests match this text inside longer messages, for instance "vulkan
                        // refused", so changing it means changing the expected errors and log
                        // lines too.
                        error = name + " refused";
                        return nullptr;
                    }
                    auto renderer = std::make_unique<CountingRenderer>(name, journal, backend, window,
                                                                       &windowAliveAtDeletion);
                    // The raw pointer is taken before ownership passes to the session with the
                    // return.
                    current = renderer.get();
                    return renderer;
                }};
    }

    // Matches a substring of each entry and adds the result as 0 or 1. The journal is shared, so
    // the total covers all back ends started so far; callers compare it with an earlier count.
    std::size_t journalCount(const std::string& call) const {
        std::size_t n = 0;
        for (const std::string& entry : *journal) n += entry.find(call) != std::string::npos;
        return n;
    }
};

class SessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(test::ensureWindowManager(error)) << error;
        ASSERT_TRUE(platform::init(error)) << error;
    }
    static void TearDownTestSuite() { platform::shutdown(); }

    // The fixed 640x480 size makes the 800x600 used by the tests a real change, and keeps it apart
    // from the 1024x768 of the revert.
    static core::Settings base(const std::string& backend = "auto") {
        core::Settings settings;
        settings.renderer.backend = backend;
        settings.display.width = 640;
        settings.display.height = 480;
        return settings;
    }

    // The log lines written while `body` runs.
    static std::string logOf(const std::function<void()>& body) {
        test::TempDir dir;
        core::openLogFile({core::LogLevel::Info, dir.path(), 1, false});
        body();
        // The path is asked for while the log is still open, and the file is read after closing
        // it, so the text is complete. It is returned by value because the folder's object ends
        // with this function.
        const fs::path file = core::logFilePath();
        core::closeLogFile();
        return test::readTextFile(file);
    }
};

// Zero is not a valid SDL window id, so it can stand for a session without a window.
std::uint32_t windowId(const Session& session) { return session.window() ? session.window()->id() : 0; }

// Needs an open session: the window pointer is used without a check.
SDL_WindowFlags windowFlags(const Session& session) { return SDL_GetWindowFlags(session.window()->handle()); }

// The text is compared exactly, case included: just "opengl" selects OpenGL, while "OpenGL", an
// empty text and the rest of the table lead to Vulkan.
TEST_F(SessionTest, TheBackendTextChoosesTheFirstBackEnd) {
    const std::vector<std::pair<std::string, Backend>> cases = {
        {"auto", Backend::Vulkan},   {"vulkan", Backend::Vulkan}, {"opengl", Backend::OpenGL},
        {"OpenGL", Backend::Vulkan}, {"Vulkan", Backend::Vulkan}, {"", Backend::Vulkan},
    };
    for (const auto& [text, backend] : cases) {
        SCOPED_TRACE("backend '" + text + "'");
        CountingBackends backends;
        Session session(backends.starter());
        EXPECT_EQ(session.renderer(), nullptr) << "a new session has no renderer";
        std::string error;
        ASSERT_TRUE(session.open(base(text), error)) << error;
        EXPECT_EQ(backends.preparedFor, std::vector<Backend>{backend}) << "no fallback was needed";
        EXPECT_EQ(session.renderer(), &session.swappable());
        EXPECT_EQ(session.swappable().backend(), backend);
        // The window has to carry the flag of the graphics API that will draw into it, so the flag
        // shows that the choice was made before the window was created.
        const SDL_WindowFlags needed = backend == Backend::Vulkan ? SDL_WINDOW_VULKAN : SDL_WINDOW_OPENGL;
        EXPECT_TRUE(windowFlags(session) & needed);
        // The applied settings keep the text as written, "auto" included, and not the back end it
        // led to.
        EXPECT_EQ(session.applied(), base(text));
    }
}

TEST_F(SessionTest, WindowAndStartOptionsComeFromTheSettings) {
    CountingBackends backends;
    Session session(backends.starter());
    // Both switches are fields of the session rather than settings, and open reads them, so they
    // are set first.
    session.hidden = true;
    session.noVsync = true;
    core::Settings settings = base("opengl");
    settings.display.mode = "Fullscreen";  // not a mode name: windowed
    settings.renderer.msaa = 4;
    settings.renderer.anisotropy = 8.0f;
    settings.renderer.validation = true;
    settings.renderer.uiFilter = "sharp";
    settings.input.confineMouse = true;
    std::string error;
    ASSERT_TRUE(session.open(settings, error)) << error;
    EXPECT_EQ(std::string(SDL_GetWindowTitle(session.window()->handle())), "Torvex: Velmorine");
    EXPECT_EQ(session.window()->mode(), platform::WindowMode::Windowed);
    EXPECT_TRUE(windowFlags(session) & SDL_WINDOW_HIDDEN);
    EXPECT_TRUE(windowFlags(session) & SDL_WINDOW_RESIZABLE);
    EXPECT_TRUE(platform::mouseGrabRequested(session.window()->handle()));
    EXPECT_FALSE(backends.lastInit.vsync) << "noVsync wins over the setting";
    EXPECT_TRUE(backends.lastInit.validation);
    EXPECT_EQ(backends.lastInit.msaa, 4);
    EXPECT_EQ(backends.lastInit.anisotropy, 8.0f);
    EXPECT_TRUE(backends.lastInit.sharpUi);

    // Sharp filtering needs the exact text "sharp"; a capital letter or an empty text gives the
    // other filter. makeSessionConfig is called directly, so no restart is needed to see it.
    for (const char* filter : {"linear", "Sharp", ""}) {
        settings.renderer.uiFilter = filter;
        EXPECT_FALSE(makeSessionConfig(session, settings).sharpUi) << filter;
    }
    session.noVsync = false;
    EXPECT_TRUE(makeSessionConfig(session, base()).vsync);
}

TEST_F(SessionTest, FallsBackToTheOtherBackEnd) {
    CountingBackends backends;
    backends.refused = {Backend::Vulkan};
    Session session(backends.starter());
    // Starts non-empty so that the check after opening proves the text was cleared and not merely
    // left alone.
    std::string error = "stale";
    bool opened = false;
    const std::string log = logOf([&] { opened = session.open(base("auto"), error); });
    ASSERT_TRUE(opened);
    EXPECT_EQ(error, "") << "a successful fallback clears the error";
    EXPECT_EQ(session.swappable().backend(), Backend::OpenGL);
    EXPECT_TRUE(windowFlags(session) & SDL_WINDOW_OPENGL) << "a window made for the fallback";
    // The line names the setting as written, "auto", then the reason from the starter, then the
    // back end tried next.
    EXPECT_NE(log.find("[warn] renderer auto: unavailable (vulkan refused), falling back to opengl\n"),
              std::string::npos)
        << log;
}

TEST_F(SessionTest, BothBackEndsFailingLeavesTheSessionClosed) {
    CountingBackends backends;
    backends.refused = {Backend::Vulkan, Backend::OpenGL};
    Session session(backends.starter());
    std::string error;
    EXPECT_FALSE(session.open(base("opengl"), error));
    // The requested back end's reason comes first without a prefix, and the fallback's reason
    // follows after its name.
    EXPECT_EQ(error, "opengl refused; vulkan: vulkan refused");
    EXPECT_EQ(session.window(), nullptr);
    EXPECT_EQ(session.renderer(), nullptr);
    // A failed open does not count its settings as applied; they stay at the defaults.
    EXPECT_EQ(session.applied(), core::Settings{});
}

TEST_F(SessionTest, AFailedDisplayChangeRevertsToOpenGlIn1024x768) {
    CountingBackends backends;
    Session session(backends.starter());
    core::Settings settings = base("vulkan");
    std::string error;
    ASSERT_TRUE(session.open(settings, error)) << error;

    backends.refused = {Backend::Vulkan};
    // Vulkan keeps failing, OpenGL fails once. The requested display therefore fails on both back
    // ends, which uses up the single OpenGL refusal, and the revert's own OpenGL start then
    // succeeds.
    backends.refuseOpenGl = 1;
    settings.display.mode = "borderless";
    settings.display.width = 800;
    settings.display.height = 600;
    settings.display.display = 0;
    std::string log;
    bool applied = false;
    log = logOf([&] { applied = session.applyDisplay(settings, error); });
    ASSERT_TRUE(applied);
    EXPECT_EQ(error, "vulkan refused; opengl: opengl refused") << "the first reason stays";
    EXPECT_NE(log.find("[error] display settings failed (vulkan refused; opengl: opengl refused); reverting to "
                       "OpenGL windowed 1024x768\n"),
              std::string::npos)
        << log;
    // applyDisplay writes the revert's values back through the reference it was given, so the
    // caller's settings describe the window that is really open.
    EXPECT_EQ(settings.renderer.backend, "opengl");
    EXPECT_EQ(settings.display.mode, "windowed");
    EXPECT_EQ(settings.display.width, 1024);
    EXPECT_EQ(settings.display.height, 768);
    EXPECT_EQ(session.applied(), settings);
    EXPECT_EQ(session.swappable().backend(), Backend::OpenGL);
    EXPECT_EQ(session.window()->mode(), platform::WindowMode::Windowed);
    std::int32_t w = 0, h = 0;
    EXPECT_TRUE(session.window()->sizeInPixels(w, h));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(1024, 768));

    // When the revert fails too, the settings still read the revert's values.
    backends.refused = {Backend::Vulkan, Backend::OpenGL};
    settings = base("auto");
    settings.display.display = 0;
    settings.display.mode = "fullscreen";
    error.clear();
    EXPECT_FALSE(session.applyDisplay(settings, error));
    // Four refusals in order: the requested "auto" tries Vulkan and then OpenGL, and the revert
    // tries OpenGL and then Vulkan. Each pair has the form of a failed open, and the two are
    // joined by a semicolon.
    EXPECT_EQ(error, "vulkan refused; opengl: opengl refused; opengl refused; vulkan: vulkan refused");
    EXPECT_EQ(settings.renderer.backend, "opengl");
    EXPECT_EQ(settings.display.mode, "windowed");
    EXPECT_EQ(std::make_pair(settings.display.width, settings.display.height), std::make_pair(1024, 768));
    EXPECT_EQ(session.window(), nullptr);
    EXPECT_EQ(session.renderer(), nullptr);
}

// What one change of the settings may cost.
struct Cost {
    // Judged by the window's id, so a window that is merely resized or changes mode does not count
    // as new.
    bool newWindow = false;
    // Start attempts, not successes, since it is compared with `created`.
    int newBackends = 0;
    // This and resizeCalls are read from the back end running after the change. A fresh renderer
    // starts at zero, so a row with a restart expects 0 here even if the old one was called.
    int vsyncCalls = 0;
    int resizeCalls = 0;
};

// One row: `apply` makes a single change to settings that are already open, `cost` is the exact
// price, and `check`, which may be null, looks at the effect. Fields left out of a cost are zero,
// so {} means free and {false, 0, 0, 1} means one resize.
struct CostCase {
    std::string change;
    std::function<void(core::Settings&)> apply;
    Cost cost;
    std::function<void(const Session&, const CountingBackends&)> check;
};

// Opens a new session for every row, so costs cannot carry over. Each change is applied twice:
// first to measure its price, then unchanged to show that a repeat is free, except for NaN.
TEST_F(SessionTest, EachChangeCostsOnlyWhatItsRowSays) {
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<CostCase> cases = {
        {"backend auto to vulkan while Vulkan runs", [](core::Settings& s) { s.renderer.backend = "vulkan"; }, {},
         nullptr},
        {"backend to opengl", [](core::Settings& s) { s.renderer.backend = "opengl"; }, {true, 1},
         [](const Session& s, const CountingBackends&) { EXPECT_EQ(s.swappable().backend(), Backend::OpenGL); }},
        {"display index", [](core::Settings& s) { s.display.display = 1; }, {true, 1}, nullptr},
        {"msaa", [](core::Settings& s) { s.renderer.msaa = 4; }, {false, 1},
         [](const Session& s, const CountingBackends& b) {
             EXPECT_EQ(b.lastInit.msaa, 4);
             EXPECT_EQ(s.swappable().backend(), Backend::Vulkan) << "the running back end is kept";
         }},
        {"anisotropy", [](core::Settings& s) { s.renderer.anisotropy = 16.0f; }, {false, 1}, nullptr},
        {"anisotropy NaN", [nan](core::Settings& s) { s.renderer.anisotropy = nan; }, {false, 1}, nullptr},
        {"menu filter", [](core::Settings& s) { s.renderer.uiFilter = "sharp"; }, {false, 1},
         [](const Session&, const CountingBackends& b) { EXPECT_TRUE(b.lastInit.sharpUi); }},
        {"validation", [](core::Settings& s) { s.renderer.validation = true; }, {false, 1}, nullptr},
        {"window size", [](core::Settings& s) { s.display.width = 800, s.display.height = 600; },
         {false, 0, 0, 1},
         [](const Session&, const CountingBackends& b) {
             // The size reached the back end itself, not just the window.
             EXPECT_EQ(std::make_pair(b.current->width, b.current->height), std::make_pair(800, 600));
         }},
        {"window mode", [](core::Settings& s) { s.display.mode = "borderless"; }, {false, 0, 0, 1},
         [](const Session& s, const CountingBackends&) {
             EXPECT_EQ(s.window()->mode(), platform::WindowMode::Borderless);
         }},
        {"vsync", [](core::Settings& s) { s.renderer.vsync = false; }, {false, 0, 1},
         [](const Session&, const CountingBackends& b) { EXPECT_FALSE(b.current->vsync); }},
        {"confine mouse", [](core::Settings& s) { s.input.confineMouse = true; }, {},
         [](const Session& s, const CountingBackends&) {
             EXPECT_TRUE(platform::mouseGrabRequested(s.window()->handle()));
         }},
        {"everything the session does not act on",
         [](core::Settings& s) {
             // Every field here differs from its default or is expected to be ignored; the row
             // guards against a restart caused by comparing the settings as a whole.
             s.renderer.fogDistance = 2.0f;
             s.renderer.shadows = "sun";
             s.renderer.timeOfDay = "night";
             s.display.fpsLimit = 30;
             s.display.simHz = 120;
             s.display.hudLayout = "wide";
             s.display.pauseOnFocusLoss = true;
             s.audio.master = 0.5f;
             s.gameDir = "/elsewhere";
         },
         {}, nullptr},
    };
    for (const CostCase& c : cases) {
        SCOPED_TRACE(c.change);
        CountingBackends backends;
        Session session(backends.starter());
        core::Settings settings = base("auto");
        std::string error;
        ASSERT_TRUE(session.open(settings, error)) << error;
        // Resources the game holds through the session's renderer.
        const std::vector<std::uint8_t> pixels(4 * 4 * 4, 200);
        render::TextureDesc texture;
        // A 4 by 4 image at four bytes a pixel, hence the 64 bytes of pixel data.
        texture.width = texture.height = 4;
        texture.pixels = pixels;
        const std::uint32_t first = session.swappable().createTexture(texture);
        const std::uint32_t second = session.swappable().createTexture(texture);
        const std::vector<render::Vertex> vertices(3);
        render::MeshDesc mesh;
        mesh.vertices = vertices;
        ASSERT_NE(session.swappable().createMesh(mesh), 0u);
        ASSERT_TRUE(first && second);

        // The baselines are taken after the uploads above, so the later differences contain just
        // what the change caused.
        const std::uint32_t window = windowId(session);
        const int createdBefore = backends.created;
        const std::size_t texturesBefore = backends.journalCount("createTexture");
        const std::size_t meshesBefore = backends.journalCount("createMesh");
        // For comparing addresses only. After a restart this renderer may be gone, so the pointer
        // is never followed and is compared just in rows that expect no new back end.
        CountingRenderer* running = backends.current;

        c.apply(settings);
        ASSERT_TRUE(session.applySettings(settings, error)) << error;
        EXPECT_EQ(windowId(session) != window, c.cost.newWindow);
        EXPECT_EQ(backends.created - createdBefore, c.cost.newBackends);
        EXPECT_EQ(backends.current->vsyncCalls, c.cost.vsyncCalls);
        EXPECT_EQ(backends.current->resizeCalls, c.cost.resizeCalls);
        if (c.cost.newBackends == 0) {
            EXPECT_EQ(backends.current, running);
        }
        // Nothing is reloaded: a new back end receives the session's copies
        // once, and the handles stay as they were.
        const std::size_t copies = static_cast<std::size_t>(c.cost.newBackends);
        // Two textures and one mesh are held, so the "msaa" row with its one new back end expects
        // 2 more createTexture entries and 1 more createMesh, and the "vsync" row expects none.
        EXPECT_EQ(backends.journalCount("createTexture") - texturesBefore, 2 * copies);
        EXPECT_EQ(backends.journalCount("createMesh") - meshesBefore, copies);
        EXPECT_EQ(session.swappable().textureCount(), 2u);
        EXPECT_EQ(session.swappable().meshCount(), 1u);
        // The session's own count and the running back end's live count must agree; a difference
        // would mean handles without a resource behind them, or leftovers.
        EXPECT_EQ(backends.current->liveTextures(), 2u);
        EXPECT_EQ(backends.current->liveMeshes(), 1u);
        EXPECT_EQ(session.renderer(), &session.swappable());
        if (c.check) c.check(session, backends);
        // Settings holding a NaN do not compare equal even to their own copy, so the comparison
        // with the applied settings is left out for that row.
        const bool nanChange = std::isnan(settings.renderer.anisotropy);
        if (!nanChange) {
            EXPECT_EQ(session.applied(), settings) << "the settings now count as applied";
        }

        if (nanChange) {
            // NaN never equals itself, so applying the same settings again
            // restarts once more.
            ASSERT_TRUE(session.applySettings(settings, error)) << error;
            // Counted from before the first change: one restart for each of the two applications.
            EXPECT_EQ(backends.created - createdBefore, 2);
        } else {
            // The same settings again cost nothing.
            const int created = backends.created;
            ASSERT_TRUE(session.applySettings(settings, error)) << error;
            EXPECT_EQ(backends.created, created);
        }
    }
}

TEST_F(SessionTest, VsyncFollowsTheSettingUnlessItIsHeldOff) {
    CountingBackends backends;
    Session session(backends.starter());
    session.noVsync = true;
    core::Settings settings = base();
    settings.renderer.vsync = false;
    std::string error;
    ASSERT_TRUE(session.open(settings, error)) << error;
    // The setting goes from off to on, which is a change and so reaches the back end as one
    // setVsync call; noVsync turns the value passed into false.
    settings.renderer.vsync = true;
    ASSERT_TRUE(session.applySettings(settings, error)) << error;
    EXPECT_EQ(backends.current->vsyncCalls, 1);
    EXPECT_FALSE(backends.current->vsync) << "held off by noVsync";
}

TEST_F(SessionTest, AFailedRestartReopensWithTheFallback) {
    CountingBackends backends;
    Session session(backends.starter());
    core::Settings settings = base("auto");
    std::string error;
    ASSERT_TRUE(session.open(settings, error)) << error;
    const std::uint32_t window = windowId(session);
    // Vulkan ran at the opening and fails from here on, so the msaa change cannot restart it in
    // the existing window. The session then opens afresh and falls back to OpenGL, which is why
    // the window id changes.
    backends.refused = {Backend::Vulkan};
    settings.renderer.msaa = 8;
    bool applied = false;
    const std::string log = logOf([&] { applied = session.applySettings(settings, error); });
    EXPECT_TRUE(applied) << error;
    EXPECT_NE(log.find("[error] renderer vulkan: vulkan refused; reopening\n"), std::string::npos) << log;
    EXPECT_NE(windowId(session), window);
    EXPECT_EQ(session.swappable().backend(), Backend::OpenGL);
    // The back end changed but the call succeeded, so the new settings count as applied, with the
    // backend text still "auto".
    EXPECT_EQ(session.applied(), settings);
}

TEST_F(SessionTest, AFailedModeSwitchKeepsTheOldSettingsApplied) {
    CountingBackends backends;
    Session session(backends.starter());
    core::Settings settings = base();
    std::string error;
    ASSERT_TRUE(session.open(settings, error)) << error;
    // A copy taken before the attempt, to show that a failed call leaves the applied settings
    // untouched, so the same change is still seen as new next time.
    const core::Settings before = session.applied();
    settings.display.mode = "fullscreen";
    settings.display.width = 20000;  // larger than every mode of the display
    settings.display.height = 20000;
    EXPECT_FALSE(session.applySettings(settings, error));
    // A prefix test: what follows the requested size in the message is left open.
    EXPECT_EQ(error.rfind("no fullscreen mode close to 20000x20000", 0), 0u) << error;
    EXPECT_EQ(session.window()->mode(), platform::WindowMode::Windowed);
    EXPECT_EQ(session.applied(), before);
    // The failed switch stops before the renderer is told of a new size.
    EXPECT_EQ(backends.current->resizeCalls, 0);
}

TEST_F(SessionTest, DestroyingThroughTheBaseReleasesRendererThenWindow) {
    CountingBackends backends;
    auto session = std::make_unique<Session>(backends.starter());
    std::string error;
    ASSERT_TRUE(session->open(base(), error)) << error;
    const std::uint32_t window = windowId(*session);
    // Shows the window can be found by its id now, so that the null result at the end means it was
    // destroyed.
    ASSERT_NE(SDL_GetWindowFromID(window), nullptr);
    // From here on `base` names this pointer and hides the fixture's function. Deleting a Session
    // through it relies on the base class having a virtual destructor.
    std::unique_ptr<devtools::BackendSession> base = std::move(session);
    ASSERT_NE(base->renderer(), nullptr);
    base.reset();
    ASSERT_FALSE(backends.journal->empty());
    EXPECT_EQ(backends.journal->back(), "vulkan: deleted");
    // One entry means one back end was deleted, and true means its window still existed then. The
    // reverse order would leave the renderer releasing resources for a window already gone.
    EXPECT_EQ(backends.windowAliveAtDeletion, std::vector<bool>{true}) << "the back end goes first";
    EXPECT_EQ(SDL_GetWindowFromID(window), nullptr);
}

}  // namespace
}  // namespace tvx::app
