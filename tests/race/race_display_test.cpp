// A quick race on the sample drag strip drawn by both back ends through the
// application's session: the race view and the head-up display driven by a
// race session with a fixed driver (the player's nitrous fired after the
// launch). Four pictures, written as "race-<shot>-{backend}.png" into the
// working folder: the start line with both cars under the countdown, the
// run with tyre smoke, the finish with both times and the banner, and the
// run at night. Each is checked at a few places and compared across the
// back ends. And the replay of a race whose intro flight was skipped: drawn
// by a view and a display of their own, its pictures at the live run's ticks
// are the live run's pictures.

#include <gtest/gtest.h>

#include <array>
#include <iostream>

#include "devtools/frame_capture.h"
#include "display_fixtures.h"
#include "platform/display.h"
#include "race/race_hud.h"
#include "race/race_view.h"
#include "race_fixtures.h"
#include "race_world.h"
#include "render/backend.h"
#include "scene/asset_cache.h"

namespace tvx::race {
namespace {

using render::Backend;

constexpr std::int32_t kWidth = 800, kHeight = 600;
constexpr double kTick = 1.0 / 60;
// The back ends rasterise, filter and blend a little apart (edges, mip
// levels, shadow-map taps, the HUD's glyph edges); on these pictures they
// stay within this root-mean-square difference of the colour values.
constexpr double kBackendRmse = 3.0;

enum Shot { kStart, kSmoke, kFinish, kNight, kShots };
constexpr const char* kShotNames[kShots] = {"race-start", "race-smoke", "race-finish", "race-night"};

using Rgb = std::array<int, 3>;
std::string show(const Rgb& c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}
int brightness(const Rgb& c) { return c[0] + c[1] + c[2]; }

struct Picture {
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0, height = 0;
    scene::Camera camera;
    // Where things were when it was drawn.
    Float3 rearTyreA{}, brakeLightA{};
    double playerEt = 0, opponentEt = 0;
    bool banner = false;

