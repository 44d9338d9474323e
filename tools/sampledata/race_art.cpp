// The race's own models and pictures: the 23 models of the head-up display
// with their textures, the HUD's digit, period and nitro-LED images, the
// car-mounted cameras and the skid mark.
//
// The HUD models are laid out for the display's camera: at (0, 0, 0.7)
// looking down -z with a vertical field of view of 60 degrees on a 4:3
// screen, every element placed 7.6 in front of the origin, so the plane of
// the elements shows 6.39 to either side and 4.79 up and down. The numbers
// and labels the race draws as quads lie further away (9, 11.5 and 13.5);
// the panels sit where those quads appear: the player's panel top right
// under its label, the opponent's top left, the tachometer bottom right
// with the gear window above it, the speed box and the nitro LEDs along the
// bottom; the countdown and the banners in the middle.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "image_writer.h"
#include "menu_font.h"
#include "mesh_shapes.h"
#include "qvt_writer.h"
#include "sample_game.h"

namespace tvx::sampledata {

namespace {

using qvt::Float3;
using qvt::Float4;
using qvt::MeshData;
using qvt::ModelBuilder;
using qvt::Transform;

constexpr Float4 kWhite{1, 1, 1, 1};

// Cosine and sine of k x 15 degrees, k = 0 to 23 (no trigonometry here, so
// the bytes are the same on every machine).
struct Turn {
    float c, s;
};
constexpr std::array<Turn, 24> turns() {
    constexpr float q[7] = {1.0f, 0.9659258f, 0.8660254f, 0.70710678f, 0.5f, 0.25881905f, 0.0f};
    std::array<Turn, 24> out{};
    for (int k = 0; k < 24; ++k) {
        const int quadrant = k / 6, i = k % 6;
        const float c = q[i], s = q[6 - i];
        const Turn t[4] = {{c, s}, {-s, c}, {-c, -s}, {s, -c}};
        out[static_cast<std::size_t>(k)] = t[quadrant];
    }
    return out;
}
constexpr std::array<Turn, 24> kTurns = turns();
Turn turnAt(int degrees) { return kTurns[static_cast<std::size_t>(((degrees / 15) % 24 + 24) % 24)]; }

Transform rotationZ(Turn t, const Float3& at) { return {{t.c, t.s, 0}, {-t.s, t.c, 0}, {0, 0, 1}, at}; }

// A quad of the whole texture in the xy plane at depth z (negative is
// nearer the camera), centred at (x, y).
MeshData flatQuad(float x, float y, float halfW, float halfH, float z, std::uint32_t texture, std::uint32_t material,
                  std::uint32_t shader = kGlassShader, const Float4& colour = kWhite) {
    MeshData m = texturedQuad({{{x - halfW, y - halfH, z}, {x - halfW, y + halfH, z}, {x + halfW, y + halfH, z},
                                {x + halfW, y - halfH, z}}},
                              texture, material, shader, colour);
    m.backFaces = true;
    return m;
}

std::uint32_t hudMaterial(ModelBuilder& b) {
    return b.material("HUD", {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, std::nullopt, 1.0, 0, false});
}

// One element: a root, a node and the node's quads, each with its texture.
struct Piece {
    std::string texture;
    float x, y, halfW, halfH, z;
};
Bytes hudModel(const std::string& name, const std::vector<Piece>& pieces) {
    ModelBuilder b;
    const std::uint32_t root = b.root(name, {0, 0, 0}, {0, 0, 0});
    const std::uint32_t material = hudMaterial(b);
    const std::uint32_t node = b.node("HUD_NODE", root, Transform{});
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        const std::uint32_t texture = b.texture(p.texture);
        const std::string part = name + "_" + std::to_string(i);
        b.instance(part, node, b.mesh(part, flatQuad(p.x, p.y, p.halfW, p.halfH, p.z, texture, material)), Transform{});
    }
    return b.write();
}

// ---- the pictures ----------------------------------------------------------

const Rgba kPanel{14, 16, 22, 190}, kEdge{200, 160, 40}, kInk{255, 255, 255};

Canvas panel(int w, int h, Rgba fill = kPanel, Rgba edge = kEdge) {
    Canvas c(w, h, fill);
    c.strokeRect(0, 0, w, h, 3, edge);
    return c;
}

void disc(Canvas& c, int cx, int cy, int radius, Rgba colour) {
    for (int y = cy - radius; y <= cy + radius; ++y) {
        for (int x = cx - radius; x <= cx + radius; ++x) {
            const int dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy <= radius * radius) c.set(x, y, colour);
        }
    }
}

