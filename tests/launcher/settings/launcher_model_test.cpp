// The launcher's fields, choices and value texts, and its settings files.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include "core/settings.h"
#include "input/input_config.h"
#include "launcher/launcher.h"
#include "launcher/launcher_model.h"
#include "launcher_fixtures.h"
#include "scoped_env.h"
#include "small_disk.h"
#include "temp_dir.h"

namespace tvx::launcher {
namespace {

namespace fs = std::filesystem;
using tvx::test::readFile;
using tvx::test::TempDir;
using tvx::test::writeFile;

// Drops the labels, so a test can compare a whole choice list, order included, by its stored
// values alone.
std::vector<std::string> values(const std::vector<Choice>& choices) {
    std::vector<std::string> out;
    for (const Choice& c : choices) out.push_back(c.value);
    return out;
}

// A model over its own settings in a temporary folder.
struct ModelFixture : ::testing::Test {
    // Declared before the model and so destroyed after it: the model works on these settings
    // through a pointer and on files in this folder.
    TempDir dir;
    core::Settings settings;
    std::unique_ptr<Model> model;

    ModelPaths paths() const { return {dir / "settings.json", dir / "saves", dir / "input.json"}; }
    // A second call replaces the model but keeps the settings and the files of the first, which is
    // how a test reopens a folder. The model holds a pointer to settings, so tests may change a
    // value there and see it in the next model call.
    void build(std::optional<fs::path> found = std::nullopt) { model = loadLauncherModel(&settings, paths(), found); }
};

TEST(LauncherFields, KeysLabelsAndKinds) {
    EXPECT_EQ(launcherFieldIndex("quit"), 28);
    EXPECT_EQ(launcherFieldIndex("game_dir"), 0);
    // Keys match exactly, with no folding of case and no trimming. A miss has to be an empty
    // optional rather than 0, because 0 is the index of game_dir.
    for (const char* bad : {"QUIT", "", "quit "}) EXPECT_FALSE(launcherFieldIndex(bad)) << bad;
    for (int i = 0; i < kFieldCount; ++i) EXPECT_EQ(launcherFieldIndex(launcherFieldKey(i)), i);
    // One past quit (28) and one below the first field both give an empty label instead of reading
    // out of range.
    EXPECT_EQ(fieldLabel(29), "");
    EXPECT_EQ(fieldLabel(-1), "");
    // Pins the border between the two kinds: 21 is the last field with a value here and 22 the
    // first action.
    EXPECT_FALSE(isActionField(21));
    EXPECT_TRUE(isActionField(22));
    EXPECT_EQ(multiplierLabel(1, "Off"), "Off");
    EXPECT_EQ(multiplierLabel(8, "Off"), "8x");
}

TEST_F(ModelFixture, ChoiceListsFollowTheCurrentValues) {
    build();
    // 100 is not one of the standard limits, so it is put in by size between 75 and 120, at index
    // 4. A limit already listed, as 60 below, adds nothing and leaves the eight standard ones.
    settings.display.fpsLimit = 100;
    const std::vector<Choice> fps = fieldChoices(*model, kFpsLimit);
    EXPECT_EQ(values(fps), (std::vector<std::string>{"0", "30", "60", "75", "100", "120", "144", "165", "240"}));
    EXPECT_EQ(fps[4].label, "100 fps");
    EXPECT_EQ(fps[0].label, "Unlimited");
    settings.display.fpsLimit = 60;
    EXPECT_EQ(fieldChoices(*model, kFpsLimit).size(), 8u);

    struct Row {
        float max;
        float current;
        std::vector<std::string> want;
    };
    // The list doubles from 1 up to what the device allows. A current value of 8 is kept although
    // the maximum is 4, a maximum just short of 2 still offers 2, and a maximum of 0 leaves 1.
    const Row rows[] = {{16.0f, 1.0f, {"1", "2", "4", "8", "16"}},
                        {4.0f, 8.0f, {"1", "2", "4", "8"}},
                        {1.995f, 1.0f, {"1", "2"}},
                        {0.0f, 1.0f, {"1"}}};
    for (const Row& row : rows) {
        model->maxAnisotropy = row.max;
        settings.renderer.anisotropy = row.current;
        EXPECT_EQ(values(fieldChoices(*model, kAnisotropy)), row.want) << row.max;
    }

    // A stored device that is not connected stays selectable at the end and is marked absent:
    // default, Speakers and Headset make three. With no device stored, only the first two remain.
    model->audioDevices = {"Speakers"};
    settings.audio.device = "Headset";
    const std::vector<Choice> devices = fieldChoices(*model, kAudioDevice);
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].label, "System default");
    EXPECT_EQ(devices[2].value, "Headset");
    EXPECT_EQ(devices[2].label, "Headset (absent)");
    settings.audio.device.clear();
    EXPECT_EQ(fieldChoices(*model, kAudioDevice).size(), 2u);
    EXPECT_TRUE(fieldChoices(*model, kGameDir).empty());
    EXPECT_TRUE(fieldChoices(*model, kLaunch).empty());
}