    Rgb pixel(std::int32_t x, std::int32_t y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    // Where a point of the world is in the window.
    std::array<std::int32_t, 2> project(const Float3& world) const {
        const Mat4 clip = scene::mat4Multiply(camera.projection(static_cast<float>(width) / static_cast<float>(height)),
                                              camera.view());
        const Float3 p = scene::transformPoint(clip, world);
        const float w = clip[3] * world[0] + clip[7] * world[1] + clip[11] * world[2] + clip[15];
        return {static_cast<std::int32_t>((p[0] / w * 0.5f + 0.5f) * static_cast<float>(width)),
                static_cast<std::int32_t>((0.5f - p[1] / w * 0.5f) * static_cast<float>(height))};
    }
    Rgb at(const Float3& world) const {
        const auto [x, y] = project(world);
        return pixel(x, y);
    }
    // How many pixels of a window rectangle pass a test.
    template <typename Test>
    int count(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Test test) const {
        int n = 0;
        for (std::int32_t y = y0; y < y1; ++y) {
            for (std::int32_t x = x0; x < x1; ++x) n += test(pixel(x, y)) ? 1 : 0;
        }
        return n;
    }
};

// Runs the race and draws the four shots.
bool drawRace(render::IRenderer& renderer, std::array<Picture, kShots>& out, std::string& error) {
    scene::AssetCache cache(&renderer, &test::raceWorld().vfs);
    const RaceSetup setup = test::stripRaceSetup();
    auto view = RaceView::load(cache, setup, error);
    if (!view) return false;
    auto hud = RaceHud::load(cache, error);
    if (!hud) return false;
    view->applyLighting(true, "day");
    // Made ready as the race's loading screen does.
    view->prepareDraws(renderer);
    hud->prepareDraws(renderer);
    RaceSession session;
    session.start(setup, view->trackInfo());
    std::uint64_t greenTick = 0;
    const auto tick = [&] {
        CarInput in = test::fixedDriverInput(session);
        if (session.lights.green && greenTick == 0) greenTick = session.tickCount;
        in.boost = greenTick != 0 && session.tickCount == greenTick + 90;
        session.tick(in, kTick);
        hud->update(session, kTick);
        view->update(session, kTick, 0);
    };
    const auto shoot = [&](Shot shot) {
        Picture& p = out[static_cast<std::size_t>(shot)];
        p.camera = view->camera(session, 1.0);
        if (!renderer.beginFrame(view->level().clearColor())) return false;
        view->draw(renderer, {0, 0, kWidth, kHeight}, session, 1.0);
        hud->draw(renderer, {0, 0, kWidth, kHeight}, session, 1.0, 0);
        renderer.endFrame();
        scene::ModelInstance& body = *view->cars[0].car->body;
        const auto place = [](const Mat4& m) { return Float3{m[12], m[13], m[14]}; };
        p.rearTyreA = place(body.nodeWorldMatrix(body.findNode("TIRE_BACK_RIGHT")));
        p.brakeLightA = place(body.nodeWorldMatrix(body.findNode("BRAKELIGHT_02")));
        p.playerEt = session.playerEt;
        p.opponentEt = session.opponentEt;
        p.banner = hud->bannerShown(0) || hud->bannerShown(1);
        if (!renderer.readback(p.pixels, p.width, p.height)) {
            error = "no frame to read back";
            return false;
        }
        return true;
    };
    // The start: the fly-over done, the hand-off to the chase camera over,
    // two countdown lights lit.
    while (hud->lightsShown < 2) tick();
    for (int i = 0; i < 50; ++i) tick();
    if (!shoot(kStart)) return false;
    // The run: the nitrous burns and the rear tyres smoke.
    while (!session.playerCar.nitroActive) tick();
    for (int i = 0; i < 30; ++i) tick();
    if (!shoot(kSmoke)) return false;
    // Half a second later at night: headlights, tail glows, lamps.
    for (int i = 0; i < 30; ++i) tick();
    view->applyLighting(false, "night");
    if (!shoot(kNight)) return false;
    view->applyLighting(true, "day");
    // The finish: both times and the banner.
    while (!session.over) tick();
    while (!hud->bannerShown(0) && !hud->bannerShown(1) && !session.finished) tick();
    for (int i = 0; i < 20; ++i) tick();
    return shoot(kFinish);
}

// The live race, its intro flight skipped in the second tick, and its
// replay, each drawn by a view and a display of its own at these ticks: the
// countdown, just after the launch, and the run.
constexpr std::array<std::uint64_t, 3> kReplayTicks{200, 480, 700};

struct Drawn {
    std::unique_ptr<RaceView> view;
    std::unique_ptr<RaceHud> hud;
};

bool drawLiveAndReplay(render::IRenderer& renderer, std::array<Picture, 3>& live, std::array<Picture, 3>& replay,
                       std::string& error) {
    scene::AssetCache cache(&renderer, &test::raceWorld().vfs);
    const RaceSetup setup = test::stripRaceSetup();
    std::array<Drawn, 2> drawn;
    for (Drawn& d : drawn) {
        d.view = RaceView::load(cache, setup, error);
        if (!d.view) return false;
        d.hud = RaceHud::load(cache, error);
        if (!d.hud) return false;
        d.view->applyLighting(true, "day");
        d.view->prepareDraws(renderer);
        d.hud->prepareDraws(renderer);
    }
    RaceSession session;
    session.start(setup, drawn[0].view->trackInfo());
    if (!(session.track.introLength > 0)) {
        error = "the strip has no intro flight";
        return false;
    }
    // A replay that ends early leaves its later pictures empty.
    const auto run = [&](Drawn& d, std::array<Picture, 3>& out, const auto& input) {
        std::size_t next = 0;
        while (!session.finished && next < kReplayTicks.size()) {
            session.tick(input(), kTick);
            d.hud->update(session, kTick);
            d.view->update(session, kTick, 0);
            if (session.tickCount != kReplayTicks[next]) continue;
            Picture& p = out[next++];
            if (!renderer.beginFrame(d.view->level().clearColor())) continue;
            d.view->draw(renderer, {0, 0, kWidth, kHeight}, session, 1.0);
            d.hud->draw(renderer, {0, 0, kWidth, kHeight}, session, 1.0, 0);
            renderer.endFrame();
            if (!renderer.readback(p.pixels, p.width, p.height)) {
                error = "no frame to read back";
                return false;
            }
        }
        return true;
    };
    const bool drove = run(drawn[0], live, [&] {
        CarInput in = test::fixedDriverInput(session);
        in.skip = session.tickCount == 1;
        return in;
    });
    if (!drove) return false;
    if (live.back().pixels.empty()) {
        error = "the live race ended before its last picture";
        return false;
    }
    while (!session.finished) session.tick(test::fixedDriverInput(session), kTick);
    session.startReplay();
    return run(drawn[1], replay, [] { return CarInput{}; });
}

class RacePictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(platform::init(error)) << error;
    }
    static void TearDownTestSuite() { platform::shutdown(); }

