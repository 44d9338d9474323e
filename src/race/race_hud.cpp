/*
 * Turns the state of a race session into an animated overlay in two steps. Each tick, update maps
 * the lights' remaining time, the tachometer and the outcome to model frames and hidden flags,
 * keeping the previous needle, countdown and fade values. Each frame, draw blends those pairs by
 * alpha, rebuilds the text quads from the session, sets the overlay camera and runs four passes in
 * back-to-front order. The passes read the viewport, projection and shift that draw has just
 * stored. setReplay rewinds all of this for a new run and picks which elements start visible.
 */
#include "race/race_hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "race/race_view.h"
#include "render/renderer.h"
#include "scene/asset_cache.h"
#include "scene/camera.h"
#include "scene/draw_context.h"
#include "scene/model.h"

namespace tvx::race {

namespace {

// Model frames per countdown unit: 27 units give 27 * 0.5556 = 15 frames, where the first part of
// the countdown animation stops.
constexpr double kCountdownRate = 0.5556;
// Countdown units (30 per second) at which each light appears; 27 is reached with 5.1 s remaining,
// 120 with 2 s remaining.
constexpr std::array<double, 4> kLightPhases{27, 58, 89, 120};
constexpr float kLabelY = 7.5035f;
constexpr float kLabelDepth = 13.5f, kNumberDepth = 9.0f, kLedDepth = 11.5f;
constexpr float kCameraZ = 0.7f;

// Elements drawn by each pass (the quads follow the Disqualified banner).
constexpr std::array<std::size_t, 1> kPass1{HudElement::Cluster};
// Indices 1 to 18 and 22, so everything but the cluster below them and the banner, prompt and fade
// above them.
constexpr std::array<std::size_t, 19> kPass2{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 22};
constexpr std::array<std::size_t, 1> kPass3{HudElement::Disqualified};
constexpr std::array<std::size_t, 2> kPass4{HudElement::Escape, HudElement::BlackFade};

// The shown time: the player's own once set, the running time while the
// car races after the green, else "0.00".
void formatTime(char (&out)[32], bool running, double own, double sinceGreen) {
    const double value = own > 0 ? own : running ? sinceGreen : 0.0;
    std::snprintf(out, sizeof out, "%4.2f", value);
}

}  // namespace

// The order is the index: entries must stay in step with the HudElement constants, and the five
// lights of each set must stay consecutive because update addresses them as base + 0 to 4.
const std::array<HudElementInfo, kHudElementCount> kHudElements{{
    {"HUD_Cluster.qvt", true, HudSide::Right},
    {"HUD_Tach_Needle.QVT", true, HudSide::Right},
    {"HUD_player.qvt", true, HudSide::Right},
    {"HUD_opponent.qvt", true, HudSide::Left},
    {"HUD_Countdown.qvt", true, HudSide::Centre},
    {"HUD_Lights_01.qvt", false, HudSide::Centre},
    {"HUD_Lights_02.qvt", false, HudSide::Centre},
    {"HUD_Lights_03.qvt", false, HudSide::Centre},
    {"HUD_Lights_04.qvt", false, HudSide::Centre},
    {"HUD_Lights_05.qvt", false, HudSide::Centre},
    {"HUD_Countdown_R.qvt", false, HudSide::Centre},
    {"HUD_Lights_01_R.qvt", false, HudSide::Centre},
    {"HUD_Lights_02_R.qvt", false, HudSide::Centre},
    {"HUD_Lights_03_R.qvt", false, HudSide::Centre},
    {"HUD_Lights_04_R.qvt", false, HudSide::Centre},
    {"HUD_Lights_05_R.qvt", false, HudSide::Centre},
    {"HUD_WIN.QVT", false, HudSide::Centre},
    {"HUD_You_Qualified.QVT", false, HudSide::Centre},
    {"HUD_LOSE.QVT", false, HudSide::Centre},
    {"HUD_Disqualified.QVT", false, HudSide::Centre},
    {"HUD_ESCAPE.QVT", false, HudSide::Centre},
    {"HUD_BlackFade_01.qvt", true, HudSide::Centre},
    {"HUD_Replay_01.QVT", false, HudSide::Centre},
}};

// The order matters: setReplay dereferences every element, so it runs after the model loop. An
// early return is fine for the destructor, which accepts empty elements and a zero letterMesh.
std::unique_ptr<RaceHud> RaceHud::load(scene::AssetCache& cache, std::string& error) {
    std::unique_ptr<RaceHud> hud(new RaceHud());
    hud->cache = &cache;
    for (std::size_t i = 0; i < kHudElementCount; ++i) {
        std::shared_ptr<scene::Model> model = scene::loadModel(cache, kHudElements[i].file, &error);
        if (!model) return nullptr;
        hud->elements[i] = std::make_unique<scene::ModelInstance>(std::move(model));
        hud->elements[i]->baseMatrix[14] = -7.6f;
        warmInstance(*hud->elements[i]);
    }
    // Without a renderer letterMesh stays 0, which drawQuads and prepareDraws take as "no quads".
    if (cache.renderer) {
        std::array<render::Vertex, 4> vertices{};
        // Position x, y and texture u, v. A quad is 0.394 wide while text advances 0.31 per
        // column, so neighbouring glyphs overlap by 0.084.
        const std::array<std::array<float, 4>, 4> corners{
            {{-0.197f, 0.197f, 0, 0}, {0.197f, 0.197f, 1, 0}, {0.197f, -0.197f, 1, 1}, {-0.197f, -0.197f, 0, 1}}};
        for (std::size_t i = 0; i < 4; ++i) {
            vertices[i].position = {corners[i][0], corners[i][1], 0};
            vertices[i].normal = {0, 0, 1};
            vertices[i].uv0 = vertices[i].uv1 = {corners[i][2], corners[i][3]};
        }
        const std::array<std::uint32_t, 6> indices{0, 1, 2, 0, 2, 3};
        render::MeshDesc mesh;
        mesh.vertices = vertices;
        mesh.indices = indices;
        mesh.topology = render::Topology::Triangles;
        mesh.name = "LETTER";
        hud->letterMesh = cache.renderer->createMesh(mesh);
    }
    char name[64];
    // Character codes from ',' to 'Z' without '<', '=' and '>'. Codes not loaded keep texture 0,
    // so addGlyphs drops lower-case letters.
    for (int c = 44; c <= 90; ++c) {
        if (c >= 60 && c <= 62) continue;
        std::snprintf(name, sizeof name, "menu/Font/Torvex01/0%d.tga", c);
        hud->glyphTextures[static_cast<std::size_t>(c)] = cache.texture(name);
    }
    for (int d = 0; d < 10; ++d) {
        std::snprintf(name, sizeof name, "images/%d.tga", d);
        hud->hudDigitTextures[static_cast<std::size_t>(d)] = cache.texture(name);
    }
    hud->periodTexture = cache.texture("images/Period.tga");
    hud->ledOnTexture = cache.texture("images/HUD_Boost_LED_ON.tga");
    hud->ledOffTexture = cache.texture("images/HUD_Boost_LED_OFF.tga");
    // A usual frame needs 7 + 8 label glyphs, 5 + 5 for times such as 12.34, 5 for the speed, 1
    // for the gear and 10 LEDs, 41 in all, so the vector does not grow while drawing.
    hud->quads.reserve(64);
    hud->setReplay(false);
    hud->fadeValue = -1;
    error.clear();
    return hud;
}

RaceHud::~RaceHud() {
    for (auto& element : elements) element.reset();
    // The mesh is released through the cache's renderer, so the cache and that renderer must
    // outlive the display.
    if (letterMesh != 0 && cache && cache->renderer) cache->renderer->destroyMesh(letterMesh);
}

// Starts a run from its first frame. Current and previous values are zeroed together, so the next
// draw has no old value to blend from. Clearing bannerWasShown and lightsShown lets update show
// banners and lights again.
void RaceHud::setReplay(bool on) {
    replay = on;
    for (std::size_t i = 0; i < kHudElementCount; ++i) {
        const bool visible = on ? (i == HudElement::Replay || i == HudElement::CountdownReplay) : kHudElements[i].shownAtLoad;
        show(i, visible);
        elements[i]->setTime(0);
    }
    bannerWasShown = false;
    lightsShown = 0;
    prevNeedle = needle = needleShown = 0;
    prevCountdownFrame = countdownFrame = 0;
    fadeTime = prevFadeTime = 0;
    bannerTimer = 0;
}

void RaceHud::setPrompt(bool on) { show(HudElement::Escape, on); }

bool RaceHud::bannerShown(std::int32_t which) const {
    constexpr std::array<std::size_t, 4> kBanners{HudElement::Win, HudElement::Lose, HudElement::Qualified,
                                                  HudElement::Disqualified};
    // The mask keeps any value inside the table: 5 selects Lose and -1 selects Disqualified.
    return shown(kBanners[static_cast<std::size_t>(which & 3)]);
}

// Expects one call per tick, since each call moves the current values into the previous ones that
// draw blends from.
void RaceHud::update(const RaceSession& session, double dt) {
    const std::size_t countdown = replay ? HudElement::CountdownReplay : HudElement::Countdown;
    const std::size_t lights = replay ? HudElement::LightsReplay : HudElement::Lights;
    prevCountdownFrame = countdownFrame;
    // Countdown position in thirtieths of a second: 0 with 6 s remaining, 180 at zero. With 5.1 s
    // remaining it is 180 - 153 = 27.
    const double a = 180 - 30 * session.lights.remaining;
    if (a < 0) {
        countdownFrame = 0;
    } else if (a < 27) {
        countdownFrame = kCountdownRate * a;
    } else if (a < 151) {
        // The animation holds at frame 15 while the lights come on, then jumps to 30 at position
        // 151. From 180 on the last frame is kept and the model is hidden.
        countdownFrame = 15;
    } else if (a < 180) {
        countdownFrame = (a - 151) * kCountdownRate + 30;
    }
    elements[countdown]->setTime(countdownFrame);
    if (a >= 180) show(countdown, false);
    // A loop rather than a single test, so a long tick catches up: at position 90 with none shown,
    // the first three lights appear at once. The counter prevents lights from being shown again
    // after they are hidden below.
    while (lightsShown < 4 && a >= kLightPhases[static_cast<std::size_t>(lightsShown)]) {
        show(lights + static_cast<std::size_t>(lightsShown), true);
        ++lightsShown;
    }
    // The fifth light marks a foul. It is set again each tick, so the hiding from position 151 on
    // has to come after it.
    show(lights + 4, session.outcome == RaceOutcome::Foul && a >= 27);
    if (a >= 151) {
        for (std::size_t i = 0; i < 5; ++i) show(lights + i, false);
    }
    prevNeedle = needle;
    needle = session.tachShown;
    elements[HudElement::Needle]->setTime(needle);
    if (shown(HudElement::BlackFade)) {
        prevFadeTime = fadeTime;
        // The fade plays at 30 frames per second and is hidden at frame 60, after 2 s.
        fadeTime += 30 * dt;
        elements[HudElement::BlackFade]->setTime(fadeTime);
        if (fadeTime >= 60) show(HudElement::BlackFade, false);
    }
    if (replay) return;

    const RaceOutcome outcome = session.outcome;
    const bool foul = outcome == RaceOutcome::Foul, collision = outcome == RaceOutcome::Collision;
    // A foul raises the banner at once, even before the race is over; a collision keeps it hidden
    // until the end-of-race branch below.
    if ((foul || collision) && !bannerWasShown) show(HudElement::Disqualified, foul);
    const RaceKind kind = session.setup.kind;
    // A win is announced as soon as the race is over, while the other results wait until endTimer
    // is down to 2. bannerWasShown makes this happen once per run.
    if (session.over && kind != RaceKind::TestTrack && kind != RaceKind::Network && !bannerWasShown) {
        bool shownNow = false;
        if (outcome == RaceOutcome::Won) {
            show(HudElement::Lose, false);
            show(kind == RaceKind::Qualifying ? HudElement::Qualified : HudElement::Win, true);
            shownNow = true;
        } else if (session.endTimer <= 2) {
            if (outcome == RaceOutcome::Lost) {
                show(HudElement::Win, false);
                show(HudElement::Qualified, false);
                show(HudElement::Lose, true);
                shownNow = true;
            } else if (foul || collision) {
                show(HudElement::Disqualified, true);
                shownNow = true;
            }
        }
        if (shownNow) {
            bannerWasShown = true;
            bannerTimer = 1.5;
            // Returning here leaves the full 1.5 s; the countdown of the banner starts on the next
            // tick. With ticks of 0.5 s the third one hides it.
            return;
        }
    }
    if (bannerTimer > 0) {
        bannerTimer -= dt;
        if (bannerTimer <= 0) {
            for (const std::size_t b : {HudElement::Win, HudElement::Qualified, HudElement::Lose, HudElement::Disqualified}) {
                show(b, false);
            }
        }
    }
}

// ---- quads -----------------------------------------------------------------

void RaceHud::pushQuad(std::uint32_t texture, float x, float y, float depth) { quads.push_back({texture, x, y, depth}); }

// Column 20 is x = 0, so column 44.05 gives 24.05 * 0.31 = 7.46. A space advances without a quad,
// whereas a character with no texture is dropped and takes no column.
void RaceHud::addGlyphs(float column, float y, std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            column += 1;
            continue;
        }
        // The range test must precede the lookup, as the table has 128 entries.
        if (c == '\r' || c == '\n' || c > 127 || glyphTextures[c] == 0) continue;
        pushQuad(glyphTextures[c], (column - 20) * 0.31f, y, kLabelDepth);
        column += 1;
    }
}