TEST_F(ModelFixture, ValueTextsAndHugeStoredNumbers) {
    build();
    struct Row {
        float volume;
        const char* text;
    };
    // Volume is shown in steps of ten, rounded to the nearest: 0.84 is 8.4 tenths and gives 80,
    // 0.85 rounds up to 90. For 1e30 the tenths are held at 2147483647 before the multiplication
    // by ten, so the text is that number with a 0 added and not an overflow.
    for (const Row& row : {Row{0.8f, "80"}, Row{0.84f, "80"}, Row{0.85f, "90"}, Row{1e30f, "21474836470"}}) {
        settings.audio.master = row.volume;
        EXPECT_EQ(model->valueText(kMasterVolume), row.text) << row.volume;
    }
    // Too large for an int as well, so the text stops at the largest one. The choice list must not
    // keep doubling towards such a value; it has five entries.
    settings.renderer.anisotropy = 1e20f;
    EXPECT_EQ(model->valueText(kAnisotropy), "2147483647");
    EXPECT_EQ(values(fieldChoices(*model, kAnisotropy)).size(), 5u);
    // A distance without a name of its own is shown as the bare number. Stepping back from it
    // lands on 1.0, which is shown by name.
    settings.renderer.fogDistance = 0.75f;
    EXPECT_EQ(model->displayText(kFogDistance), "0.75");
    ASSERT_TRUE(model->cycle(kFogDistance, -1));
    EXPECT_EQ(settings.renderer.fogDistance, 1.0f);
    EXPECT_EQ(model->displayText(kFogDistance), "Original");
    // A negative number in the record still gives a name: -3 reads as wheel, the choice that is
    // stored as 3.
    model->blob->entry(kControllerEntry).value = -3;
    EXPECT_EQ(model->valueText(kController), "wheel");
}

TEST_F(ModelFixture, SetAndCycleAcceptOnlyChoices) {
    build();
    // Text is matched without regard to case, but what gets stored is the choice's own lower-case
    // spelling.
    EXPECT_TRUE(model->setFromText(kRenderer, "VULKAN"));
    EXPECT_EQ(settings.renderer.backend, "vulkan");
    // The percent sign is optional. 55 lies between two steps of ten, so it is refused and the
    // volume keeps its 0.5.
    EXPECT_TRUE(model->setFromText(kMasterVolume, "50%"));
    EXPECT_FLOAT_EQ(settings.audio.master, 0.5f);
    EXPECT_FALSE(model->setFromText(kMasterVolume, "55"));
    EXPECT_FLOAT_EQ(settings.audio.master, 0.5f);
    // Spaces and a capital X are accepted, and one text sets both width and height.
    EXPECT_TRUE(model->setFromText(kResolution, "1280 X 720"));
    EXPECT_EQ(settings.display.width, 1280);
    EXPECT_EQ(settings.display.height, 720);
    EXPECT_FALSE(model->setFromText(kLaunch, "LAUNCH"));

    // Vulkan is the last renderer, so a step forward wraps to auto and a step back returns to
    // vulkan.
    ASSERT_TRUE(model->cycle(kRenderer, 1));
    EXPECT_EQ(settings.renderer.backend, "auto");
    ASSERT_TRUE(model->cycle(kRenderer, -1));
    EXPECT_EQ(settings.renderer.backend, "vulkan");
    // From a value that is not in the list there is no neighbour to step to: the renderer goes to
    // the first choice even when stepping back, and so does controller 7 below when stepping
    // forward.
    settings.renderer.backend = "metal";
    ASSERT_TRUE(model->cycle(kRenderer, -1));
    EXPECT_EQ(settings.renderer.backend, "auto");

    model->blob->entry(kControllerEntry).value = 7;
    ASSERT_TRUE(model->cycle(kController, 1));
    EXPECT_EQ(model->blob->entry(kControllerEntry).value, 0);
    EXPECT_FALSE(model->cycle(kGameDir, 1));

    // Every change is on disk at once.
    core::Settings stored;
    std::string error;
    ASSERT_TRUE(core::loadSettingsJson(dir / "settings.json", stored, error)) << error;
    EXPECT_EQ(stored.renderer.backend, "auto");
    input::InputConfig config;
    // The controller is kept twice, in the settings record and in input.json. Both hold 0 after
    // the cycle, and the cleared inputDirty shows that no input change is waiting to be written.
    ASSERT_TRUE(input::loadInputConfig(dir / "input.json", config, error)) << error;
    EXPECT_EQ(config.controller, 0);
    EXPECT_FALSE(model->inputDirty);
}

