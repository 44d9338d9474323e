/*
 * Runs the built-in scenario operations one step at a time and compares both the verdict and the
 * exact message. A step is a JSON object whose "op" selects a registered function; the function
 * works on a Context that carries the mounted game files, the renderer, the folders and the last
 * frame read back. That context outlives the step, so the order of steps within a test matters.
 * Two fixtures supply it, one with a folder of game files and one with a recording renderer, and
 * the last test sends a whole scenario file through the runner.
 */
#include "devtools/builtin_ops.h"

#include <gtest/gtest.h>

#include "core/archive.h"
#include "core/image.h"
#include "core/vfs.h"
#include "devtools/registry.h"
#include "devtools/scenario_runner.h"
#include "temp_dir.h"
#include "test_ops.h"

namespace tvx::devtools {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tvx::test::RecordingRenderer;
using tvx::test::TempDir;
using tvx::test::writeFile;

// Takes the same path as a scenario: look up the name, then call the function. Registration runs
// on each call, so it has to tolerate being repeated.
StepResult call(Context& context, const json& step) {
    registerBuiltinOps();
    const OpFunction* op = findOp(step.at("op").get<std::string>());
    // Throws so that a misspelt name in a test stops it, instead of looking like an operation that
    // failed.
    if (!op) throw std::logic_error("not registered");
    return (*op)(context, step);
}

struct Expect {
    json step;
    bool ok;
    std::string message;
};

// Runs the cases in order on one context, so frames drawn by one are visible to the next. The
// dumped step tells which row went wrong.
void expectAll(Context& context, const std::vector<Expect>& cases) {
    for (const Expect& c : cases) {
        const StepResult r = call(context, c.step);
        EXPECT_EQ(r.ok, c.ok) << c.step.dump();
        EXPECT_EQ(r.message, c.message) << c.step.dump();
    }
}

// A folder of game files mounted as the only archive.
struct GameFiles {
    // The order of these members matters: context points at vfs, and vfs holds an archive on dir.
    // Destruction runs in reverse, so nothing outlives what it refers to.
    TempDir dir;
    core::Vfs vfs;
    Context context;