// The tachometer's face: a dark disc with a rim, ticks every 15 degrees
// round 270 degrees (the needle's sweep from 10 to 100), the last quarter
// red, the numbers 1 to 10 and "RPM x1000".
Bytes dialTexture() {
    constexpr int kSize = 256, kMid = 128;
    Canvas c(kSize, kSize, {0, 0, 0, 0});
    disc(c, kMid, kMid, 124, {200, 160, 40});
    disc(c, kMid, kMid, 118, {16, 18, 24, 235});
    for (int k = 0; k <= 18; ++k) {
        const Turn t = turnAt(225 - 15 * k);
        const bool red = k >= 14;
        const int inner = k % 2 == 0 ? 90 : 100;
        for (int r = inner; r < 114; ++r) {
            const int x = kMid + static_cast<int>(static_cast<float>(r) * t.c), y = kMid - static_cast<int>(static_cast<float>(r) * t.s);
            c.fillRect(x - 2, y - 2, 4, 4, red ? Rgba{230, 40, 30} : kInk);
        }
    }
    TextStyle style;
    style.height = 22;
    for (int k = 0; k <= 9; ++k) {
        const Turn t = turnAt(225 - 30 * k);
        const std::string label = std::to_string(k + 1);
        const int x = kMid + static_cast<int>(72 * t.c), y = kMid - static_cast<int>(72 * t.s);
        paintTextCentred(c, x - 16, y - 12, 32, 24, label, style);
    }
    style.height = 12;
    paintTextCentred(c, kMid - 40, kMid + 30, 80, 14, "RPM X1000", style);
    disc(c, kMid, kMid, 10, {90, 90, 96});
    return encodeTga(c, {32, true, false});
}

Bytes labelledPanel(int w, int h, const char* label, int labelHeight) {
    Canvas c = panel(w, h);
    TextStyle style;
    style.height = labelHeight;
    style.fill = {255, 220, 120};
    if (label) paintTextCentred(c, 0, h - labelHeight - 6, w, labelHeight, label, style);
    return encodeTga(c, {32, true, false});
}

// A lamp: a round glow of the colour with a bright core.
Bytes lampTexture(Rgba colour) {
    Canvas c(32, 32, {0, 0, 0, 0});
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int dx = 2 * x - 31, dy = 2 * y - 31, r2 = dx * dx + dy * dy;
            if (r2 >= 31 * 31) continue;
            const int core = r2 < 15 * 15 ? 255 : 255 - 200 * (r2 - 225) / (961 - 225);
            c.set(x, y, {static_cast<std::uint8_t>(colour.r + (255 - colour.r) * (r2 < 8 * 8 ? 2 : 0) / 3),
                         static_cast<std::uint8_t>(colour.g + (255 - colour.g) * (r2 < 8 * 8 ? 2 : 0) / 3),
                         static_cast<std::uint8_t>(colour.b + (255 - colour.b) * (r2 < 8 * 8 ? 2 : 0) / 3),
                         static_cast<std::uint8_t>(core)});
        }
    }
    return encodeTga(c, {32, false, false});
}

// The countdown board: a dark bar with five sockets.
Bytes boardTexture() {
    Canvas c = panel(256, 64, {10, 10, 12, 230}, {120, 120, 130});
    for (int i = 0; i < 5; ++i) disc(c, 32 + 48 * i, 32, 18, {40, 40, 44});
    return encodeTga(c, {32, true, false});
}