    void capture(Backend backend, std::array<Picture, kShots>& pictures) {
        scene::test::drawWithBackend(backend, kWidth, kHeight, [&](render::IRenderer& renderer, std::string& error) {
            return drawRace(renderer, pictures, error);
        });
        if (HasFatalFailure()) return;
        for (int shot = 0; shot < kShots; ++shot) {
            const Picture& p = pictures[static_cast<std::size_t>(shot)];
            ASSERT_EQ(p.width, kWidth);
            ASSERT_EQ(p.height, kHeight);
            scene::test::writePicture(kShotNames[shot], backend, p.pixels, p.width, p.height);
        }
    }
};

bool reddish(const Rgb& c) { return c[0] > 90 && c[0] > 2 * c[1]; }
bool bluish(const Rgb& c) { return c[2] > 70 && c[2] > 2 * c[0]; }
bool greyish(const Rgb& c) { return std::abs(c[0] - c[1]) < 14 && std::abs(c[1] - c[2]) < 14; }
bool orange(const Rgb& c) { return c[0] > 200 && c[1] > 120 && c[1] < 230 && c[2] < 110; }

void expectRaceLooksRight(const std::array<Picture, kShots>& p, const char* backend) {
    SCOPED_TRACE(backend);
    // The start: both cars in their paint, two amber lights on the board at
    // the top of the screen, the HUD's dial at the bottom right.
    const Picture& start = p[kStart];
    EXPECT_GT(start.count(0, 0, kWidth, kHeight, reddish), 400);
    EXPECT_GT(start.count(0, 0, kWidth, kHeight, bluish), 400);
    EXPECT_GT(start.count(300, 60, 500, 140, orange), 30) << "countdown lights";
    const Rgb dial = start.pixel(712, 472);  // the dial's dark face above its centre
    EXPECT_LT(brightness(dial), 3 * 60) << show(dial);
    // The run: pale smoke round car A's rear tyre (the asphalt is darker,
    // the car red).
    const Picture& smoke = p[kSmoke];
    const auto [tx, ty] = smoke.project(smoke.rearTyreA);
    const auto pale = [](const Rgb& c) { return greyish(c) && brightness(c) > 3 * 120; };
    EXPECT_GT(smoke.count(tx - 50, ty - 50, tx + 50, ty + 30, pale), 150) << "smoke at (" << tx << ", " << ty << ")";
    // Night: car A's brake light glows red, the sky is dark.
    const Picture& night = p[kNight];
    const Rgb tail = night.at(night.brakeLightA);
    EXPECT_GT(tail[0], 200) << show(tail);
    EXPECT_GT(tail[0], 2 * tail[1]) << show(tail);
    EXPECT_LT(brightness(night.pixel(400, 5)), 3 * 70) << show(night.pixel(400, 5));
    // The finish: both times set, the banner in the middle of the screen.
    const Picture& finish = p[kFinish];
    EXPECT_GT(finish.playerEt, 9);
    EXPECT_GT(finish.opponentEt, 9);
    EXPECT_TRUE(finish.banner);
    const auto bannerInk = [](const Rgb& c) { return (c[0] > 200 && c[1] > 160 && c[2] < 90) || (c[0] > 200 && c[1] < 110 && c[2] < 90); };
    EXPECT_GT(finish.count(250, 190, 550, 300, bannerInk), 500) << "the banner's letters";
}

TEST_F(RacePictures, BothBackEndsDrawTheRaceAlike) {
    std::array<Picture, kShots> openGl, vulkan;
    capture(Backend::OpenGL, openGl);
    if (HasFatalFailure()) return;
    capture(Backend::Vulkan, vulkan);
    if (HasFatalFailure()) return;
    expectRaceLooksRight(openGl, "opengl");
    expectRaceLooksRight(vulkan, "vulkan");
    for (int shot = 0; shot < kShots; ++shot) {
        const Picture& a = openGl[static_cast<std::size_t>(shot)];
        const Picture& b = vulkan[static_cast<std::size_t>(shot)];
        const devtools::ImageDiff diff = devtools::compareImages(a.pixels, a.width, a.height, b.pixels, b.width, b.height);
        ASSERT_TRUE(diff.sameSize);
        EXPECT_LT(diff.rmse, kBackendRmse) << kShotNames[shot] << ": largest difference " << diff.maxAbs;
        std::cout << "[ picture  ] " << kShotNames[shot] << ", OpenGL and Vulkan: RMSE " << diff.rmse << ", PSNR "
                  << diff.psnr << " dB, largest difference " << diff.maxAbs << "\n";
    }
}

TEST_F(RacePictures, TheReplayOfASkippedFlightShowsTheLiveRunAtTheSameTicks) {
    for (const Backend backend : {Backend::OpenGL, Backend::Vulkan}) {
        SCOPED_TRACE(render::backendName(backend));
        std::array<Picture, 3> live, replay;
        scene::test::drawWithBackend(backend, kWidth, kHeight, [&](render::IRenderer& renderer, std::string& error) {
            return drawLiveAndReplay(renderer, live, replay, error);
        });
        if (HasFatalFailure()) return;
        for (std::size_t i = 0; i < kReplayTicks.size(); ++i) {
            const Picture& a = live[i];
            const Picture& b = replay[i];
            const devtools::ImageDiff diff =
                devtools::compareImages(a.pixels, a.width, a.height, b.pixels, b.width, b.height);
            EXPECT_TRUE(diff.sameSize) << "tick " << kReplayTicks[i] << ": no replay picture";
            if (!diff.sameSize) continue;
            scene::test::writePicture("race-replay-" + std::to_string(kReplayTicks[i]), backend, b.pixels, b.width,
                                      b.height);
            EXPECT_EQ(diff.maxAbs, 0) << "tick " << kReplayTicks[i] << ": RMSE " << diff.rmse;
        }
    }
}

}  // namespace
}  // namespace tvx::race