    GameFiles() {
        writeFile(dir / "abc.bin", std::string("abc"));
        writeFile(dir / "empty.bin", std::string());
        writeFile(dir / "sub/b.txt", std::string("b"));
        writeFile(dir / "sub/deep/c.txt", std::string("c"));
        // The lines differ for a purpose: two numbers on either side of the float tolerance, a key
        // without a value ahead of one that has it, a number followed by a word, and a key with a
        // space in it.
        writeFile(dir / "cfg/table.ini", std::string("Speed\t0.50004\n"
                                                     "Drift\t0.5002\n"
                                                     "Short\n"
                                                     "short\tlong enough\n"
                                                     "Count\t42 horses\n"
                                                     "Mixed Case\tValue One\n"));
        core::Image image;
        image.width = 3;
        image.height = 2;
        // 3 * 2 pixels of four bytes each make 24.
        image.pixels.assign(24, 128);
        std::string error;
        // Throws because the fatal gtest assertions return from the function, which a constructor
        // does not allow.
        if (!core::writePng(dir / "pic.png", image, error)) throw std::runtime_error(error);
        writeFile(dir / "broken.png", std::string("not a picture"));
        auto archive = core::openDirArchive(dir.path(), error);
        if (!archive) throw std::runtime_error(error);
        vfs.mount(std::move(archive));
        context.vfs = &vfs;
    }
};

TEST(BuiltinOpsTest, GameDataOpsNeedGameData) {
    Context context;
    for (const char* op : {"vfs_read", "vfs_list_count", "ini_get", "image_decode"}) {
        // The steps leave out their other fields on purpose. The check for mounted data must come
        // first, or the missing "path" would throw instead of giving this message.
        const StepResult r = call(context, {{"op", op}});
        EXPECT_FALSE(r.ok) << op;
        EXPECT_EQ(r.message, "no game data mounted (VFS unavailable)") << op;
    }
}

TEST(BuiltinOpsTest, VfsRead) {
    GameFiles g;
    // The expected crc may be a number or a hexadecimal string, with or without 0x and in either
    // case. A short one is padded in the message, so "1" is shown as 00000001.
    expectAll(g.context, {
        {{{"op", "vfs_read"}, {"path", "abc.bin"}}, true, "3 bytes crc 352441c2"},
        {{{"op", "vfs_read"}, {"path", "ABC.BIN"}, {"size", 3}, {"crc", 0x352441c2}}, true, "3 bytes crc 352441c2"},
        {{{"op", "vfs_read"}, {"path", "abc.bin"}, {"crc", "352441c2"}}, true, "3 bytes crc 352441c2"},
        {{{"op", "vfs_read"}, {"path", "abc.bin"}, {"crc", "0x352441C2"}}, true, "3 bytes crc 352441c2"},
        {{{"op", "vfs_read"}, {"path", "abc.bin"}, {"size", 4}}, false, "abc.bin: size 3 != expected 4"},
        {{{"op", "vfs_read"}, {"path", "abc.bin"}, {"crc", "1"}}, false, "abc.bin: crc 352441c2 != expected 00000001"},
        {{{"op", "vfs_read"}, {"path", "empty.bin"}}, true, "0 bytes crc 00000000"},
        {{{"op", "vfs_read"}, {"path", "gone.bin"}}, false, "gone.bin: not found or unreadable"},
    });
    // A badly written step throws, whereas a check that does not hold returns a failed result; the
    // two must not be mixed up.
    EXPECT_THROW(call(g.context, {{"op", "vfs_read"}, {"path", "abc.bin"}, {"crc", 1.5}}), json::type_error);
    EXPECT_THROW(call(g.context, {{"op", "vfs_read"}}), json::out_of_range);
}

TEST(BuiltinOpsTest, VfsListCount) {
    GameFiles g;
    // The listing is recursive unless told otherwise: sub holds b.txt and deep/c.txt, hence 2, and
    // 1 without the subfolder. With min 3 and max 1 both limits are broken, and min is reported
    // because it is tested first. An unknown prefix is an empty listing, not an error.
    expectAll(g.context, {
        {{{"op", "vfs_list_count"}, {"prefix", "sub"}}, true, "2 entries"},
        {{{"op", "vfs_list_count"}, {"prefix", "sub"}, {"recursive", false}}, true, "1 entries"},
        {{{"op", "vfs_list_count"}, {"prefix", "sub"}, {"expect", 3}}, false, "2 entries, expected 3"},
        {{{"op", "vfs_list_count"}, {"prefix", "sub"}, {"min", 3}, {"max", 1}}, false, "2 entries < min"},
        {{{"op", "vfs_list_count"}, {"prefix", "sub"}, {"min", 2}, {"max", 1}}, false, "2 entries > max"},
        {{{"op", "vfs_list_count"}, {"prefix", "nothing"}}, true, "0 entries"},
    });
}

TEST(BuiltinOpsTest, IniGet) {
    GameFiles g;
    const json base = {{"op", "ini_get"}, {"path", "cfg/table.ini"}};
    // Merges the fields of one case into a copy of the base step.
    auto with = [&](json extra) {
        json step = base;
        step.update(extra);
        return step;
    };
    // Token 1 is the default and token 0 is the key as spelt in the file. 0.50004 passes for 0.5
    // and 0.5002 does not, so the tolerance lies between 0.00004 and 0.0002. The first "Short"
    // line decides although a later one has a value. With "space" the blank stays inside a token,
    // so "mixed case" is a whole key; "space_tab" splits there and makes "Case" the value.
    expectAll(g.context, {
        {with({{"key", "speed"}}), true, "speed = '0.50004'"},
        {with({{"key", "speed"}, {"index", 0}}), true, "speed = 'Speed'"},
        {with({{"key", "speed"}, {"index", 0}, {"lowercase", true}}), true, "speed = 'speed'"},
        {with({{"key", "speed"}, {"expect_float", 0.5}}), true, "speed = '0.50004'"},
        {with({{"key", "drift"}, {"expect_float", 0.5}}), false, "drift = 0.5002, expected 0.5"},
        {with({{"key", "count"}, {"expect", "42 horses"}, {"expect_int", 42}}), true, "count = '42 horses'"},
        {with({{"key", "count"}, {"expect_int", 41}}), false, "count = 42, expected 41"},
        {with({{"key", "count"}, {"expect", "42"}}), false, "count = '42 horses', expected '42'"},
        {with({{"key", "short"}}), false, "cfg/table.ini: key short (token 1) not found"},
        {with({{"key", "mixed case"}, {"delimiters", "space"}}), true, "mixed case = 'Value One'"},
        {with({{"key", "mixed"}, {"delimiters", "space_tab"}}), true, "mixed = 'Case'"},
        {with({{"key", "speed"}, {"index", 2}}), false, "cfg/table.ini: key speed (token 2) not found"},
        {{{"op", "ini_get"}, {"path", "cfg/none.ini"}, {"key", "x"}}, false, "cfg/none.ini: not found"},
    });
    EXPECT_THROW(call(g.context, base), json::out_of_range) << "key is required";
}

TEST(BuiltinOpsTest, ImageDecode) {
    GameFiles g;
    const StepResult broken = call(g.context, {{"op", "image_decode"}, {"path", "broken.png"}});
    EXPECT_FALSE(broken.ok);
    // rfind with position 0 tests for a prefix. The text after it comes from the decoder and is
    // just required to be there.
    EXPECT_EQ(broken.message.rfind("broken.png: ", 0), 0u) << broken.message;
    EXPECT_GT(broken.message.size(), std::string("broken.png: ").size()) << "carries the decoder's reason";
    expectAll(g.context, {
        {{{"op", "image_decode"}, {"path", "pic.png"}}, true, "3x2"},
        {{{"op", "image_decode"}, {"path", "pic.png"}, {"width", 3}, {"height", 2}}, true, "3x2"},
        {{{"op", "image_decode"}, {"path", "pic.png"}, {"height", 3}}, false, "3x2 differs from expected"},
        {{{"op", "image_decode"}, {"path", "gone.png"}}, false, "gone.png: not found"},
    });
}

// A run with a recording renderer whose frames are a grey the test sets.
struct Drawing {
    // The context keeps pointers to recorder and to this object, so a Drawing must stay where it
    // was built.
    TempDir dir;
    RecordingRenderer recorder;
    Context context;
    float grey = 0.5f;