TEST_F(ModelFixture, ResolutionListAndGpuLine) {
    build();
    using R = std::vector<Resolution>;
    settings.display.width = 1024;
    settings.display.height = 768;
    // Without display modes the model falls back on seven built-in sizes, and 1024x768 is among
    // them. 1000x700 is not, so it becomes an eighth entry, sorted into second place.
    model->displayModeList({});
    EXPECT_EQ(model->resolutions.size(), 7u);
    settings.display.width = 1000;
    settings.display.height = 700;
    model->displayModeList({});
    ASSERT_EQ(model->resolutions.size(), 8u);
    EXPECT_EQ(model->resolutions[1], (Resolution{1000, 700}));
    settings.display.width = 1024;
    settings.display.height = 768;
    // Reported modes replace the built-in sizes. They are given here largest first and come out
    // smallest first, with the current size added because the display did not list it.
    model->displayModeList(R{{2560, 1440}, {1920, 1080}});
    EXPECT_EQ(model->resolutions, (R{{1024, 768}, {1920, 1080}, {2560, 1440}}));

    EXPECT_EQ(model->gpuLine(), "GPU: not detected");
    settings.renderer.backend = "opengl";
    // The renderer asked for is noted along with the one obtained. OpenGL was asked for and vulkan
    // came back, so the line calls OpenGL unavailable. The part of the device name in brackets is
    // left out.
    model->setGpuInfo("vulkan", "llvmpipe (LLVM 15.0.6, 256 bits)", 16.0f);
    EXPECT_EQ(model->gpuLine(), "GPU: llvmpipe on vulkan (OpenGL unavailable)");
    // Auto is content with whichever renderer was obtained, and the comparison with a named one
    // ignores case, so neither adds a remark.
    settings.renderer.backend = "auto";
    EXPECT_EQ(model->gpuLine(), "GPU: llvmpipe on vulkan");
    settings.renderer.backend = "Vulkan";
    EXPECT_EQ(model->gpuLine(), "GPU: llvmpipe on vulkan");
    settings.renderer.backend = "opengl";
    // Now the detection was made for auto, so OpenGL has not been tried. The line can only say
    // that it will be used on launch, not that it is missing.
    model->gpuRequested = "auto";
    EXPECT_EQ(model->gpuLine(), "GPU: llvmpipe on vulkan (OpenGL on launch)");
}

TEST_F(ModelFixture, GameFolderAtConstruction) {
    build();
    EXPECT_EQ(model->gameDataLine(), "No game folder found: Browse to your install, or Import ISO/ZIP");
    EXPECT_EQ(model->valueText(kGameDir), "");
    // Loading creates the settings record in the saves folder at once, while settings.json waits
    // for something to be saved.
    EXPECT_TRUE(fs::exists(dir / "saves" / "SETTINGS.CFG"));
    EXPECT_FALSE(fs::exists(dir / "settings.json"));

    const fs::path& game = test::sampleGameDir();
    build(game);
    EXPECT_TRUE(model->folderCheck.ok);
    // rfind from position 0 tests for a prefix; what follows depends on the sample game's
    // contents.
    EXPECT_EQ(model->gameDataLine().rfind("Game data OK - resource.qrx: ", 0), 0u) << model->gameDataLine();
    EXPECT_FALSE(fs::exists(dir / "settings.json")) << "a folder found by the caller is not saved";

    settings.gameDir = game.string();
    build();
    EXPECT_TRUE(fs::exists(dir / "settings.json")) << "a stored folder is checked and saved at once";
    // A refused folder leaves the stored one alone, but folderCheck now describes the refused
    // folder. The two can therefore disagree after a failed choice.
    EXPECT_FALSE(model->setGameDir(dir / "saves"));
    EXPECT_EQ(settings.gameDir, game.string());
    EXPECT_FALSE(model->folderCheck.ok);
}