// Big words of a banner in a colour, with a dark outline, on transparent.
Bytes bannerTexture(const char* words, Rgba fill) {
    Canvas c(512, 128, {0, 0, 0, 0});
    TextStyle style;
    style.height = 88;
    style.fill = fill;
    style.outline = {10, 10, 14};
    while (style.height > 30 && paintedWidth(words, style) > 500) style.height -= 4;
    paintTextCentred(c, 0, 0, 512, 128, words, style);
    return encodeTga(c, {32, true, false});
}

Bytes escapeTexture() {
    Canvas c = panel(256, 128, {12, 14, 20, 225}, {220, 60, 40});
    TextStyle style;
    style.height = 24;
    paintTextCentred(c, 0, 8, 256, 30, "QUIT THE RACE?", style);
    style.height = 20;
    style.fill = {255, 220, 120};
    paintTextCentred(c, 0, 86, 256, 28, "Y: YES   N: NO", style);
    return encodeTga(c, {32, true, false});
}

Bytes replayTexture() {
    Canvas c = panel(256, 64, {12, 14, 20, 200}, {220, 40, 30});
    disc(c, 36, 32, 14, {230, 30, 24});
    TextStyle style;
    style.height = 34;
    paintTextCentred(c, 56, 0, 190, 64, "REPLAY", style);
    return encodeTga(c, {32, true, false});
}

Bytes blackTexture() { return encodeTga(Canvas(8, 8, {0, 0, 0, 255}), {24, false, false}); }

// A digit or the period of the HUD's numbers: the font's glyph, orange,
// centred on a square of 32.
Bytes numberTexture(char c) {
    Canvas out(32, 32, {0, 0, 0, 0});
    TextStyle style;
    style.height = 30;
    style.fill = {255, 196, 60};
    style.outline = {20, 12, 4};
    const std::string text(1, c);
    paintTextCentred(out, 0, 0, 32, 32, text, style);
    return encodeTga(out, {32, false, false});
}

Bytes ledTexture(bool on) {
    Canvas c(32, 32, {0, 0, 0, 0});
    c.fillRect(4, 8, 24, 16, {20, 20, 24});
    c.fillRect(6, 10, 20, 12, on ? Rgba{60, 255, 120} : Rgba{20, 60, 34});
    if (on) c.fillRect(8, 12, 8, 4, {200, 255, 220});
    return encodeTga(c, {32, false, false});
}

// ---- the models ------------------------------------------------------------

constexpr float kDialX = 5.0f, kDialY = -3.15f, kDialR = 1.2f;

// The cluster: the tachometer, the gear window above its right, the speed
// box to its left and the nitro LEDs' bar.
Bytes clusterModel() {
    return hudModel("HUD_Cluster", {{"HUD_TACH_DIAL.TGA", kDialX, kDialY, kDialR, kDialR, 0},
                                    {"HUD_GEAR_BOX.TGA", 5.93f, -1.87f, 0.3f, 0.3f, 0},
                                    {"HUD_SPEED_BOX.TGA", 3.08f, -4.33f, 0.78f, 0.3f, 0},
                                    {"HUD_BOOST_BAR.TGA", 0.75f, -4.5f, 1.15f, 0.2f, 0}});
}