    Drawing() {
        recorder.width = 8;
        recorder.height = 6;
        // Replaces {backend} in output and reference paths.
        context.backend = "opengl";
        context.renderer = &recorder;
        context.outputDir = dir.path();
        // Same folder as the output, which is what allows a missing reference to be created.
        context.inputDir = dir.path();
        // Reads grey at the time of drawing, so a test can change it between steps.
        context.drawFrame = [this](render::IRenderer& r) { test::drawGrey(r, grey); };
    }
    std::size_t frames() const { return recorder.frames().size(); }
};

TEST(BuiltinOpsTest, WithoutRendererFrameOpsRefuseOrSkip) {
    Context context;
    // Waiting is harmless without a renderer and passes, so a scenario with pauses can still run;
    // operations that need a picture fail.
    expectAll(context, {
        {{{"op", "sleep_frames"}, {"n", 3}}, true, "no renderer"},
        {{{"op", "render_frames"}}, false, "no renderer"},
        {{{"op", "screenshot"}, {"path", "a.png"}}, false, "screenshot needs a renderer"},
        {{{"op", "compare_screenshot"}, {"reference", "a.png"}}, false, "compare_screenshot needs a renderer"},
    });
}

TEST(BuiltinOpsTest, RenderAndSleepFrames) {
    Drawing d;
    // "n" wins over "count" when both are given: 2 frames, then the default of 1, which makes the
    // 3 checked below.
    expectAll(d.context, {
        {{{"op", "render_frames"}, {"count", 5}, {"n", 2}}, true, "2 frames, 8x6"},
        {{{"op", "render_frames"}}, true, "1 frames, 8x6"},
    });
    EXPECT_EQ(d.frames(), 3u);
    // Emptied so that a readback during the sleep would be noticed.
    d.context.lastFrame.clear();
    // Four frames bring the total to 7. The negative count draws none and still passes.
    expectAll(d.context, {{{{"op", "sleep_frames"}, {"count", 4}}, true, ""}, {{{"op", "sleep_frames"}, {"n", -1}}, true, ""}});
    EXPECT_EQ(d.frames(), 7u);
    EXPECT_TRUE(d.context.lastFrame.empty()) << "sleeping reads nothing back";

    // The draw callback may leave the run without a renderer.
    int drawn = 0;
    // Takes the renderer away during the second frame. The sleep has to look at the context again
    // before the third, or it would draw through a null pointer.
    d.context.drawFrame = [&](render::IRenderer& r) {
        test::drawGrey(r, 0.0f);
        if (++drawn == 2) d.context.renderer = nullptr;
    };
    expectAll(d.context, {{{{"op", "sleep_frames"}, {"n", 5}}, false, "no renderer after 2 of 5 frames"}});
    EXPECT_EQ(drawn, 2);
}

TEST(BuiltinOpsTest, SleepFramesAdvancesTheAskedTimeOnlyWhileItSleeps) {
    Drawing d;
    d.context.frameSeconds = 1.0 / 60.0;
    std::vector<double> seen;
    d.context.drawFrame = [&](render::IRenderer& r) {
        test::drawGrey(r, 0.0f);
        // Records the step length in force while a frame is drawn, which is where an override has
        // to be visible.
        seen.push_back(d.context.frameSeconds);
    };
    expectAll(d.context, {
        {{{"op", "sleep_frames"}, {"n", 2}, {"frame_seconds", 0.1}}, true, ""},
        {{{"op", "sleep_frames"}, {"n", 1}}, true, ""},
        {{{"op", "sleep_frames"}, {"n", 1}, {"frame_seconds", 0}}, false, "frame_seconds 0 is not above 0"},
        {{{"op", "sleep_frames"}, {"n", 1}, {"frame_seconds", -0.5}}, false, "frame_seconds -0.5 is not above 0"},
    });
    // Two frames at the asked 0.1 and one at the usual step. The two refused steps add nothing, so
    // they were turned down before drawing.
    EXPECT_EQ(seen, (std::vector<double>{0.1, 0.1, 1.0 / 60.0}));
    EXPECT_DOUBLE_EQ(d.context.frameSeconds, 1.0 / 60.0);

    // A wait cut short by a lost renderer still gives the run its step back.
    d.context.drawFrame = [&](render::IRenderer&) { d.context.renderer = nullptr; };
    // The override of 0.25 is active when the renderer vanishes in frame 1 of 3, so this early way
    // out must restore the old value too.
    expectAll(d.context, {{{{"op", "sleep_frames"}, {"n", 3}, {"frame_seconds", 0.25}}, false,
                           "no renderer after 1 of 3 frames"}});
    EXPECT_DOUBLE_EQ(d.context.frameSeconds, 1.0 / 60.0);
}

TEST(BuiltinOpsTest, ScreenshotDrawsOnlyWhenNoFrameWasReadBack) {
    Drawing d;
    // Nothing has been read back yet, so the operation draws a frame itself; the subfolders in the
    // path did not exist before.
    const StepResult first = call(d.context, {{"op", "screenshot"}, {"path", "shots/{backend}/first.png"}});
    ASSERT_TRUE(first.ok) << first.message;
    EXPECT_EQ(first.message, (d.dir / "shots/opengl/first.png").string());
    EXPECT_EQ(d.frames(), 1u);

    // A new grey would show up in the picture if the second screenshot drew again.
    d.grey = 1.0f;
    ASSERT_TRUE(call(d.context, {{"op", "screenshot"}, {"path", "second.png"}}).ok);
    EXPECT_EQ(d.frames(), 1u) << "writes the frame read back before";
    std::string error;
    const auto written = core::loadImageFile(d.dir / "second.png", error);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(written->width, 8);
    EXPECT_EQ(written->height, 6);
    EXPECT_EQ(written->pixels, d.context.lastFrame);

    // An absolute path, a direct climb, and one that enters a folder first but still ends above
    // the output folder.
    for (const char* path : {"/tmp/x.png", "../x.png", "a/../../x.png"}) {
        const StepResult r = call(d.context, {{"op", "screenshot"}, {"path", path}});
        EXPECT_FALSE(r.ok) << path;
        EXPECT_EQ(r.message.rfind("refused output path '", 0), 0u) << r.message;
    }
}

TEST(BuiltinOpsTest, CompareScreenshotAgainstReference) {
    Drawing d;
    const json update = {{"op", "compare_screenshot"}, {"reference", "refs/{backend}.png"}, {"update", true}};
    const StepResult created = call(d.context, update);
    EXPECT_TRUE(created.ok);
    EXPECT_EQ(created.message, "reference created: " + (d.dir / "refs/opengl.png").string());
    // The reference exists now, so the same step compares. Identical pictures have no error, which
    // makes the signal-to-noise ratio infinite.
    EXPECT_EQ(call(d.context, update).message, "rmse 0.000 psnr inf dB max 0");

    // A changed picture fails, and "update" leaves the reference as it is.
    d.grey = 0.6f;
    // Reads back a frame in the new grey, which the comparison then uses.
    ASSERT_TRUE(call(d.context, {{"op", "render_frames"}}).ok);
    const StepResult changed = call(d.context, update);
    EXPECT_FALSE(changed.ok);
    // 0.5 becomes 128 and 0.6 becomes 153, a difference of 25 in the grey. Being uniform, it is
    // both the rmse and the maximum, and 20 * log10(255 / 25) gives 20.17 dB.
    EXPECT_EQ(changed.message, "rmse 25.000 psnr 20.17 dB max 25");
    // A tolerance of 30 accepts an rmse of 25, but does not rescue it from a max_rmse of 20. In
    // the third row the rmse is within its limit, yet 20.17 dB falls short of min_psnr, and one
    // broken limit is enough to fail.
    expectAll(d.context, {
        {{{"op", "compare_screenshot"}, {"reference", "refs/opengl.png"}, {"tolerance", 30}}, true,
         "rmse 25.000 psnr 20.17 dB max 25"},
        {{{"op", "compare_screenshot"}, {"reference", "refs/opengl.png"}, {"tolerance", 30}, {"max_rmse", 20}},
         false, "rmse 25.000 psnr 20.17 dB max 25"},
        {{{"op", "compare_screenshot"}, {"reference", "refs/opengl.png"}, {"max_rmse", 30}, {"min_psnr", 21}},
         false, "rmse 25.000 psnr 20.17 dB max 25"},
        {{{"op", "compare_screenshot"}, {"reference", "refs/none.png"}}, false,
         "reference missing: " + (d.dir / "refs/none.png").string()},
    });

    // Pictures of different size have no pixel-by-pixel error, so the sizes are reported in place
    // of the figures.
    d.recorder.width = 4;
    ASSERT_TRUE(call(d.context, {{"op", "render_frames"}}).ok);
    expectAll(d.context, {{{{"op", "compare_screenshot"}, {"reference", "refs/opengl.png"}}, false,
                           "size 4x6 != reference 8x6"}});

    writeFile(d.dir / "refs/bad.png", std::string("no picture"));
    const StepResult bad = call(d.context, {{"op", "compare_screenshot"}, {"reference", "refs/bad.png"}});
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.message.empty());
}