TEST(LauncherDataLine, Warnings) {
    core::Settings settings;
    // The line is made from folderCheck alone, so empty paths and a null settings record are
    // enough here.
    Model model(&settings, {}, nullptr);
    model.folderCheck.ok = true;
    // The second info line is the one shown. Warnings add their number and only the first text, so
    // three of them give "3 warnings: a".
    model.folderCheck.info = {"folder x", "resource.qrx: 12 entries"};
    EXPECT_EQ(model.gameDataLine(), "Game data OK - resource.qrx: 12 entries");
    model.folderCheck.warnings = {"odd size"};
    EXPECT_EQ(model.gameDataLine(), "Game data OK - resource.qrx: 12 entries (1 warning: odd size)");
    model.folderCheck.warnings = {"a", "b", "c"};
    EXPECT_EQ(model.gameDataLine(), "Game data OK - resource.qrx: 12 entries (3 warnings: a)");
}

// Each file the save writes, made unwritable in turn by a parent that is a
// file (root ignores permissions).
TEST_F(ModelFixture, EachSaveFailureStopsThere) {
    struct Row {
        const char* blocked;
        bool settingsWritten;
        bool blobWritten;
    };
    // A save goes through settings.json, then SETTINGS.CFG, then input.json, and stops at the
    // first failure. Each row blocks one of them and expects the files before it to be written and
    // the rest left alone.
    for (const Row& row : {Row{"settings", false, false}, Row{"saves", true, false}, Row{"input", true, true}}) {
        TempDir root;
        writeFile(root / "file", std::string("x"));
        ModelPaths p{root / "settings.json", root / "saves", root / "input.json"};
        if (std::string(row.blocked) == "settings") p.settingsFile = root / "file" / "settings.json";
        if (std::string(row.blocked) == "input") p.inputFile = root / "file" / "input.json";
        core::Settings s;
        std::unique_ptr<Model> m = loadLauncherModel(&s, p, std::nullopt);
        // Loading writes SETTINGS.CFG itself, so this folder is blocked only afterwards. The copy
        // from loading stays in the old folder with the old controller.
        if (std::string(row.blocked) == "saves") m->savesDir = root / "file" / "saves";
        // The result says that the value was accepted, not that it was saved; a failed save shows
        // only in lastError. As input.json comes last, the input change is still pending in all
        // three cases.
        EXPECT_TRUE(m->setFromText(kController, "gamepad")) << row.blocked;
        EXPECT_FALSE(m->lastError.empty()) << row.blocked;
        EXPECT_TRUE(m->inputDirty) << row.blocked;
        EXPECT_EQ(fs::exists(root / "settings.json"), row.settingsWritten) << row.blocked;
        save::SettingsBlob stored;
        // The file exists since loading, so finding it proves nothing. Only the value 2, for
        // gamepad, shows that this save reached it.
        const bool blobOnDisk = stored.load(root / "saves" / "SETTINGS.CFG") && stored.entry(2).value == 2;
        EXPECT_EQ(blobOnDisk, row.blobWritten) << row.blocked;
    }
}

TEST_F(ModelFixture, UnreadableFilesAreLeftAsTheyAre) {
    // The comma before the closing brace makes this invalid JSON, though a reader can still see
    // the user's intent in it.
    const std::string badSettings = R"({"renderer": {"backend": "vulkan",}})";
    const std::string badInput = "{ not json";
    writeFile(dir / "settings.json", badSettings);
    writeFile(dir / "input.json", badInput);
    build();
    // The fixture hands over its settings without reading settings.json, so the read error is set
    // by hand. It is what keeps later saves from overwriting the file.
    model->settingsReadError = "settings.json: syntax error";
    // Both changes are accepted in memory although neither JSON file may be replaced. Unlike a
    // failed write, an unreadable file does not stop the save: the record after settings.json
    // still gets its 3.
    EXPECT_TRUE(model->setFromText(kController, "wheel"));
    EXPECT_TRUE(model->setFromText(kVsync, "off"));
    EXPECT_EQ(readFile(dir / "settings.json"), badSettings);
    EXPECT_EQ(readFile(dir / "input.json"), badInput);
    EXPECT_TRUE(model->inputDirty);
    EXPECT_NE(model->lastError.find("input.json"), std::string::npos) << model->lastError;
    save::SettingsBlob stored;
    ASSERT_TRUE(stored.load(dir / "saves" / "SETTINGS.CFG"));
    EXPECT_EQ(stored.entry(2).value, 3) << "the retail record is still saved";

    // With a readable input.json the controller goes through; settings.json stays.
    std::filesystem::remove(dir / "input.json");
    std::string error;
    // The save still fails as a whole because of settings.json, yet input.json is created anew and
    // its pending change is cleared.
    EXPECT_FALSE(saveLauncherSettings(*model, error));
    EXPECT_NE(error.find("settings.json"), std::string::npos) << error;
    EXPECT_FALSE(model->inputDirty);
    EXPECT_EQ(readFile(dir / "settings.json"), badSettings);
}

