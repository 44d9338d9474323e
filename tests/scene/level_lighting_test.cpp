// Level lighting: the rows of the lighting tables, the time-of-day model,
// the frame parameters of the sample strip at midnight, 6 and noon with its
// street lamps beside the owner's lights and the sun's shadow, the level's
// own lights and fog, and the two passes of Level::draw.

#include "scene/level_lighting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

#include "alloc_counter.h"
#include "discarding_renderer.h"
#include "level_writer.h"
#include "recording_renderer.h"
#include "sample_game.h"
#include "sample_world.h"
#include "scene/level.h"
#include "scene/model.h"

namespace tvx::scene {
namespace {

namespace qvt = sampledata::qvt;
using render::FrameParams;

// Compares component by component with an absolute tolerance; the streamed index shows which
// component failed.
void expectClose(const Float3& actual, const Float3& expected, float tolerance = 1e-5f) {
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << i;
}

// Multiplies component by component, as a tint acts on a colour, so the expected values below can
// be built from the level's untinted colours.
Float3 times(const Float3& a, const Float3& b) { return {a[0] * b[0], a[1] * b[1], a[2] * b[2]}; }

TEST(LevelLighting, TableRowsByTheWholeFileName) {
    tvx::test::MemoryGame game;
    // The row without the extension stands before the right one, so matching by stem would give
    // power 1 and C.TGA instead of 40 and B.TGA. The heading line is not counted as a row:
    // track_x.lvl is the third row and takes the third ambient row.
    game.archive->add("cfg\\Specularity.ini", sampledata::toBytes("// level\tred\tgreen\tblue\tpower\ttexture\r\n"
                                                                    "OTHER.LVL\t10\t20\t30\t5\timages\\A.TGA\r\n"
                                                                    "TRACK_X\t1\t1\t1\t1\timages\\C.TGA\r\n"
                                                                    "track_x.lvl\t255\t0\t51\t40\timages\\B.TGA\r\n"
                                                                    "SHORT.LVL\t128\r\n"));
    // The names here differ from those in the first table on purpose. There are only three rows,
    // so SHORT.LVL, the fourth row of the other table, has no ambient light.
    game.archive->add("cfg\\ambients.ini", sampledata::toBytes("OTHER.LVL\t1\t2\t3\r\n"
                                                                 "X\t4\t5\t6\r\n"
                                                                 "WHATEVER\t255\t128\t0\r\n"));
    // Compares the bits, since the scale is slightly more than 1/255 and a rounded comparison
    // could hide the difference. A cell of 255 therefore gives 1.000008, not 1.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kTableColourScale), 0x3b8080c4u);

    // The row in lower case matches; the one without the extension does not.
    // The ambient light comes from the row of the same number, whatever its name.
    const LightingConfig x = loadLightingConfig(game.vfs, "levels\\TRACK_X.LVL");
    EXPECT_TRUE(x.found);
    EXPECT_EQ(x.specularColor, (Float3{255 * kTableColourScale, 0, 51 * kTableColourScale}));
    EXPECT_FLOAT_EQ(x.specularColor[0], 1.000008f);
    EXPECT_EQ(x.specularPower, 40);
    EXPECT_EQ(x.specularTexture, "images\\B.TGA");
    EXPECT_EQ(x.ambient, (Float3{255 * kTableColourScale, 128 * kTableColourScale, 0}));

    // Missing cells read as 0 or empty; so does a missing ambient row.
    const LightingConfig shortRow = loadLightingConfig(game.vfs, "SHORT.LVL");
    EXPECT_TRUE(shortRow.found);
    EXPECT_EQ(shortRow.specularColor, (Float3{128 * kTableColourScale, 0, 0}));
    EXPECT_EQ(shortRow.specularPower, 0);
    EXPECT_EQ(shortRow.specularTexture, "");
    EXPECT_EQ(shortRow.ambient, (Float3{0, 0, 0}));

    EXPECT_FALSE(loadLightingConfig(game.vfs, "TRACK_Y.LVL").found);
    // The specular row alone decides `found`; losing the ambient table only turns the ambient
    // light black.
    game.archive->remove("cfg\\ambients.ini");
    const LightingConfig noAmbients = loadLightingConfig(game.vfs, "OTHER.LVL");
    EXPECT_TRUE(noAmbients.found);
    EXPECT_EQ(noAmbients.ambient, (Float3{0, 0, 0}));
    game.archive->add("cfg\\ambients.ini", sampledata::toBytes("OTHER.LVL\t1\t2\t3\r\n"));
    // Now the ambient table does have an OTHER.LVL row, but without the specular table there is no
    // row number to look it up by, so the ambient light stays black.
    game.archive->remove("cfg\\Specularity.ini");
    const LightingConfig none = loadLightingConfig(game.vfs, "OTHER.LVL");
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.ambient, (Float3{0, 0, 0}));
}

// Two scales are in use here: daylightAt and lampFactor take the sun's elevation in degrees, while
// sunElevation and lampIntensityAt take the hour.
TEST(LevelLighting, TimeOfDayModel) {
    EXPECT_FLOAT_EQ(sunElevation(12), 65);
    EXPECT_FLOAT_EQ(sunElevation(0), -65);
    EXPECT_NEAR(sunElevation(6), 0, 1e-5f);

    const Daylight noon = daylightAt(65);
    EXPECT_EQ(noon.tint, (Float3{1, 1, 1}));
    EXPECT_EQ(noon.sun, (Float3{1, 1, 1}));
    const Daylight midnight = daylightAt(-65);
    // Midnight lies between keys: -65 is 25 degrees into an interval of 82 degrees that ends at
    // the key at -8. With j about 0.305 the red tint is 0.1 + 0.02 * 0.305, about 0.106.
    const float j = 25.0f / 82;
    expectClose(midnight.tint, {0.1f + 0.02f * j, 0.12f + 0.02f * j, 0.22f + 0.04f * j});
    EXPECT_EQ(midnight.sun, (Float3{0, 0, 0}));
    const Daylight dawn = daylightAt(0);
    expectClose(dawn.tint, {0.532f, 0.394f, 0.408f});
    expectClose(dawn.sun, {0.4f, 0.22f, 0.12f});
    expectClose(daylightAt(-8).tint, {0.12f, 0.14f, 0.26f});  // a key belongs to the interval below it
    // 20 degrees is 8/13 of the way through its interval, so green is 0.85 + 0.15 * 0.615, about
    // 0.942, and blue about 0.885.
    expectClose(daylightAt(20).sun, {1, 0.85f + 0.15f * 8 / 13, 0.7f + 0.3f * 8 / 13});

    // The lamps burn fully up to -0.9 degrees and are out from 2.2 on; in between the factor must
    // lie strictly between 0 and 1.
    EXPECT_EQ(lampFactor(-65), 1);
    EXPECT_EQ(lampFactor(-0.9f), 1);
    EXPECT_EQ(lampFactor(2.2f), 0);
    EXPECT_EQ(lampFactor(65), 0);
    EXPECT_GT(lampFactor(0.5f), 0);
    EXPECT_LT(lampFactor(0.5f), 1);

    EXPECT_FLOAT_EQ(lampIntensityAt(0), 1);
    EXPECT_NEAR(lampIntensityAt(6), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(lampIntensityAt(12), 0);
    EXPECT_NEAR(lampIntensityAt(17.7), 0.016f, 0.002f);
}

// The order of the members matters: the cache keeps pointers to the renderer and the file system,
// so both are built before it, and the level is destroyed before the cache it was loaded through.
struct Strip {
    tvx::test::SampleWorld world;
    tvx::test::RecordingRenderer renderer;
    AssetCache cache{&renderer, &world.vfs};
    std::unique_ptr<Level> level;
    // The eye position (3, 1.5, -8) is written out again as plain numbers in the shadow and lamp
    // checks below; moving the camera means changing those too.
    Camera camera = Camera::lookAt({3, 1.5f, -8}, {-0.3f, 0.2f, -4}, {0, 1, 0});

    Strip() {
        std::string error;
        level = loadLevel(cache, "TRACK_DRAG_01.LVL", error);
        // A constructor cannot use ASSERT_TRUE, which returns from the function, so each test that
        // needs the level asserts it again before using the pointer.
        EXPECT_TRUE(level) << error;
    }
};

// The sun of the strip: its first (and only) directional light.
constexpr Float3 kSunColour{0.9f, 0.96f * 0.9f, 0.88f * 0.9f};
// Already of length 1. Its horizontal part (-0.48, -0.36) has length 0.6 and normalises to (-0.8,
// -0.6), the direction the time-of-day checks start from.
constexpr Float3 kSunDirection{-0.48f, -0.8f, -0.36f};

// Sets baseFrameParams, which gives the level's own values, against frameParams, which adds the
// owner's spot lights and the fog scale.
TEST(LevelLighting, SampleStripWithoutTimeOfDay) {
    Strip s;
    ASSERT_TRUE(s.level);
    const FrameParams base = s.level->baseFrameParams(s.camera, 1.5f);
    EXPECT_EQ(base.view, s.camera.view());
    EXPECT_EQ(base.proj, s.camera.projection(1.5f));
    expectClose(base.cameraPos, {3, 1.5f, -8});
    EXPECT_EQ(base.ambient, s.level->lighting.ambient);
    expectClose(base.sunColor, kSunColour);
    expectClose(base.sunDir, kSunDirection);
    EXPECT_TRUE(base.pointLights.empty());
    EXPECT_TRUE(base.spotLights.empty());
    EXPECT_EQ(base.tint, (render::Float4{1, 1, 1, 0}));
    EXPECT_FALSE(base.shadows);
    // The fog reaches 3.5 times as far as the level says.
    EXPECT_EQ(base.fogColor, (Float3{0.66f, 0.72f, 0.8f}));
    // Only the end of the fog is stretched: 700 comes from a level value of 200, while the start
    // is taken as it is.
    EXPECT_EQ(base.fogStart, 40);
    EXPECT_EQ(base.fogEnd, 700);

    s.level->spotLights.resize(2);
    s.level->spotLights[1].range = 7;
    // The scale applies to both ends, after the stretching: 40 becomes 20 and 700 becomes 350.
    s.level->fogScale = 0.5f;
    const FrameParams p = s.level->frameParams(s.camera, 1.5f);
    ASSERT_EQ(p.spotLights.size(), 2u);
    EXPECT_EQ(p.spotLights[1].range, 7);
    EXPECT_EQ(p.fogStart, 20);
    EXPECT_EQ(p.fogEnd, 350);
    EXPECT_EQ(p.sunColor, base.sunColor);
    EXPECT_FALSE(p.shadows);
    EXPECT_EQ(s.level->lampIntensity(), 0) << "no time of day";
}

TEST(LevelLighting, SampleStripAtNoonAndAtSix) {
    Strip s;
    ASSERT_TRUE(s.level);
    s.level->timeOfDay = true;
    s.level->hour = 12;
    const FrameParams noon = s.level->frameParams(s.camera, 1);
    EXPECT_EQ(noon.tint, (render::Float4{1, 1, 1, 0}));
    expectClose(noon.sunColor, kSunColour);
    EXPECT_TRUE(noon.spotLights.empty()) << "no lamps by day";
    EXPECT_EQ(s.level->lampIntensity(), 0);
    // The sun's horizontal direction stays at noon, 65 degrees up.
    const float c = std::cos(65 * 0.017453292f), up = std::sin(65 * 0.017453292f);
    // Only the horizontal heading of the level's sun survives; its own height of about 53 degrees
    // gives way to the model's 65. The expected direction is about (-0.338, -0.906, -0.254).
    expectClose(noon.sunDir, {-0.8f * c, -up, -0.6f * c});
    expectClose(noon.ambient, s.level->lighting.ambient);

    s.level->hour = 6;
    const FrameParams dawn = s.level->frameParams(s.camera, 1);
    expectClose({dawn.tint[0], dawn.tint[1], dawn.tint[2]}, {0.532f, 0.394f, 0.408f});
    // The sun has its own colour curve, while the ambient light and the fog are both multiplied by
    // the tint. Red here is 0.9 * 0.4 = 0.36.
    expectClose(dawn.sunColor, times(kSunColour, {0.4f, 0.22f, 0.12f}));
    expectClose(dawn.ambient, times(s.level->lighting.ambient, {0.532f, 0.394f, 0.408f}));
    expectClose(dawn.fogColor, times({0.66f, 0.72f, 0.8f}, {0.532f, 0.394f, 0.408f}));
    EXPECT_NEAR(s.level->lampIntensity(), 0.5f, 1e-5f);
    // At 6 the sun has turned 45 degrees from noon and stands 1 degree up.
    const float a = -6 * 7.5f * 0.017453292f, low = 0.017453292f;
    // The heading turns about the y axis by 7.5 degrees for each hour away from noon. At -45
    // degrees (-0.8, -0.6) becomes about (-0.99, 0.141). The elevation model gives 0 at this hour,
    // but the light is held at 1 degree, so it still points slightly downwards.
    expectClose(dawn.sunDir, {(std::cos(a) * -0.8f - std::sin(a) * -0.6f) * std::cos(low), -std::sin(low),
                              (std::sin(a) * -0.8f + std::cos(a) * -0.6f) * std::cos(low)});

    // The sun's shadow follows the camera.
    s.level->hour = 12;
    s.level->sunShadows = true;
    const FrameParams shadowed = s.level->frameParams(s.camera, 1);
    EXPECT_TRUE(shadowed.shadows);
    EXPECT_EQ(shadowed.shadowExtent, 32);
    // Elements 8 to 10 are the camera's z axis, which points backwards, so subtracting it moves
    // forwards. It is divided by its length in case the matrix is scaled.
    const Mat4& w = s.camera.world;
    const float n = std::sqrt(w[8] * w[8] + w[9] * w[9] + w[10] * w[10]);
    // The centre lies 19.2 units ahead of the eye, which is 0.6 times the extent of 32, so most of
    // the shadowed area is in front of the camera.
    expectClose(shadowed.shadowCenter, {3 - 19.2f * w[8] / n, 1.5f - 19.2f * w[9] / n, -8 - 19.2f * w[10] / n});
    const Float3& sun = shadowed.sunColor;
    // The fourth tint component carries the shadow's strength, and is 0 when shadows are off. It
    // follows the brightness of the sun: at noon 0.6 * (0.27 + 0.510 + 0.087), about 0.52.
    EXPECT_FLOAT_EQ(shadowed.tint[3], 0.6f * (0.3f * sun[0] + 0.59f * sun[1] + 0.11f * sun[2]));
}

TEST(LevelLighting, SampleStripAtMidnightUnderItsLamps) {
    Strip s;
    ASSERT_TRUE(s.level);
    s.level->timeOfDay = true;
    s.level->hour = 0;
    EXPECT_FLOAT_EQ(s.level->lampIntensity(), 1);
    const FrameParams night = s.level->frameParams(s.camera, 1);
    EXPECT_EQ(night.sunColor, (Float3{0, 0, 0}));
    const float j = 25.0f / 82;
    expectClose({night.tint[0], night.tint[1], night.tint[2]}, {0.1f + 0.02f * j, 0.12f + 0.02f * j, 0.22f + 0.04f * j});
    // 21 heads: the 16 nearest burn, the nearer ones at full strength.
    ASSERT_EQ(night.spotLights.size(), 16u);
    EXPECT_FLOAT_EQ(night.spotLights[0].color[0], 1.8f);
    // Fading scales the whole colour, so the ratio 1 : 0.78 : 0.5 holds for dimmed lamps as well;
    // a full lamp is (1.8, 1.404, 0.9).
    for (const render::SpotLight& l : night.spotLights) {
        EXPECT_EQ(l.direction, (Float3{0, -1, 0}));
        EXPECT_EQ(l.range, 12);
        EXPECT_EQ(l.cosInner, 0.6f);
        EXPECT_EQ(l.cosOuter, 0.15f);
        EXPECT_FLOAT_EQ(l.color[1], 0.78f * l.color[0]);
        EXPECT_FLOAT_EQ(l.color[2], 0.5f * l.color[0]);
    }

    // Beside 12 lights of the owner, the 4 nearest heads, faded by their
    // distance relative to the fifth nearest.
    s.level->spotLights.assign(12, render::SpotLight{});
    // The 16 places are shared and the owner's lights are served first, which leaves 16 - 12 = 4
    // for the lamps.
    const FrameParams owned = s.level->frameParams(s.camera, 1);
    ASSERT_EQ(owned.spotLights.size(), 16u);
    std::vector<float> distances;
    for (const Float3& h : s.level->lampHeads) {
        // Subtracts the eye position; adding 8 undoes its z of -8.
        const Float3 d{h[0] - 3, h[1] - 1.5f, h[2] + 8};
        distances.push_back(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    }
    std::sort(distances.begin(), distances.end());
    // The nearest head that gets no place. The fade reaches zero at this distance, so a lamp is
    // already dark when the moving camera makes it swap places with another.
    const float left = distances[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const render::SpotLight& l = owned.spotLights[12 + i];
        const Float3 d{l.position[0] - 3, l.position[1] - 1.5f, l.position[2] + 8};
        EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), distances[i], 1e-4f) << i;
        // A smoothstep from 75 % of that distance to the whole of it. A head at 87.5 % gives v =
        // 0.5, a fade of 0.5 and a red of 0.9; one nearer than 75 % keeps the full 1.8.
        const float v = std::clamp((distances[i] - 0.75f * left) / (0.25f * left), 0.0f, 1.0f);
        EXPECT_NEAR(l.color[0], (1 - v * v * (3 - 2 * v)) * 1.8f, 1e-4f) << i;
    }
    EXPECT_LT(owned.spotLights[15].color[0], owned.spotLights[12].color[0]);

    // No room left: no lamps.
    s.level->spotLights.assign(17, render::SpotLight{});
    // The limit of 16 holds back lamps only: the owner's 17 lights are all passed on. The room
    // left must not be computed as an unsigned 16 - 17, which would wrap round.
    EXPECT_EQ(s.level->frameParams(s.camera, 1).spotLights.size(), 17u);
}

// A level of its own lights: two directional ones, nine point lights with
// each way of giving a range, a fog of 10 to 100.
void addLightsLevel(tvx::test::MemoryArchive& archive) {
    qvt::LevelBuilder b;
    // The first colour given to the root is the one expected as the fog colour below.
    const std::uint32_t root = b.root("LIGHTS", {0.1f, 0.2f, 0.3f}, {0, 0, 0});
    qvt::LightData sun;
    sun.directional = true;
    sun.diffuse = {1, 0.5f, 0.25f};
    sun.intensity = 2;
    b.light("SUN", root, qvt::rotationX(0, 1, {0, 50, 0}), sun);  // z axis straight down
    // Copies the sun's diffuse colour, so at intensity 0.5 the light's colour is (0.5, 0.25,
    // 0.125).
    qvt::LightData moon = sun;
    moon.intensity = 0.5f;
    b.light("MOON", root, qvt::rotationY(0, 1, {0, 0, 0}), moon);  // shines along +x
    for (int i = 0; i < 9; ++i) {
        qvt::LightData bulb;
        // Bulb 0 has a range from its attenuation end, bulb 1 from its safe range, and the others
        // have neither and must fall back to 100.
        bulb.farAttenuationEnd = i == 0 ? 30 : 0;
        bulb.safeRange = i == 1 ? 20.0f : 0;
        b.light("BULB_" + std::to_string(i), root, qvt::translation({static_cast<float>(i), 2, 3}), bulb);
    }
    b.levelRoot("LIGHTS", 1);
    b.fog("FOG", 1, 10, 100);
    archive.add("levels\\LIGHTS.LVL", b.write());
}

TEST(LevelLighting, TheLevelsOwnLightsAndFog) {
    Strip s;
    // The file has to be in the archive before loadLevel looks for it; the cache of the strip is
    // simply used again.
    addLightsLevel(*s.world.archive);
    std::string error;
    const auto level = loadLevel(s.cache, "LIGHTS.LVL", error);
    ASSERT_TRUE(level) << error;
    EXPECT_FALSE(level->lighting.found);
    EXPECT_EQ(level->specular.power, 0);
    EXPECT_EQ(level->specular.texture, 0u);
    EXPECT_EQ(level->lighting.ambient, (Float3{0, 0, 0})) << "no table row: black ambient";

    level->fogScale = 0.5f;
    const FrameParams p = level->baseFrameParams(s.camera, 1);
    EXPECT_EQ(p.ambient, (Float3{0, 0, 0}));
    EXPECT_EQ(p.sunColor, (Float3{2, 1, 0.5f}));
    expectClose(p.sunDir, {0, -1, 0});
    // The second directional light and nine bulbs make ten point lights for eight places. The
    // directional one comes first, so bulbs 0 to 6 remain.
    ASSERT_EQ(p.pointLights.size(), 8u) << "the last two bulbs are dropped";
    // The second directional light is a point light far against its direction.
    expectClose(p.pointLights[0].position, {-100000, 0, 0}, 0.05f);
    EXPECT_EQ(p.pointLights[0].color, (Float3{0.5f, 0.25f, 0.125f}));
    // The range is far larger than the distance of 100000, so the light hardly weakens across the
    // level and acts like a directional one.
    EXPECT_EQ(p.pointLights[0].range, 1e9f);
    // The file places this bulb at z 3; z changes sign in the renderer's frame.
    EXPECT_EQ(p.pointLights[1].position, (Float3{0, 2, -3}));
    EXPECT_EQ(p.pointLights[1].range, 30);
    EXPECT_EQ(p.pointLights[2].range, 20);
    EXPECT_EQ(p.pointLights[3].range, 100);
    EXPECT_EQ(p.fogColor, (Float3{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(p.fogStart, 5);
    // 100 * 3.5 * 0.5 = 175, while the start is just 10 * 0.5 = 5.
    EXPECT_EQ(p.fogEnd, 175);

    // With the time of day the sun comes from the light's place; straight
    // down has no horizontal part, which then counts as towards -z.
    level->timeOfDay = true;
    level->hour = 12;
    const FrameParams noon = level->frameParams(s.camera, 1);
    expectClose(noon.sunDir, {0, -std::sin(65 * 0.017453292f), -std::cos(65 * 0.017453292f)});
    EXPECT_EQ(noon.pointLights.size(), 8u);
}

// Records which pass (the number of frame parameters set so far) each item
// was drawn in.
class PassRecorder : public tvx::test::RecordingRenderer {
public:
    // The count goes up as the parameters are set, so items of the first pass are recorded as 1.
    void setFrameParams(const FrameParams& params) override {
        RecordingRenderer::setFrameParams(params);
        ++pass;
    }
    void draw(const render::DrawItem& item) override {
        RecordingRenderer::draw(item);
        // One entry per item keeps this list parallel to the frame's draws. It is not cleared
        // between frames, so the indices agree only while a single frame is recorded.
        passes.push_back(pass);
    }
    int pass = 0;
    std::vector<int> passes;
};

TEST(LevelLighting, DrawingTheSkyPassThenTheLevelThenTheCallback) {
    tvx::test::SampleWorld world;
    PassRecorder renderer;
    AssetCache cache(&renderer, &world.vfs);
    std::string error;
    const auto level = loadLevel(cache, "TRACK_DRAG_01.LVL", error);
    ASSERT_TRUE(level) << error;
    level->minMip = 1;
    level->timeOfDay = true;
    level->hour = 0;
    Camera camera = Camera::lookAt({0, 1, 2}, {0, 1, -10}, {0, 1, 0});
    camera.fovY = 1.0f;
    const render::Rect viewport{10, 20, 400, 300};
    int calls = 0;
    DrawContext seen;
    std::size_t itemsBefore = 0;
    ASSERT_TRUE(renderer.beginFrame({0, 0, 0, 1}));
    level->draw(renderer, camera, viewport, [&](const DrawContext& c) {
        ++calls;
        // Copies the context so that it can be checked after the callback has returned.
        seen = c;
        // The number of items drawn before the callback; if it equals the final number, nothing
        // was drawn after it.
        itemsBefore = renderer.frames().back().draws.size();
    });
    renderer.endFrame();
    ASSERT_EQ(calls, 1);
    const auto& frame = renderer.frames().back();
    EXPECT_EQ(frame.viewports, (std::vector<render::Rect>{viewport, viewport}));
    ASSERT_EQ(frame.params.size(), 2u);
    EXPECT_EQ(itemsBefore, frame.draws.size()) << "the callback comes last";

    // The sky: a wider lens reaching further, no sun, no fog, the night's tint.
    const FrameParams& sky = frame.params[0];
    const FrameParams& main = frame.params[1];
    // Element 5 is the reciprocal of the tangent of half the field of view. The sky multiplies
    // that tangent by 1.223801, which gives about 1.496 where the camera's own lens gives 1.830.
    EXPECT_NEAR(sky.proj[5], 1 / (std::tan(0.5f) * 1.223801f), 1e-5f);
    // This is -(far + near) / (far - near) with near 0.05 and far 10000.
    EXPECT_NEAR(sky.proj[10], -10000.05f / 9999.95f, 1e-6f);
    EXPECT_EQ(sky.sunColor, (Float3{0, 0, 0}));
    EXPECT_FALSE(sky.shadows);
    // A start far beyond the sky's far plane of 10000 keeps the fog off everything in this pass.
    EXPECT_EQ(sky.fogStart, 1e9f);
    EXPECT_TRUE(sky.spotLights.empty());
    EXPECT_EQ(sky.tint, (render::Float4{main.tint[0], main.tint[1], main.tint[2], 0}));
    EXPECT_EQ(main.proj, camera.projection(400.0f / 300));
    EXPECT_EQ(main.spotLights.size(), 16u);

    // Goes from the sky node to its mesh index and on to the renderer's handle, which is what the
    // recorded items carry.
    const std::uint32_t skyMesh =
        level->instance->model->meshes[static_cast<std::size_t>(level->instance->model->scene.nodes[static_cast<std::size_t>(level->skyNode)].mesh)]
            .handle;
    for (std::size_t i = 0; i < frame.draws.size(); ++i) {
        // Comparing the two conditions checks both ways: the sky mesh is drawn in the first pass
        // only, and nothing else is drawn there.
        EXPECT_EQ(frame.draws[i].mesh == skyMesh, renderer.passes[i] == 1) << i;
        EXPECT_EQ(frame.draws[i].minMipLevel, 1) << i;
    }

    // Cars and effects drawn in the callback share the level's context.
    EXPECT_EQ(seen.renderer, &renderer);
    EXPECT_EQ(seen.view, main.view);
    EXPECT_EQ(seen.cameraPos, main.cameraPos);
    EXPECT_EQ(seen.specular, &level->specular);
    EXPECT_EQ(seen.lod, 0);
    EXPECT_EQ(seen.minMip, 1);
    EXPECT_TRUE(seen.anisotropic);
    // The highlight is scaled against the level's own sun, not the night's.
    expectClose(seen.specularScale, {1 / kSunColour[0], 1 / kSunColour[1], 1 / kSunColour[2]}, 1e-4f);
}

// Covers the fallbacks: no sky node, no directional light, a viewport without height and no
// callback.
TEST(LevelLighting, DrawingALevelWithoutSkyOrSun) {
    tvx::test::SampleWorld world;
    PassRecorder renderer;
    AssetCache cache(&renderer, &world.vfs);
    qvt::LevelBuilder b;
    b.root("BARE", {0, 0, 0}, {0, 0, 0});
    b.levelRoot("BARE", 1);
    world.archive->add("levels\\BARE.LVL", b.write());
    std::string error;
    const auto level = loadLevel(cache, "BARE.LVL", error);
    ASSERT_TRUE(level) << error;
    Float3 scale{};
    ASSERT_TRUE(renderer.beginFrame({0, 0, 0, 1}));
    // With height 0 the aspect ratio would be a division by zero; the first set of parameters
    // below must use 1 instead.
    level->draw(renderer, Camera{}, {0, 0, 200, 0}, [&](const DrawContext& c) { scale = c.specularScale; });
    level->draw(renderer, Camera{}, {0, 0, 200, 100}, nullptr);
    renderer.endFrame();
    const auto& frame = renderer.frames().back();
    // Without a sky the first pass is left out, so two draws set parameters twice, not four times.
    ASSERT_EQ(frame.params.size(), 2u) << "one pass per draw";
    EXPECT_EQ(frame.params[0].proj, Camera{}.projection(1)) << "no height: aspect 1";
    // Without a sun there is no colour to divide by; the scale stops at 1000, the reciprocal of
    // 0.001, rather than becoming infinite.
    expectClose(scale, {1000, 1000, 1000}, 0.001f);
}

// The strip with both cars and the smoke, at night (lamps and owner lights
// sorted every frame) and by day with the sun's shadow.
TEST(LevelLighting, DrawingTheStripWithItsCarsAllocatesNothingOnceWarm) {
    tvx::test::SampleWorld world;
    tvx::test::DiscardingRenderer renderer;
    tvx::test::StripScene strip(renderer, world.vfs);
    std::string error;
    ASSERT_TRUE(strip.load(error)) << error;
    strip.startSmoke();
    // Three owner lights leave 13 places, so at night the lamps must be chosen and merged in each
    // frame.
    strip.level->spotLights.resize(3);
    const Camera camera = Camera::lookAt({3, 1.5f, -8}, {-0.3f, 0.2f, -4}, {0, 1, 0});
    for (const double hour : {0.0, 12.0}) {
        strip.setHour(hour);
        // Sixty frames let buffers that are kept between frames grow to their working size. This
        // is repeated for each hour, since night and day take different paths.
        for (int i = 0; i < 60; ++i) {
            strip.run(1);
            ASSERT_TRUE(strip.drawFrame(renderer, camera, {0, 0, 800, 600}));
        }
        // Counting starts only after the warm-up, and the ten frames measured call the level's
        // draw directly, leaving the simulation step out of the count.
        const std::size_t before = tvx::test::heapAllocations();
        const std::uint64_t drawsBefore = renderer.draws;
        for (int i = 0; i < 10; ++i) strip.level->draw(renderer, camera, {0, 0, 800, 600}, strip.drawParts);
        EXPECT_EQ(tvx::test::heapAllocations() - before, 0u) << "at hour " << hour;
        // Guards against an empty success: more than 1000 items in ten frames shows that the scene
        // really was drawn while nothing was allocated.
        EXPECT_GT(renderer.draws - drawsBefore, 10u * 100);
    }
}

}  // namespace
}  // namespace tvx::scene