// The needle turns about the dial's centre: its time is the tachometer
// value, 10 at the left bottom (225 degrees) to 100 at the right bottom
// (-45 degrees), a key every 5.
Bytes needleModel() {
    ModelBuilder b;
    const std::uint32_t root = b.root("HUD_Tach_Needle", {0, 0, 0}, {0, 0, 0});
    const std::uint32_t material = hudMaterial(b);
    const Float3 pivot{kDialX, kDialY, -0.02f};
    const std::uint32_t node = b.node("NEEDLE", root, rotationZ(turnAt(135), pivot));
    std::vector<std::pair<double, Transform>> keys;
    for (int value = 10; value <= 100; value += 5) {
        keys.emplace_back(value, rotationZ(turnAt(225 - 3 * (value - 10) - 90), pivot));
    }
    b.animate(node, keys);
    b.chunk(node).animationValue = 100;
    MeshData m;
    m.positions = {{-0.035f, -0.12f, 0}, {-0.012f, 1.05f, 0}, {0.012f, 1.05f, 0}, {0.035f, -0.12f, 0}};
    m.triangles = {{0, 1, 2}, {0, 2, 3}};
    m.colors.assign(4, Float4{0.95f, 0.12f, 0.08f, 1});
    m.material = material;
    m.shader = kUntexturedShader;
    m.backFaces = true;
    b.instance("NEEDLE_MESH", node, b.mesh("NEEDLE", m), Transform{});
    return b.write();
}

// The countdown board: slides in from above over frames 0 to 15, stays, and
// slides out again over frames 30 to 46.
Bytes countdownModel(const std::string& name, float x, float y, float size) {
    ModelBuilder b;
    const std::uint32_t root = b.root(name, {0, 0, 0}, {0, 0, 0});
    const std::uint32_t material = hudMaterial(b);
    const std::uint32_t texture = b.texture("HUD_COUNTDOWN_BOARD.TGA");
    const float above = 5.8f;
    const std::uint32_t node = b.node("BOARD", root, qvt::translation({x, above, 0}));
    b.animate(node, {{0, qvt::translation({x, above, 0})},
                     {15, qvt::translation({x, y, 0})},
                     {30, qvt::translation({x, y, 0})},
                     {46, qvt::translation({x, above, 0})}});
    b.chunk(node).animationValue = 46;
    b.instance("BOARD_MESH", node, b.mesh("BOARD", flatQuad(0, 0, 2.0f * size, 0.5f * size, 0, texture, material)),
               Transform{});
    return b.write();
}

// Light n (1 to 5) of a board at (x, y): amber, amber, amber, green, red.
// The lights stand 0.4 in front of the board (so that they are drawn after
// it) and are shrunk to match, so that each covers its socket.
Bytes lightModel(const std::string& name, int n, float x, float y, float size) {
    const char* texture = n <= 3 ? "HUD_LIGHT_AMBER.TGA" : n == 4 ? "HUD_LIGHT_GREEN.TGA" : "HUD_LIGHT_RED.TGA";
    constexpr float kNearer = 0.4f, kShrink = (8.3f - kNearer) / 8.3f;  // 8.3: the board's distance from the camera
    const float at = x + size * (-1.5f + 0.75f * static_cast<float>(n - 1));
    const float half = 0.42f * size * kShrink;
    return hudModel(name, {{texture, at * kShrink, y * kShrink, half, half, -kNearer}});
}

Bytes fadeModel() {
    ModelBuilder b;
    const std::uint32_t root = b.root("HUD_BlackFade_01", {0, 0, 0}, {0, 0, 0});
    const std::uint32_t texture = b.texture("HUD_BLACK.TGA");
    const std::uint32_t material = hudMaterial(b);
    for (const auto& [time, opacity] : {std::pair{0.0, 1.0}, {20.0, 1.0}, {40.0, 0.6667}, {60.0, 0.0}}) {
        qvt::Block key;
        key.fields = {qvt::doubleField("Opacity", opacity)};
        b.chunk(material).keys.push_back({time, key});
    }
    b.chunk(material).animationValue = 60;
    const std::uint32_t node = b.node("FADE", root, Transform{});
    b.instance("FADE_MESH", node, b.mesh("FADE", flatQuad(0, 0, 7.5f, 5.6f, -0.1f, texture, material)), Transform{});
    return b.write();
}

// ---- the car cameras and the skid mark ----------------------------------------