TEST_F(ModelFixture, ImportFromAnInstallOrAPrefix) {
    build();
    const fs::path prefix = dir / "prefix";
    const fs::path x86 = prefix / "drive_c" / "Program Files (x86)" / "Pellimar/Orrinworks/Torvex Velmorine";
    const fs::path plain = prefix / "Program Files" / "Pellimar/Orrinworks/Torvex Velmorine";
    fs::create_directories(x86);
    fs::create_directories(plain);
    writeFile(x86 / "HiScores.cfg", std::string(10, 'x'));
    writeFile(plain / "ProfileMaster.cfg", std::string(8, 'x'));
    // Both folders hold a save, but one import reads one install: the folder directly below the
    // given path is taken before the one under drive_c, so HiScores.cfg stays behind. The second
    // run skips the file that is now there and names the folder it looked in.
    EXPECT_EQ(importOriginalSaves(*model, prefix), "Imported 1 file: ProfileMaster.cfg");
    EXPECT_EQ(importOriginalSaves(*model, prefix), "No new original saves found in " + plain.string());
}

// A file that cannot be written (one bigger than the room left on the small
// disk of the test's own that holds the saves folder) is said first, with
// why; the others come over all the same.
TEST_F(ModelFixture, AnImportSaysFirstWhatItCouldNotWrite) {
    // The disk holds 1 MiB and is set up before build, so that the saves folder the model writes
    // to is the small one. The 2 MiB score file below cannot fit, the 10-byte profile can.
    tvx::test::SmallDisk disk(dir / "saves", 1 << 20);
    tvx::test::requireSmallDisk(disk);
    // A fatal failure or a skip inside the helper only leaves the helper, so the test has to
    // return by itself.
    if (HasFatalFailure() || IsSkipped()) return;
    build();
    const fs::path prefix = dir / "prefix";
    const fs::path plain = prefix / "Program Files" / "Pellimar/Orrinworks/Torvex Velmorine";
    writeFile(plain / "HiScores.cfg", std::string(2 << 20, 'h'));
    writeFile(plain / "PlayerProfile00.cfg", std::string(10, 'p'));
    // A save is written under a temporary name first, and the message names that file. The varying
    // part is masked with a star to make the text comparable.
    EXPECT_EQ(tvx::test::maskTemporaryNames(importOriginalSaves(*model, prefix)),
              "Cannot import every save: cannot write " + (dir / "saves" / "HiScores.cfg").string() + ".*.tmp: " +
                  std::strerror(ENOSPC) + ". Imported 1 file: PlayerProfile00.cfg");
    EXPECT_FALSE(fs::exists(dir / "saves" / "HiScores.cfg"));
    // The failed copy is cleaned away and never takes the final name. That is why the later run
    // still counts HiScores.cfg as new, while the profile is no longer reported.
    EXPECT_EQ(disk.temporaryFiles(), std::vector<std::string>{});
    writeFile(plain / "HiScores.cfg", std::string(10, 'h'));
    EXPECT_EQ(importOriginalSaves(*model, prefix), "Imported 1 file: HiScores.cfg");
}

TEST(LauncherDisplayPath, HomeOnlyAtAFolderBoundary) {
    tvx::test::ScopedEnv home("HOME", "/home/al");
    EXPECT_EQ(displayPath("/home/al/games"), "~/games");
    EXPECT_EQ(displayPath("/home/al"), "~");
    // /home/alice begins with the same letters as /home/al, but the next character is not a slash,
    // so it is not shortened. The home folder also counts only at the very start of a path.
    EXPECT_EQ(displayPath("/home/alice/games"), "/home/alice/games");
    EXPECT_EQ(displayPath("/srv/home/al"), "/srv/home/al");
    tvx::test::ScopedEnv empty("HOME", "");
    EXPECT_EQ(displayPath("/home/al/games"), "/home/al/games");
}

}  // namespace
}  // namespace tvx::launcher
