// The head-up display through the recording renderer on the sample game:
// what loads, the countdown's phases and lights, the banners by outcome and
// race kind, the glyph and number quads, the nitro LEDs, the fade, the
// replay and prompt switches, and the passes of the 4:3 and the wide layout.

#include "race/race_hud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "race_fixtures.h"
#include "race_world.h"
#include "recording_renderer.h"
#include "scene/asset_cache.h"

namespace tvx::race {
namespace {

constexpr double kTick = 1.0 / 60;

// Records, for every draw, how many frame-parameter sets came before it:
// which side pass of which pass drew it.
class PassRecorder : public test::RecordingRenderer {
public:
    std::vector<std::size_t> passOfDraw;
    void draw(const render::DrawItem& item) override {
        RecordingRenderer::draw(item);
        passOfDraw.push_back(frames().empty() ? 0 : frames().back().params.size());
    }
};

struct HudFixture {
    PassRecorder renderer;
    scene::AssetCache cache{&renderer, &test::raceWorld().vfs};
    std::unique_ptr<RaceHud> hud;
    RaceSession session;
    std::string error;

    explicit HudFixture(const RaceSetup& setup = test::stripRaceSetup()) {
        hud = RaceHud::load(cache, error);
        session.start(setup, defaultTrackInfo(5));
    }
    void tick(const CarInput& in = {}) {
        session.tick(in, kTick);
        hud->update(session, kTick);
    }
    bool shown(std::size_t element) const { return !hud->elements[element]->hidden; }
    double phase() const { return 180 - 30 * session.lights.remaining; }
    void draw(std::int32_t wide = 0, render::Rect display = {0, 0, 800, 600}, double alpha = 1.0) {
        renderer.passOfDraw.clear();
        renderer.beginFrame({0, 0, 0, 1});
        hud->draw(renderer, display, session, alpha, wide);
        renderer.endFrame();
    }
    // The quads' textures, in order.
    std::vector<std::uint32_t> quadTextures() const {
        std::vector<std::uint32_t> out;
        for (const HudQuad& q : hud->quads) out.push_back(q.texture);
        return out;
    }
    std::uint32_t digit(char c) const { return c == '.' ? hud->periodTexture : hud->hudDigitTextures[static_cast<std::size_t>(c - '0')]; }
    // The textures of the number quads (depth 9) from a column on its row.
    std::vector<std::uint32_t> numberAt(float column, float row) const {
        std::vector<std::uint32_t> out;
        const float left = (column - 20) * 0.31f + 4, y = (row - 10) * -0.43f - 4.25f;
        for (const HudQuad& q : hud->quads) {
            if (q.depth == 9 && q.y == y && q.x >= left - 1e-4f && q.x < left + 0.31f * 5) out.push_back(q.texture);
        }
        return out;
    }
    std::vector<std::uint32_t> digitsOf(const std::string& text) const {
        std::vector<std::uint32_t> out;
        for (const char c : text) out.push_back(digit(c));
        return out;
    }
};

TEST(RaceHudTest, LoadsEveryElementAndTheGlyphs) {
    HudFixture f;
    ASSERT_TRUE(f.hud) << f.error;
    for (std::size_t i = 0; i < kHudElementCount; ++i) {
        ASSERT_TRUE(f.hud->elements[i]) << i;
        EXPECT_EQ(f.shown(i), kHudElements[i].shownAtLoad) << kHudElements[i].file;
        EXPECT_EQ(f.hud->elements[i]->baseMatrix[14], -7.6f);
    }
    for (std::size_t c = 0; c < 128; ++c) {
        const bool wanted = c >= 44 && c <= 90 && (c < 60 || c > 62);
        EXPECT_EQ(f.hud->glyphTextures[c] != 0, wanted) << c;
    }
    for (const std::uint32_t d : f.hud->hudDigitTextures) EXPECT_NE(d, 0u);
    EXPECT_NE(f.hud->periodTexture, 0u);
    EXPECT_NE(f.hud->ledOnTexture, f.hud->ledOffTexture);
    const test::RecordingRenderer::Mesh* letter = f.renderer.mesh(f.hud->letterMesh);
    ASSERT_TRUE(letter);
    EXPECT_EQ(letter->desc.name, "LETTER");
    EXPECT_EQ(letter->vertices[0].position, (render::Float3{-0.197f, 0.197f, 0}));
    EXPECT_EQ(letter->vertices[2].uv1, (render::Float2{1, 1}));
    EXPECT_EQ(f.hud->fadeValue, -1);
    const std::uint32_t mesh = f.hud->letterMesh;
    f.hud.reset();
    EXPECT_EQ(f.renderer.mesh(mesh), nullptr);

    test::MemoryGame game;
    test::addRaceWorld(*game.archive);
    game.archive->remove("HUD_LOSE.QVT");
    scene::AssetCache cache(&f.renderer, &game.vfs);
    std::string error;
    EXPECT_FALSE(RaceHud::load(cache, error));
    EXPECT_EQ(error, "hud_lose.qvt: not found");
}

TEST(RaceHudTest, CountdownPhasesAndLights) {
    HudFixture f;
    ASSERT_TRUE(f.hud) << f.error;
    CarInput hold;  // neutral: no foul
    hold.brake = true;
    // Each light comes on in the tick its phase is reached: 27 (5.1 s left),
    // 58, 89 and 120 (the green, 2 s left).
    std::map<int, double> litAt;
    double frameAt27 = -1, frameAt150 = -1, frameAt160 = -1;
    for (int i = 0; i < 60 * 8 && f.shown(HudElement::Countdown); ++i) {
        const int before = f.hud->lightsShown;
        f.tick(hold);
        if (f.hud->lightsShown != before) litAt[f.hud->lightsShown] = f.phase();
        if (frameAt27 < 0 && f.phase() >= 27) frameAt27 = f.hud->countdownFrame;
        if (frameAt150 < 0 && f.phase() >= 150) frameAt150 = f.hud->countdownFrame;
        if (frameAt160 < 0 && f.phase() >= 160) frameAt160 = f.hud->countdownFrame;
        const double a = f.phase();
        for (int light = 0; light < 4; ++light) {
            const bool on = a >= std::array<double, 4>{27, 58, 89, 120}[static_cast<std::size_t>(light)] && a < 151;
            ASSERT_EQ(f.shown(HudElement::Lights + static_cast<std::size_t>(light)), on) << "phase " << a;
        }
        ASSERT_FALSE(f.shown(HudElement::Lights + 4));  // the red light: no foul
    }
    ASSERT_EQ(litAt.size(), 4u);
    const double thresholds[] = {27, 58, 89, 120};
    for (int light = 1; light <= 4; ++light) {
        EXPECT_GE(litAt[light], thresholds[light - 1]);
        EXPECT_LT(litAt[light], thresholds[light - 1] + 0.5 + 1e-9);  // half a phase per tick
    }
    EXPECT_EQ(frameAt27, 15);
    EXPECT_EQ(frameAt150, 15);
    EXPECT_NEAR(frameAt160, 30 + (160 - 151) * 0.5556, 0.3);
    EXPECT_FALSE(f.shown(HudElement::Countdown));  // hidden at phase 180 (no time left)
    EXPECT_GE(f.phase(), 180);
    EXPECT_EQ(f.hud->lightsShown, 4);
}

TEST(RaceHudTest, JumpStartShowsTheRedLightAndDisqualifiedAtOnce) {
    HudFixture f;
    ASSERT_TRUE(f.hud) << f.error;
    CarInput hold;
    hold.brake = true;
    while (f.phase() < 40) f.tick(hold);
    CarInput go;
    go.shiftUp = true;
    go.throttle = true;
    go.throttleAmount = 1;
    f.tick(go);
    go.shiftUp = false;
    f.tick(go);
    ASSERT_EQ(f.session.outcome, RaceOutcome::Foul);
    EXPECT_TRUE(f.hud->bannerShown(3));  // Disqualified in the same tick
    EXPECT_TRUE(f.shown(HudElement::Lights + 4));
    EXPECT_FALSE(f.hud->bannerShown(0));
    // The end banner comes with 2 s of the end timer left and goes 1.5 s later.
    while (f.session.endTimer > 2) f.tick();
    EXPECT_TRUE(f.hud->bannerWasShown);
    for (int i = 0; i < 95; ++i) f.tick();
    EXPECT_FALSE(f.hud->bannerShown(3));
}

TEST(RaceHudTest, BannersByOutcomeAndKind) {
    struct Case {
        RaceKind kind;
        RaceOutcome outcome;
        int atOnce;     // banner shown in the deciding tick, -1 none
        int atTwo;      // banner shown when 2 s of the end timer remain, -1 none
    };
    const Case cases[] = {
        {RaceKind::Quick, RaceOutcome::Won, 0, -1},           {RaceKind::Qualifying, RaceOutcome::Won, 2, -1},
        {RaceKind::Street, RaceOutcome::Lost, -1, 1},         {RaceKind::Quick, RaceOutcome::Collision, -1, 3},
        {RaceKind::TestTrack, RaceOutcome::Won, -1, -1},      {RaceKind::Network, RaceOutcome::Lost, -1, -1},
        {RaceKind::EventStage, RaceOutcome::Breakdown, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " outcome " << static_cast<int>(c.outcome));
        RaceSetup setup = test::stripRaceSetup();
        setup.kind = c.kind;
        HudFixture f(setup);
        ASSERT_TRUE(f.hud) << f.error;
        f.session.over = true;
        f.session.outcome = c.outcome;
        f.session.endTimer = 6;
        f.hud->update(f.session, kTick);
        for (int b = 0; b < 4; ++b) EXPECT_EQ(f.hud->bannerShown(b), b == c.atOnce) << "at once, banner " << b;
        f.session.endTimer = 2.01;
        f.hud->update(f.session, kTick);
        if (c.atOnce < 0) {
            for (int b = 0; b < 4; ++b) EXPECT_FALSE(f.hud->bannerShown(b)) << "before 2 s, banner " << b;
        }
        f.session.endTimer = 2.0;
        f.hud->update(f.session, kTick);
        const int expected = c.atOnce >= 0 ? c.atOnce : c.atTwo;
        for (int b = 0; b < 4; ++b) EXPECT_EQ(f.hud->bannerShown(b), b == expected) << "at 2 s, banner " << b;
        for (int i = 0; i < 100; ++i) f.hud->update(f.session, kTick);
        for (int b = 0; b < 4; ++b) EXPECT_FALSE(f.hud->bannerShown(b)) << "after 1.5 s, banner " << b;
    }
}

TEST(RaceHudTest, TimesSpeedGearAndLabelsAsQuads) {
    HudFixture f;
    ASSERT_TRUE(f.hud) << f.error;
    f.tick();
    f.draw();
    // The labels: "YOUR CAR" from column 44.05, "OPPONENT" from -11.15; the
    // space advances without a quad.
    ASSERT_GE(f.hud->quads.size(), 15u);
    const HudQuad& y = f.hud->quads[0];
    EXPECT_EQ(y.texture, f.hud->glyphTextures['Y']);
    EXPECT_FLOAT_EQ(y.x, (44.05f - 20) * 0.31f);
    EXPECT_EQ(y.y, 7.5035f);
    EXPECT_EQ(y.depth, 13.5f);
    EXPECT_EQ(f.hud->quads[4].texture, f.hud->glyphTextures['C']);
    EXPECT_FLOAT_EQ(f.hud->quads[4].x, (44.05f + 5 - 20) * 0.31f);
    EXPECT_EQ(f.hud->quads[7].texture, f.hud->glyphTextures['O']);
    EXPECT_FLOAT_EQ(f.hud->quads[7].x, (-11.15f - 20) * 0.31f);
    // Before the green both times read 0.00; the speed 000.0; neutral 0.
    EXPECT_EQ(f.numberAt(24, -10.5f), f.digitsOf("0.00"));
    EXPECT_EQ(f.numberAt(-13.8f, -10.5f), f.digitsOf("0.00"));
    EXPECT_EQ(f.numberAt(16.4f, 12), f.digitsOf("000.0"));
    EXPECT_EQ(f.numberAt(29.45f, 5.2f), f.digitsOf("0"));
    const HudQuad* gear = nullptr;
    for (const HudQuad& q : f.hud->quads) {
        if (std::fabs(q.x - ((29.45f - 20) * 0.31f + 4)) < 1e-5f) gear = &q;
    }
    ASSERT_TRUE(gear);
    EXPECT_FLOAT_EQ(gear->y, (5.2f - 10) * -0.43f - 4.25f);
    // After the green the running time counts; the car's own time once set.
    f.session.lights.green = true;
    f.session.lights.time = 13.25;
    f.session.lights.greenTime = 9.0;
    f.session.speedReadout = 87.25;
    f.session.playerCar.gear = 4;
    f.draw();
    EXPECT_EQ(f.numberAt(24, -10.5f), f.digitsOf("4.25"));
    EXPECT_EQ(f.numberAt(-13.8f, -10.5f), f.digitsOf("4.25"));
    EXPECT_EQ(f.numberAt(16.4f, 12), f.digitsOf("087.2"));
    EXPECT_EQ(f.numberAt(29.45f, 5.2f), f.digitsOf("5"));
    f.session.playerEt = 12.5f;
    f.session.opponentCar->finished = true;
    f.draw();
    EXPECT_EQ(f.numberAt(24, -10.5f), f.digitsOf("12.50"));
    EXPECT_EQ(f.numberAt(-13.8f, -10.5f), f.digitsOf("0.00"));  // finished without a time yet
    // Without an opponent: no label, no time.
    RaceSetup alone = test::stripRaceSetup();
    alone.opponent.reset();
    HudFixture g(alone);
    g.tick();
    g.draw();
    EXPECT_TRUE(g.numberAt(-13.8f, -10.5f).empty());
    const std::vector<std::uint32_t> textures = g.quadTextures();
    EXPECT_EQ(std::count(textures.begin(), textures.end(), g.hud->glyphTextures['P']), 0);
    // A text's characters without a glyph are skipped without a column.
    g.hud->quads.clear();
    g.hud->addText(20, 10, "A<\\\n\xe9" "B C");
    ASSERT_EQ(g.hud->quads.size(), 3u);
    EXPECT_FLOAT_EQ(g.hud->quads[1].x, 0.31f);
    EXPECT_FLOAT_EQ(g.hud->quads[2].x, 3 * 0.31f);
    EXPECT_FLOAT_EQ(g.hud->quads[2].y, 0);
}

TEST(RaceHudTest, NitroLedsGoOutAsTheNitroBurns) {
    HudFixture f;
    ASSERT_TRUE(f.hud) << f.error;
    for (const auto& [glow, lit] : {std::pair{0.0, 10}, {0.2, 9}, {1.0, 5}, {1.99, 0}, {2.0, 0}}) {
        f.session.nitroGlow = glow;
        f.draw();
        int on = 0, off = 0;
        for (const HudQuad& q : f.hud->quads) {
            if (q.texture == f.hud->ledOnTexture) ++on;
            if (q.texture == f.hud->ledOffTexture) ++off;
            if (q.depth == 11.5f) {
                EXPECT_EQ(q.y, -6.615f);
            }
        }
        EXPECT_EQ(on, lit) << glow;
        EXPECT_EQ(on + off, 10) << glow;
    }
    RaceSetup plain = test::stripRaceSetup();
    plain.player.nitro = 0;
    HudFixture g(plain);
    g.draw();
    for (const HudQuad& q : g.hud->quads) EXPECT_NE(q.depth, 11.5f);
}

TEST(RaceHudTest, FadeNeedleReplayAndPrompt) {
    HudFixture f;
    ASSERT_TRUE(f.hud) << f.error;
    f.tick();
    f.tick();
    f.draw(0, {0, 0, 800, 600}, 0.5);
    EXPECT_DOUBLE_EQ(f.hud->fadeValue, 0.75);  // between 0.5 and 1.0
    EXPECT_DOUBLE_EQ(f.hud->elements[HudElement::BlackFade]->time, 0.75);
    for (int i = 0; i < 118; ++i) f.tick();
    EXPECT_FALSE(f.shown(HudElement::BlackFade));  // 60 frames: two seconds
    f.draw();
    EXPECT_EQ(f.hud->fadeValue, -1);
    // The needle's time is the shown tachometer.
    f.session.tachShown = 40;
    f.hud->update(f.session, kTick);
    f.session.tachShown = 60;
    f.hud->update(f.session, kTick);
    f.draw(0, {0, 0, 800, 600}, 0.25);
    EXPECT_DOUBLE_EQ(f.hud->elements[HudElement::Needle]->time, 45);
    // Replay: the replay mark and its countdown only, no quads, no banners.
    f.hud->setReplay(true);
    for (std::size_t i = 0; i < kHudElementCount; ++i) {
        EXPECT_EQ(f.shown(i), i == HudElement::Replay || i == HudElement::CountdownReplay) << i;
    }
    f.session.restart();
    while (f.phase() < 60) f.tick();
    EXPECT_TRUE(f.shown(HudElement::LightsReplay));
    EXPECT_TRUE(f.shown(HudElement::LightsReplay + 1));
    EXPECT_FALSE(f.shown(HudElement::Lights));
    f.session.over = true;
    f.session.outcome = RaceOutcome::Won;
    f.hud->update(f.session, kTick);
    EXPECT_FALSE(f.hud->bannerShown(0));
    f.draw();
    EXPECT_TRUE(f.hud->quads.empty());
    f.hud->setReplay(false);
    EXPECT_TRUE(f.shown(HudElement::BlackFade));
    EXPECT_EQ(f.hud->lightsShown, 0);
    f.hud->setPrompt(true);
    EXPECT_TRUE(f.shown(HudElement::Escape));
    f.hud->setPrompt(false);
    EXPECT_FALSE(f.shown(HudElement::Escape));
}

// The draw items of an element, by its model's meshes.
std::set<std::uint32_t> meshesOf(const RaceHud& hud, std::size_t element) {
    std::set<std::uint32_t> out;
    for (const scene::RenderMesh& m : hud.elements[element]->model->meshes) out.insert(m.handle);
    return out;
}

// Which frame-parameter sets (1-based) drew the items of these meshes.
std::set<std::size_t> passesOf(const PassRecorder& r, const std::set<std::uint32_t>& meshes) {
    std::set<std::size_t> out;
    const auto& draws = r.frames().back().draws;
    for (std::size_t i = 0; i < draws.size(); ++i) {
        if (meshes.count(draws[i].mesh)) out.insert(r.passOfDraw[i]);
    }
    return out;
}

TEST(RaceHudTest, FourPassesAndTheWideLayoutsSidePasses) {
    HudFixture f;
    ASSERT_TRUE(f.hud) << f.error;
    f.hud->setPrompt(true);
    f.tick();
    // 4:3: four passes of one side each, in the display rectangle.
    f.draw(0, {0, 0, 800, 600});
    const auto& flat = f.renderer.frames().back();
    ASSERT_EQ(flat.viewports.size(), 4u);
    EXPECT_EQ(flat.viewports[0], (render::Rect{0, 0, 800, 600}));
    ASSERT_EQ(flat.params.size(), 4u);
    EXPECT_NEAR(flat.params[0].proj[0], 1.7320508f / 1.3333334f, 1e-5f);
    EXPECT_EQ(flat.params[0].proj[8], 0);
    EXPECT_EQ(flat.params[0].view[14], -0.7f);
    EXPECT_EQ(flat.params[0].ambient, (render::Float3{1, 1, 1}));
    EXPECT_EQ(flat.params[0].sunColor, (render::Float3{0, 0, 0}));
    EXPECT_FALSE(flat.params[0].shadows);
    EXPECT_EQ(passesOf(f.renderer, meshesOf(*f.hud, HudElement::Cluster)), (std::set<std::size_t>{1}));
    EXPECT_EQ(passesOf(f.renderer, meshesOf(*f.hud, HudElement::Opponent)), (std::set<std::size_t>{2}));
    EXPECT_EQ(passesOf(f.renderer, {f.hud->letterMesh}), (std::set<std::size_t>{3}));
    EXPECT_EQ(passesOf(f.renderer, meshesOf(*f.hud, HudElement::Escape)), (std::set<std::size_t>{4}));
    EXPECT_EQ(passesOf(f.renderer, meshesOf(*f.hud, HudElement::BlackFade)), (std::set<std::size_t>{4}));
    const auto quad = std::find_if(flat.draws.begin(), flat.draws.end(), [&](const render::DrawItem& d) { return d.mesh == f.hud->letterMesh; });
    ASSERT_NE(quad, flat.draws.end());
    EXPECT_EQ(quad->blend, render::BlendMode::AlphaBlend);
    EXPECT_EQ(quad->cull, render::CullMode::None);
    EXPECT_FLOAT_EQ(quad->sortDistance, 13.5f + 0.7f);
    EXPECT_EQ(quad->model[14], -13.5f);

    // 1280 x 720 with the 960 x 720 display: the viewport widens to the
    // window, and each pass draws the left, centre and right elements with the
    // projection moved by (1280 - 960) / 1280 = 0.25 in clip space.
    f.draw(1280, {160, 0, 960, 720});
    const auto& wide = f.renderer.frames().back();
    ASSERT_EQ(wide.viewports.size(), 4u);
    EXPECT_EQ(wide.viewports[0], (render::Rect{0, 0, 1280, 720}));
    ASSERT_EQ(wide.params.size(), 12u);
    for (std::size_t p = 0; p < 12; ++p) {
        const float side = static_cast<float>(p % 3) - 1;
        EXPECT_FLOAT_EQ(wide.params[p].proj[8], -side * 0.25f) << p;  // clip x += s x o x w, and w = -z
        EXPECT_NEAR(wide.params[p].proj[0], 1.7320508f / (1280.0f / 720), 1e-5f);
    }
    EXPECT_EQ(passesOf(f.renderer, meshesOf(*f.hud, HudElement::Cluster)), (std::set<std::size_t>{3}));
    EXPECT_EQ(passesOf(f.renderer, meshesOf(*f.hud, HudElement::Player)), (std::set<std::size_t>{6}));
    EXPECT_EQ(passesOf(f.renderer, meshesOf(*f.hud, HudElement::Opponent)), (std::set<std::size_t>{4}));
    EXPECT_EQ(passesOf(f.renderer, meshesOf(*f.hud, HudElement::Countdown)), (std::set<std::size_t>{5}));
    EXPECT_EQ(passesOf(f.renderer, {f.hud->letterMesh}), (std::set<std::size_t>{7, 9}));  // left and right quads
    EXPECT_EQ(passesOf(f.renderer, meshesOf(*f.hud, HudElement::Escape)), (std::set<std::size_t>{11}));
    // The opponent's label and time are the left quads.
    const auto& draws = wide.draws;
    for (std::size_t i = 0; i < draws.size(); ++i) {
        if (draws[i].mesh != f.hud->letterMesh) continue;
        EXPECT_EQ(f.renderer.passOfDraw[i] == 7, draws[i].model[12] < -2) << draws[i].model[12];
    }
}

}  // namespace
}  // namespace tvx::race