// The nodes of the car-mounted cameras, relative to the car's origin (z
// forward): over the bonnet, on the front bumper, high behind, low at the
// side.
Bytes carCamModel() {
    ModelBuilder b;
    const std::uint32_t root = b.root("Car_Cam", {0, 0, 0}, {0, 0, 0});
    const std::pair<const char*, Float3> cams[] = {{"CAR_CAM_01", {0, 0.46f, 0.28f}},
                                                   {"CAR_CAM_02", {0, 0.17f, 0.86f}},
                                                   {"CAR_CAM_03", {0, 0.9f, -2.2f}},
                                                   {"CAR_CAM_04", {0.95f, 0.32f, 0.2f}}};
    for (const auto& [name, at] : cams) b.node(name, root, qvt::translation(at));
    return b.write();
}

// A dark strip of rubber as long as the distance between two marks (0.1)
// and as wide as a tyre, lying flat; it fades out over 12 (seconds: the race
// counts a skid mark's age in seconds).
Bytes skidMarkModel() {
    ModelBuilder b;
    const std::uint32_t root = b.root("FX_Skidmark", {0, 0, 0}, {0, 0, 0});
    const std::uint32_t texture = b.texture("FX_SKIDMARK.TGA");
    const std::uint32_t material = hudMaterial(b);
    for (const auto& [time, opacity] : {std::pair{0.0, 0.85}, {4.0, 0.7}, {12.0, 0.0}}) {
        qvt::Block key;
        key.fields = {qvt::doubleField("Opacity", opacity)};
        b.chunk(material).keys.push_back({time, key});
    }
    b.chunk(material).animationValue = 12;
    MeshData m = texturedQuad({{{-0.05f, 0, -0.06f}, {-0.05f, 0, 0.06f}, {0.05f, 0, 0.06f}, {0.05f, 0, -0.06f}}},
                              texture, material, kGlassShader, {0.12f, 0.11f, 0.1f, 1});
    m.backFaces = true;
    b.instance("SKIDMARK", root, b.mesh("SKIDMARK", m), Transform{});
    return b.write();
}

// Tread lines across a soft-edged strip.
Bytes skidTexture() {
    Canvas c(16, 16, {255, 255, 255, 0});
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int edge = std::min(x, 15 - x);
            const int alpha = std::min(255, edge * 70) * (y % 4 == 0 ? 6 : 10) / 10;
            c.set(x, y, {255, 255, 255, static_cast<std::uint8_t>(alpha)});
        }
    }
    return encodeTga(c, {32, false, false});
}

}  // namespace