TEST(BuiltinOpsTest, ReferencesStayInsideTheirFolders) {
    Drawing d;
    const StepResult climbing = call(d.context, {{"op", "compare_screenshot"}, {"reference", "../ref.png"}});
    EXPECT_EQ(climbing.message,
              "refused input path '../ref.png': it must be a relative path that stays inside the scenario's folder");

    // The scenario's folder lies outside the output folder: no reference is
    // written there.
    TempDir scenarios;
    // From here on, references are looked up in one folder while writing is confined to another.
    d.context.inputDir = scenarios.path();
    const StepResult outside =
        call(d.context, {{"op", "compare_screenshot"}, {"reference", "ref.png"}, {"update", true}});
    EXPECT_FALSE(outside.ok);
    EXPECT_EQ(outside.message, "refused to create reference " + (scenarios / "ref.png").string() +
                                   ": it lies outside the output folder " + d.dir.path().string());
    // The message alone would not prove that nothing was written before the refusal.
    EXPECT_FALSE(fs::exists(scenarios / "ref.png"));
}

TEST(BuiltinOpsTest, ScenarioOnTheSampleGame) {
    TempDir dir;
    const auto vfs = test::mountSampleGame(dir / "game");
    writeFile(dir / "data.json", json{{"name", "sample data"}, {"steps", test::sampleGameDataSteps()}}.dump());
    Context base;
    // A borrowed pointer: the local vfs above keeps ownership and outlives the run.
    base.vfs = vfs.get();
    registerBuiltinOps();
    testing::internal::CaptureStdout();
    // No backend is chosen, which is why the report below says "none". The exit code 0 means that
    // the steps passed.
    const int code = runScenario(dir / "data.json", std::nullopt, base, {});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << out;
    // The line is matched in two pieces because the time between them changes from run to run. The
    // #6 ties this check to the order of the sample steps.
    EXPECT_NE(out.find("[PASS] sample data/none #6 image_decode ("), std::string::npos) << out;
    EXPECT_NE(out.find(" ms) 800x600\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace tvx::devtools