void RaceHud::addText(float column, float row, std::string_view text) {
    addGlyphs(column, (row - 10) * -0.43f, text);
}

// Uses the label grid moved by 4 to the right and 4.25 down, on a nearer plane: column 24, row
// -10.5 lands at x = 5.24, y = 4.565. Unlike labels, characters without a texture still take a
// column, so the digits after them keep their places.
void RaceHud::addNumber(float column, float row, std::string_view text) {
    const float y = (row - 10) * -0.43f - 4.25f;
    for (const char c : text) {
        std::uint32_t texture = 0;
        if (c == '.') texture = periodTexture;
        if (c >= '0' && c <= '9') texture = hudDigitTextures[static_cast<std::size_t>(c - '0')];
        if (texture != 0) pushQuad(texture, (column - 20) * 0.31f + 4, y, kNumberDepth);
        column += 1;
    }
}

void RaceHud::buildQuads(const RaceSession& session) {
    // A network opponent may have no opponentCar; its clock then runs until opponentEt is above 0
    // or the race is over.
    const bool hasOpponent = session.opponentCar.has_value() || session.setup.link != nullptr;
    addGlyphs(44.05f, kLabelY, "YOUR CAR");
    if (hasOpponent) addGlyphs(-11.15f, kLabelY, "OPPONENT");
    const bool racing = session.lights.green && !session.over;
    const double sinceGreen = session.lights.time - session.lights.greenTime;
    char text[32];
    formatTime(text, racing && !session.playerCar.finished, session.playerEt, sinceGreen);
    addNumber(24, -10.5f, text);
    if (hasOpponent) {
        const bool opponentFinished = session.opponentCar && session.opponentCar->finished;
        formatTime(text, racing && !opponentFinished, session.opponentEt, sinceGreen);
        addNumber(-13.8f, -10.5f, text);
    }
    // Zero-padded to five characters, so 87.3 becomes "087.3" and the digits do not move as the
    // speed grows.
    std::snprintf(text, sizeof text, "%05.1f", session.speedReadout);
    addNumber(16.4f, 12, text);
    const std::int32_t gear = session.playerCar.gear;
    // Negative gears show 0, gear 0 shows 1, and gears from 4 up show 5, which keeps the text to
    // one digit.
    const char gearText[2] = {static_cast<char>(gear < 0 ? '0' : '1' + std::min(gear, 4)), 0};
    addNumber(29.45f, 5.2f, gearText);
    if (session.playerCar.carSpec.hasNitro) {
        // Lit LEDs out of ten: a glow of 0 gives (99.9 + 4) * 0.1 = 10.39, so 10; a glow of 1
        // gives 5; a glow of 2 gives 0.401, so none.
        const auto lit = static_cast<int>(std::trunc((std::max(0.01, (2 - session.nitroGlow) * 49.95) + 4) * 0.1));
        for (int i = 0; i < 10; ++i) {
            pushQuad(i < lit ? ledOnTexture : ledOffTexture, (static_cast<float>(i) + 6.15f - 20) * 0.31f + 4, -6.615f,
                     kLedDepth);
        }
    }
}