void addRaceArt(SampleGame& game) {
    const std::string hud = "head-up display (race)";
    const auto model = [&](const char* name, Bytes data) { game.add(Place::Archive, name, hud + " model", std::move(data)); };
    model("HUD_Cluster.qvt", clusterModel());
    model("HUD_Tach_Needle.QVT", needleModel());
    model("HUD_player.qvt", hudModel("HUD_player", {{"HUD_PANEL_PLAYER.TGA", 5.0f, 4.1f, 0.92f, 0.5f, 0}}));
    model("HUD_opponent.qvt", hudModel("HUD_opponent", {{"HUD_PANEL_OPPONENT.TGA", -5.0f, 4.1f, 0.92f, 0.5f, 0}}));
    model("HUD_Countdown.qvt", countdownModel("HUD_Countdown", 0, 3.3f, 1.0f));
    model("HUD_Countdown_R.qvt", countdownModel("HUD_Countdown_R", -4.2f, 3.7f, 0.6f));
    for (int n = 1; n <= 5; ++n) {
        const std::string live = "HUD_Lights_0" + std::to_string(n), replay = live + "_R";
        game.add(Place::Archive, live + ".qvt", hud + " model", lightModel(live, n, 0, 3.3f, 1.0f));
        game.add(Place::Archive, replay + ".qvt", hud + " model", lightModel(replay, n, -4.2f, 3.7f, 0.6f));
    }
    const std::pair<const char*, const char*> banners[] = {{"HUD_WIN.QVT", "HUD_BANNER_WIN.TGA"},
                                                           {"HUD_You_Qualified.QVT", "HUD_BANNER_QUALIFIED.TGA"},
                                                           {"HUD_LOSE.QVT", "HUD_BANNER_LOSE.TGA"},
                                                           {"HUD_Disqualified.QVT", "HUD_BANNER_DISQUALIFIED.TGA"}};
    for (const auto& [file, texture] : banners) {
        const std::string name = std::string(file).substr(0, std::string(file).find('.'));
        model(file, hudModel(name, {{texture, 0, 0.9f, 3.6f, 0.9f, -0.05f}}));
    }
    model("HUD_ESCAPE.QVT", hudModel("HUD_ESCAPE", {{"HUD_ESCAPE.TGA", 0, 0.62f, 3.2f, 1.05f, -0.08f}}));
    model("HUD_BlackFade_01.qvt", fadeModel());
    model("HUD_Replay_01.QVT", hudModel("HUD_Replay_01", {{"HUD_REPLAY.TGA", 0, -3.9f, 1.6f, 0.4f, 0}}));

    const auto image = [&](const std::string& name, const char* what, Bytes data) {
        game.add(Place::Archive, "Images\\" + name, std::string(what) + " (race)", std::move(data));
    };
    image("HUD_TACH_DIAL.TGA", "HUD tachometer face", dialTexture());
    image("HUD_GEAR_BOX.TGA", "HUD gear window", labelledPanel(64, 64, nullptr, 0));
    image("HUD_SPEED_BOX.TGA", "HUD speed box", labelledPanel(160, 64, nullptr, 0));
    image("HUD_BOOST_BAR.TGA", "HUD nitro LED bar", labelledPanel(256, 48, nullptr, 0));
    image("HUD_PANEL_PLAYER.TGA", "HUD panel of the player's time", labelledPanel(192, 104, nullptr, 0));
    image("HUD_PANEL_OPPONENT.TGA", "HUD panel of the opponent's time", labelledPanel(192, 104, nullptr, 0));
    image("HUD_COUNTDOWN_BOARD.TGA", "HUD countdown board", boardTexture());
    image("HUD_LIGHT_AMBER.TGA", "HUD countdown light", lampTexture({255, 160, 20}));
    image("HUD_LIGHT_GREEN.TGA", "HUD green light", lampTexture({40, 230, 70}));
    image("HUD_LIGHT_RED.TGA", "HUD foul light", lampTexture({240, 30, 20}));
    image("HUD_BANNER_WIN.TGA", "HUD banner", bannerTexture("WIN", {255, 214, 40}));
    image("HUD_BANNER_QUALIFIED.TGA", "HUD banner", bannerTexture("YOU QUALIFIED", {90, 240, 110}));
    image("HUD_BANNER_LOSE.TGA", "HUD banner", bannerTexture("LOSE", {240, 70, 50}));
    image("HUD_BANNER_DISQUALIFIED.TGA", "HUD banner", bannerTexture("DISQUALIFIED", {250, 40, 30}));
    image("HUD_ESCAPE.TGA", "HUD escape prompt", escapeTexture());
    image("HUD_REPLAY.TGA", "HUD replay mark", replayTexture());
    image("HUD_BLACK.TGA", "HUD black fade-in", blackTexture());
    for (char d = '0'; d <= '9'; ++d) image(std::string(1, d) + ".tga", "HUD digit", numberTexture(d));
    image("Period.tga", "HUD decimal point", numberTexture('.'));
    image("HUD_Boost_LED_ON.tga", "HUD nitro LED, lit", ledTexture(true));
    image("HUD_Boost_LED_OFF.tga", "HUD nitro LED, dark", ledTexture(false));

    game.add(Place::Archive, "Car_Cam.qvt", "car-mounted cameras CAR_CAM_01 to 04 (race)", carCamModel());
    game.add(Place::Archive, "FX_Skidmark.QVT", "fading tyre strip of the skid marks (race)", skidMarkModel());
    game.add(Place::Archive, "Images\\FX_SKIDMARK.TGA", "skid mark tread (race)", skidTexture());
}

}  // namespace tvx::sampledata
