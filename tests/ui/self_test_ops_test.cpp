// The menus' self-test operations on the runtime's test page, drawn through
// the recording renderer: their messages in rows of steps (golden files),
// the settings check that writes nothing, and the resampling of references.

#include "ui/self_test_ops.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/image.h"
#include "core/settings.h"
#include "devtools/registry.h"
#include "menu_fixture.h"
#include "scenario_golden.h"

namespace tvx::ui::test {
namespace {

namespace fs = std::filesystem;
const fs::path kData = TVX_UI_TEST_DATA;

class MenuSelfTestOps : public MenuTest {
protected:
    // The context gets plain pointers to the renderer and the menus, both of which the fixture
    // must keep alive while steps run. The draw callback ignores the renderer it is handed and
    // advances the menus by a fixed 1/60 s on an 800 x 600 window, so the golden messages don't
    // depend on real time.
    void SetUp() override {
        startOnTestPage();
        registerSelfTestOps();
        context.renderer = &renderer;
        context.backend = "opengl";
        context.drawFrame = [this](render::IRenderer&) { menus->frame(1.0 / 60.0, 800, 600); };
        context.services[std::type_index(typeid(MenuSystem))] = menus.get();
    }
    std::string run(const std::string& name) { return tvx::test::runGoldenSteps(kData, name, context, saves.path()); }

    // Declared in the derived class, so it is destroyed before the inherited menus and renderer it
    // points to.
    devtools::Context context;
};

TEST_F(MenuSelfTestOps, DrivingAndChecking) {
    tvx::test::expectGoldenOutput(kData, "ui_ops", run("ui_ops"));
    // The check of the saved record reads only: the missing file stays missing.
    EXPECT_FALSE(fs::exists(saves / "SETTINGS.CFG"));
    EXPECT_EQ(menus->cursorX, 767);
    EXPECT_EQ(menus->cursorY, 583);
}

TEST_F(MenuSelfTestOps, ReleasedImagesComeBackWhenNextDrawn) {
    // One frame has to be drawn first, because images are uploaded when they are first used;
    // without it there would be nothing to release.
    menus->frame(1.0 / 60.0, 800, 600);
    const std::size_t drawn = renderer.liveTextures();
    ASSERT_GT(drawn, 0u);
    const devtools::StepResult r = (*devtools::findOp("ui_release_images"))(context, nlohmann::json::object());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, std::to_string(drawn) + " images released");
    EXPECT_EQ(renderer.liveTextures(), 0u);
    menus->frame(1.0 / 60.0, 800, 600);
    EXPECT_EQ(renderer.liveTextures(), drawn);
}

TEST_F(MenuSelfTestOps, SettingsPointers) {
    core::Settings settings;
    settings.display.width = 800;
    menus->coreSettings = &settings;
    menus->settingsPath = saves / "settings.json";
    // Written before the steps run, so that they find a settings file that agrees with the
    // settings in memory.
    menus->saveSettingsJson();
    tvx::test::expectGoldenOutput(kData, "ui_settings", run("ui_settings"));
}

TEST_F(MenuSelfTestOps, SoundEventOrders) {
    // The events are put in by hand, so the golden output depends on this order alone. The steps
    // have to use up the whole list, which the last check proves.
    sounds.events = {{'P', 3}, {'I', 21}, {'P', -1}};
    tvx::test::expectGoldenOutput(kData, "ui_sounds", run("ui_sounds"));
    EXPECT_TRUE(sounds.events.empty());
}

TEST_F(MenuSelfTestOps, References) {
    menus->frame(1.0 / 60.0, 800, 600);
    core::Image frame;
    ASSERT_TRUE(renderer.readback(frame.pixels, frame.width, frame.height));
    // Four references cover the cases: the frame itself under a name ending in the context's
    // backend, one of another size, one of another colour, and a file that is no PNG at all.
    const fs::path refs = saves / "refs";
    fs::create_directories(refs);
    context.inputDir = refs;
    std::string error;
    ASSERT_TRUE(core::writePng(refs / "same_opengl.png", frame, error)) << error;
    core::Image small{400, 300, {}};
    // Repeats the frame's first pixel over all 400 x 300 pixels. A single colour looks the same
    // after any resampling, so the result depends on the colour and not on which source pixels are
    // chosen.
    for (int i = 0; i < 400 * 300; ++i) small.pixels.insert(small.pixels.end(), frame.pixels.begin(), frame.pixels.begin() + 4);
    ASSERT_TRUE(core::writePng(refs / "small.png", small, error)) << error;
    core::Image white{8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 255)};
    ASSERT_TRUE(core::writePng(refs / "white.png", white, error)) << error;
    tvx::test::writeFile(refs / "broken.png", std::string("not a picture"));
    tvx::test::expectGoldenOutput(kData, "ui_references", run("ui_references"));
}