// ---- drawing ---------------------------------------------------------------

void RaceHud::drawQuads(render::IRenderer& renderer, HudSide side) {
    if (letterMesh == 0) return;
    for (const HudQuad& q : quads) {
        // In the wide layout x = -2 splits the quads: the opponent's time at about -6.5 goes left,
        // the player's at 5.24 right, and the centre round draws none. Otherwise the single round
        // draws them all.
        if (wide_ && (q.x < -2 ? HudSide::Left : HudSide::Right) != side) continue;
        if (q.texture == 0) continue;
        render::DrawItem item = quadItem(q.texture);
        item.model[12] = q.x;
        item.model[13] = q.y;
        item.model[14] = -q.depth;
        item.sortDistance = q.depth + kCameraZ;
        renderer.draw(item);
    }
}

// Shared by drawQuads and prepareDraws so that the prepared items have the same render state as
// the drawn ones. Depth writes are off because neighbouring glyph quads overlap and would
// otherwise cut into each other.
render::DrawItem RaceHud::quadItem(std::uint32_t texture) const {
    render::DrawItem item;
    item.mesh = letterMesh;
    item.baseTexture = texture;
    item.color = {1, 1, 1, 1};
    item.blend = render::BlendMode::AlphaBlend;
    item.cull = render::CullMode::None;
    item.depthWrite = 0;
    item.lit = 0;
    return item;
}

// Hidden elements are included, since they may appear later in the race. This overwrites the
// overlay state, which the next draw sets up again.
void RaceHud::prepareDraws(render::IRenderer& renderer) {
    setOverlay(1.3333334f);
    params_.proj = projection_;
    scene::DrawContext context;
    context.renderer = &renderer;
    context.view = params_.view;
    context.cameraPos = params_.cameraPos;
    std::vector<render::DrawItem> items;
    for (const auto& element : elements) {
        if (element) element->forms(context, items);
    }
    std::vector<std::uint32_t> textures(glyphTextures.begin(), glyphTextures.end());
    textures.insert(textures.end(), hudDigitTextures.begin(), hudDigitTextures.end());
    textures.insert(textures.end(), {periodTexture, ledOnTexture, ledOffTexture});
    for (const std::uint32_t texture : textures) {
        if (texture != 0 && letterMesh != 0) items.push_back(quadItem(texture));
    }
    renderer.prepareDraws(params_, items);
}

// Relies on the viewport, projection, shift and wide flag set by draw. Any pass other than 1 to 3
// draws the last list.
void RaceHud::drawElements(render::IRenderer& renderer, int pass) {
    std::span<const std::size_t> list;
    switch (pass) {
    case 1: list = kPass1; break;
    case 2: list = kPass2; break;
    case 3: list = kPass3; break;
    default: list = kPass4; break;
    }
    scene::DrawContext context;
    context.renderer = &renderer;
    context.view = params_.view;
    context.cameraPos = params_.cameraPos;
    renderer.setViewport(viewport_);
    constexpr std::array<HudSide, 3> kWideSides{HudSide::Left, HudSide::Centre, HudSide::Right};
    // One round with side 0 gives no shift, and the side test below is skipped, so every element
    // of the list is drawn once.
    constexpr std::array<HudSide, 1> kOneSide{HudSide::Centre};
    const std::span<const HudSide> sides = wide_ ? std::span<const HudSide>(kWideSides) : std::span<const HudSide>(kOneSide);
    for (const HudSide side : sides) {
        const auto s = static_cast<float>(static_cast<std::int32_t>(side));
        params_.proj = projection_;
        // Adds a multiple of the w row to the x row, which moves the image sideways by the same
        // amount at any depth. For a 1440 pixel display in a 1920 pixel window the shift is 0.25,
        // or 240 pixels, half the extra width. Starting from projection_ each round keeps the
        // shifts from adding up.
        for (int c = 0; c < 4; ++c) params_.proj[4 * c] += s * shift_ * projection_[4 * c + 3];
        renderer.setFrameParams(params_);
        for (const std::size_t e : list) {
            if (!wide_ || kHudElements[e].side == side) elements[e]->draw(context);
        }
        if (pass == 3) drawQuads(renderer, side);
    }
}