TEST(MenuSelfTestOpsWithoutMenus, EveryOperationRefuses) {
    registerSelfTestOps();
    devtools::Context context;
    // The bad "x" is there on purpose: the refusal must name the missing menu system, which shows
    // that the menus are looked up before the arguments are read.
    for (const char* op : {"ui_goto", "ui_move", "ui_click", "ui_key", "ui_title", "ui_expect_screen",
                           "ui_text_contains", "ui_expect_option", "ui_expect_setting", "ui_expect_profiles",
                           "ui_expect_no_missing_screens", "audio_events", "ui_loading"}) {
        const devtools::StepResult r = (*devtools::findOp(op))(context, nlohmann::json{{"op", op}, {"x", "bad"}});
        EXPECT_FALSE(r.ok) << op;
        EXPECT_EQ(r.message, "no menu system in this run") << op;
    }
    // This operation asks for the renderer first, so the same empty context gives another message.
    const devtools::StepResult r = (*devtools::findOp("ui_compare_reference"))(context, nlohmann::json::object());
    EXPECT_EQ(r.message, "needs a renderer");
}

TEST(ReferenceResampling, NearestNeighbourToTheFrameSize) {
    // An 800 x 600 reference whose pixel tells its own column and row.
    core::Image reference{800, 600, {}};
    reference.pixels.resize(800 * 600 * 4);
    for (std::uint32_t y = 0; y < 600; ++y) {
        for (std::uint32_t x = 0; x < 800; ++x) {
            // Columns and rows go beyond 255, so each takes two bytes, low byte first: column 799
            // is 0x31F and is stored as 0x1F, 0x03.
            std::uint8_t* p = &reference.pixels[(y * 800 + x) * 4];
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(x >> 8);
            p[2] = static_cast<std::uint8_t>(y);
            p[3] = static_cast<std::uint8_t>(y >> 8);
        }
    }
    // Reads back from an output pixel which column and row of the reference it was copied from.
    const auto source = [](const std::vector<std::uint8_t>& out, std::uint32_t width, std::uint32_t x,
                           std::uint32_t y) {
        const std::uint8_t* p = &out[(y * width + x) * 4];
        return std::pair<std::uint32_t, std::uint32_t>(p[0] | p[1] << 8, p[2] | p[3] << 8);
    };
    const std::vector<std::uint8_t> doubled = resampleNearest(reference, 1600, 1200);
    ASSERT_EQ(doubled.size(), 1600u * 1200 * 4);
    // Doubling maps x to x / 2 rounded down, so 0 and 1 share source column 0, and the last pixel
    // 1599, 1199 comes from 799, 599, the last one of the reference.
    for (const auto& [x, y] : {std::pair{0u, 0u}, {1u, 1u}, {2u, 3u}, {1599u, 1199u}, {801u, 600u}}) {
        EXPECT_EQ(source(doubled, 1600, x, y), std::make_pair(x / 2, y / 2)) << x << "," << y;
    }
    const std::vector<std::uint8_t> wider = resampleNearest(reference, 1024, 768);
    // The division cuts off and does not round: x = 5 gives 4000 / 1024 = 3.9 and takes column 3.
    // The far corner 1023 gives 799.2 and so stays inside the reference.
    for (const auto& [x, y] : {std::pair{0u, 0u}, {5u, 5u}, {1023u, 767u}, {640u, 384u}}) {
        EXPECT_EQ(source(wider, 1024, x, y), std::make_pair(x * 800 / 1024, y * 600 / 768)) << x << "," << y;
    }
    // A zero size has to give an empty result, not a division by zero.
    EXPECT_TRUE(resampleNearest(reference, 0, 600).empty());
}

}  // namespace
}  // namespace tvx::ui::test