void RaceHud::draw(render::IRenderer& renderer, const render::Rect& display, const RaceSession& session, double alpha,
                   std::int32_t wideWidth) {
    needleShown = prevNeedle + (needle - prevNeedle) * alpha;
    elements[HudElement::Needle]->setTime(needleShown);
    // Blends only small steps. The jump from frame 15 to 30 would otherwise show frames in
    // between, such as 22.5 at alpha 0.5.
    if (std::fabs(countdownFrame - prevCountdownFrame) < 1) {
        const std::size_t countdown = replay ? HudElement::CountdownReplay : HudElement::Countdown;
        elements[countdown]->setTime(prevCountdownFrame + (countdownFrame - prevCountdownFrame) * alpha);
    }
    if (!shown(HudElement::BlackFade)) {
        fadeValue = -1;
    } else {
        fadeValue = prevFadeTime + (fadeTime - prevFadeTime) * alpha;
        if (fadeValue >= 0) elements[HudElement::BlackFade]->setTime(fadeValue);
    }
    // Drops quads added before this call as well, including those from addText; the capacity is
    // kept.
    quads.clear();
    if (!replay) buildQuads(session);

    viewport_ = display;
    float aspect = 1.3333334f;
    wide_ = wideWidth > display.w;
    shift_ = 0;
    if (wide_) {
        viewport_ = {0, display.y, wideWidth, display.h};
        // A zero height keeps the 4:3 aspect and avoids a division by zero.
        aspect = display.h > 0 ? static_cast<float>(wideWidth) / static_cast<float>(display.h) : aspect;
        shift_ = static_cast<float>(wideWidth - display.w) / static_cast<float>(wideWidth);
    }
    setOverlay(aspect);
    for (int pass = 1; pass <= 4; ++pass) drawElements(renderer, pass);
}

// The vertical field of view is fixed at 60 degrees, so a wider aspect uncovers more at the sides
// without resizing the elements. White ambient light, a black sun and fog starting far beyond the
// far plane leave the models' colours unshaded. params_.proj is left for the callers to set.
void RaceHud::setOverlay(float aspect) {
    scene::Camera camera;
    camera.world[14] = kCameraZ;
    camera.fovY = static_cast<float>(3.14159265358979323846 / 3);
    camera.near = 0.1f;
    camera.far = 1000;
    projection_ = camera.projection(aspect);
    params_.view = camera.view();
    params_.cameraPos = {0, 0, kCameraZ};
    params_.ambient = {1, 1, 1};
    params_.sunColor = {0, 0, 0};
    params_.sunDir = {0, -1, 0};
    params_.fogStart = params_.fogEnd = 1e9f;
    params_.shadows = false;
    params_.tint = {1, 1, 1, 0};
}

}  // namespace tvx::race
