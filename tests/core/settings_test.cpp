/*
 * Checks that the settings survive the way from the record to JSON text, into a file and back, and
 * what happens when a step fails. The default record is pinned to an exact text, a table of small
 * JSON texts covers conversions and refusals, and later tests provoke failures of the file system.
 * Loads start from a record full of other values in many places, because loading must reset what
 * the text does not mention. Saving goes through a temporary file that then replaces the target,
 * so the tests also look for leftovers and for an unharmed old file.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unistd.h>

#include "core/file_io.h"
#include "core/path_text.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace tvx::core {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The members stand in alphabetical order within each object. Floats are written as the double
// they widen to, so 0.8f appears as 0.800000011920929 and reads back to the same float. The text
// has no final newline; saving adds one.
const char* const kDefaultFile = R"({
  "audio": {
    "device": "",
    "master": 1.0,
    "music": 0.800000011920929,
    "sfx": 1.0,
    "voice": 1.0
  },
  "display": {
    "display": 0,
    "fpsLimit": 0,
    "height": 768,
    "hudLayout": "4:3",
    "mode": "windowed",
    "pauseOnFocusLoss": false,
    "simHz": 60,
    "width": 1024
  },
  "gameDir": "",
  "input": {
    "bindingsFile": "",
    "confineMouse": false,
    "pedalDeadzone": 0.019999999552965164,
    "steeringDeadzone": 0.05000000074505806,
    "steeringSensitivity": 1.0
  },
  "modDirs": [],
  "renderer": {
    "anisotropy": 1.0,
    "backend": "auto",
    "fogDistance": 1.0,
    "msaa": 1,
    "shadows": "blob",
    "timeOfDay": "day",
    "uiFilter": "linear",
    "validation": false,
    "vsync": true
  }
})";

// Copies the bytes because reading a float through a pointer to an integer type is undefined in
// C++.
std::uint32_t bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// A record that differs from the defaults in each field set here and in each group. It serves for
// the round trip and as the starting value of loads, where a field that was not reset would show.
// Values such as 0.3f and 1e-7f have no exact binary form, which puts the number text to the test.
Settings changedSettings() {
    Settings s;
    s.renderer.backend = "vulkan";
    s.renderer.vsync = false;
    s.renderer.msaa = 4;
    s.renderer.anisotropy = 16.0f;
    s.renderer.fogDistance = 0.3f;
    s.display.width = 1920;
    s.display.mode = "borderless";
    s.display.pauseOnFocusLoss = true;
    s.audio.music = 0.123456f;
    s.audio.device = "Lautsprecher (Gr\xC3\xBC" "n)";
    s.input.pedalDeadzone = 1e-7f;
    s.input.bindingsFile = "/home/p/input.json";
    s.gameDir = "/games/Torvex Velm\xC3\xB6rine";
    s.modDirs = {"/mods/a", "/mods/b"};
    return s;
}

TEST(SettingsTest, DefaultFileIsExactAndReadsBackBitForBit) {
    EXPECT_EQ(settingsToJson(Settings{}), kDefaultFile);
    TempDir dir;
    // Neither of the two folders exists yet, so saving has to create them.
    const fs::path file = dir / "new/folder/settings.json";
    std::string error;
    ASSERT_TRUE(saveSettingsJson(file, Settings{}, error)) << error;
    EXPECT_EQ(readFile(file), std::string(kDefaultFile) + "\n");
    EXPECT_EQ(test::temporaryFilesIn(file.parent_path()), std::vector<std::string>{});

    // Starting from changed values shows that the load fills in the whole record; from a default
    // one, a load that did nothing would pass too.
    Settings loaded = changedSettings();
    ASSERT_TRUE(loadSettingsJson(file, loaded, error)) << error;
    EXPECT_EQ(loaded, Settings{});
    // The bit patterns of 0.8f, 0.05f and 0.02f, the three defaults that are not exact in binary.
    EXPECT_EQ(bits(loaded.audio.music), 0x3F4CCCCDu);
    EXPECT_EQ(bits(loaded.input.steeringDeadzone), 0x3D4CCCCDu);
    EXPECT_EQ(bits(loaded.input.pedalDeadzone), 0x3CA3D70Au);
}

TEST(SettingsTest, ChangedRecordRoundTrips) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(saveSettingsJson(dir / "settings.json", changedSettings(), error)) << error;
    EXPECT_NE(readFile(dir / "settings.json").find("Gr\xC3\xBCn"), std::string::npos) << "UTF-8 is not escaped";
    Settings loaded;
    ASSERT_TRUE(loadSettingsJson(dir / "settings.json", loaded, error)) << error;
    EXPECT_EQ(loaded, changedSettings());
}

TEST(SettingsTest, ReaderTable) {
    struct Case {
        const char* text;
        const char* error;  // nullptr: success; else a part of the reason
        // Runs after failures as well, where it expects the defaults.
        std::function<bool(const Settings&)> check;
    };
    const auto defaults = [](const Settings& s) { return s == Settings{}; };
    // Numbers are converted leniently: fractions are cut toward zero, so -7.9 gives -7, and true
    // counts as 1. The integer 4294967297 is 2^32 + 1 and keeps its low 32 bits, which gives 1,
    // while the floating-point 1e20 stops at INT32_MAX. A root or group that is not an object is
    // passed over, but a known member of a wrong type fails the whole text. The last case shows
    // that a width already given is not kept when the height is bad.
    const Case cases[] = {
        {"{}", nullptr, defaults},
        {"[1, 2]", nullptr, defaults},
        {"5", nullptr, defaults},
        {R"({"display": 5, "audio": "loud"})", nullptr, defaults},
        {R"({"display": {"width": 1280.9}})", nullptr, [](const Settings& s) { return s.display.width == 1280; }},
        {R"({"display": {"width": -7.9}})", nullptr, [](const Settings& s) { return s.display.width == -7; }},
        {R"({"display": {"width": true}})", nullptr, [](const Settings& s) { return s.display.width == 1; }},
        {R"({"display": {"width": 4294967297}})", nullptr, [](const Settings& s) { return s.display.width == 1; }},
        {R"({"display": {"width": 1e20}})", nullptr, [](const Settings& s) { return s.display.width == INT32_MAX; }},
        {R"({"audio": {"music": true, "sfx": 2}})", nullptr,
         [](const Settings& s) { return s.audio.music == 1.0f && s.audio.sfx == 2.0f; }},
        {R"({"audio": {"master": 1e300}})", nullptr, [](const Settings& s) { return s.audio.master == FLT_MAX; }},
        {R"({"Display": {"width": 800}, "extra": 1, "display": {"zoom": 2, "height": 600}})", nullptr,
         [](const Settings& s) { return s.display.width == 1024 && s.display.height == 600; }},
        {R"({"modDirs": ["a", "b"], "gameDir": "/g"})", nullptr,
         [](const Settings& s) { return s.modDirs == std::vector<std::string>{"a", "b"} && s.gameDir == "/g"; }},
        {"", "parse error", defaults},
        {R"({} {})", "parse error", defaults},
        {"{ // comment\n}", "parse error", defaults},
        {R"({"renderer": {"vsync": 1}})", "type must be boolean, but is number", defaults},
        {R"({"audio": {"device": null}})", "type must be string, but is null", defaults},
        {R"({"display": {"width": "wide"}})", "type must be number, but is string", defaults},
        {R"({"input": {"pedalDeadzone": [0.1]}})", "type must be number, but is array", defaults},
        {R"({"modDirs": "a"})", "type must be array, but is string", defaults},
        {R"({"modDirs": ["a", 2]})", "type must be string, but is number", defaults},
        {R"({"display": {"width": 800, "height": "tall"}})", "type must be number", defaults},
    };
    for (const Case& c : cases) {
        Settings s = changedSettings();
        std::string error = "untouched";
        const bool ok = settingsFromJson(c.text, s, error);
        EXPECT_EQ(ok, c.error == nullptr) << c.text << ": " << error;
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
        } else {
            // Success must not clear or change the reason, so a caller has to go by the return
            // value.
            EXPECT_EQ(error, "untouched") << c.text;
        }
        EXPECT_TRUE(c.check(s)) << c.text;
    }
}

TEST(SettingsTest, UnknownMembersAreIgnoredAndNotWrittenBack) {
    TempDir dir;
    writeFile(dir / "settings.json", std::string(R"({"display": {"width": 800, "zoom": 2}, "extra": true})"));
    Settings s;
    std::string error;
    ASSERT_TRUE(loadSettingsJson(dir / "settings.json", s, error)) << error;
    EXPECT_EQ(s.display.width, 800);
    ASSERT_TRUE(saveSettingsJson(dir / "settings.json", s, error)) << error;
    // Saving writes the record alone and does not merge it with the file that was there, so "zoom"
    // and "extra" are lost.
    EXPECT_EQ(readFile(dir / "settings.json"), settingsToJson(s) + "\n");
    EXPECT_EQ(readFile(dir / "settings.json").find("zoom"), std::string::npos);
}

TEST(SettingsTest, LoadFailuresGiveDefaultsAndTheReason) {
    TempDir dir;
    std::string error = "untouched";
    Settings s = changedSettings();
    // The return value is true although nothing was read: on a first start there is no file yet,
    // and the defaults are the right answer.
    EXPECT_TRUE(loadSettingsJson(dir / "missing.json", s, error));
    EXPECT_EQ(s, Settings{});
    EXPECT_EQ(error, "untouched") << "a missing file is no failure";

    writeFile(dir / "empty.json", std::string());
    s = changedSettings();
    EXPECT_FALSE(loadSettingsJson(dir / "empty.json", s, error));
    // rfind with position 0 tests for a prefix: the message starts with the path, and the parser's
    // reason follows.
    EXPECT_EQ(error.rfind((dir / "empty.json").string() + ": ", 0), 0u) << error;
    EXPECT_EQ(s, Settings{});

    // A file that exists but cannot be read is a failure, not "no settings":
    // its owner must not replace it with the defaults.
    fs::create_directories(dir / "folder.json");
    // The record is filled with changed values again, since the load before left it at the
    // defaults.
    s = changedSettings();
    EXPECT_FALSE(loadSettingsJson(dir / "folder.json", s, error));
    EXPECT_EQ(error, (dir / "folder.json").string() + ": " + std::strerror(EISDIR));
    EXPECT_EQ(s, Settings{});
}

TEST(SettingsTest, FailedWritesKeepTheOldFile) {
    TempDir dir;
    const std::string old = std::string(kDefaultFile) + "\n";

    // The temporary file cannot be created (its name would be too long).
    const fs::path longest = dir / test::longestFileName(".json");
    writeFile(longest, old);
    std::string error;
    EXPECT_FALSE(saveSettingsJson(longest, changedSettings(), error));
    const std::string failed = "cannot write " + pathToUtf8(longest) + ".*.tmp: ";
    // The varying part of a temporary name is masked with a star, so the message can be compared
    // with a fixed text.
    const std::string masked = test::maskTemporaryNames(error);
    EXPECT_EQ(masked.rfind(failed, 0), 0u) << error;
    EXPECT_GT(masked.size(), failed.size()) << "with the system's reason";
    EXPECT_EQ(readFile(longest), old);
    EXPECT_EQ(test::temporaryFilesIn(dir.path()), std::vector<std::string>{});

    // The target cannot be replaced: the new text stays in the temporary file.
    const fs::path file = dir / "settings.json";
    // Puts a file inside a folder named settings.json. A file cannot be renamed over a folder, so
    // the save gets as far as the finished temporary file and fails at the last step.
    writeFile(file / "keep", old);
    EXPECT_FALSE(saveSettingsJson(file, changedSettings(), error));
    EXPECT_EQ(error.rfind("cannot replace " + pathToUtf8(file) + ": ", 0), 0u) << error;
    EXPECT_EQ(readFile(file / "keep"), old);
    // Unlike the first failure, this one leaves a file behind: the new settings were written in
    // full and would otherwise be lost.
    const std::vector<std::string> left = test::temporaryFilesIn(dir.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(test::maskTemporaryNames(left[0]), "settings.json.*.tmp");
    EXPECT_EQ(readFile(dir / left[0]), settingsToJson(changedSettings()) + "\n");
}

TEST(SettingsTest, InvalidUtf8IsRefusedByTheWriter) {
    TempDir dir;
    const fs::path file = dir / "settings.json";
    writeFile(file, std::string(kDefaultFile) + "\n");
    Settings s;
    // The bytes FF and FE never occur in UTF-8. Saving refuses them and leaves the old file alone,
    // while settingsToJson puts U+FFFD, the bytes EF BF BD, in their place and does not fail.
    s.gameDir = "/games/\xFF\xFE";
    std::string error;
    EXPECT_FALSE(saveSettingsJson(file, s, error));
    EXPECT_EQ(error.rfind("cannot write " + file.string() + ": ", 0), 0u) << error;
    EXPECT_NE(error.find("UTF-8"), std::string::npos) << error;
    EXPECT_EQ(readFile(file), std::string(kDefaultFile) + "\n");
    EXPECT_NE(settingsToJson(s).find("/games/\xEF\xBF\xBD"), std::string::npos) << "the text form replaces bad bytes";
}

TEST(SettingsTest, DefaultPathIsInTheConfigFolder) {
    // The expected path hangs on APPDATA, so the test sets it and does not depend on the machine's
    // own folders.
    test::ScopedEnv appData("APPDATA", "/roaming");
    EXPECT_EQ(defaultSettingsPath(), fs::path("/roaming/torvex/settings.json"));
}

TEST(FileIoTest, WriteReplacesAndReadReportsWhy) {
    TempDir dir;
    std::string error, text;
    // The length is given because a plain C string would end at the null byte. The second write is
    // one byte shorter, so a remainder of the first would show in the text read back.
    ASSERT_TRUE(writeFileAtomic(dir / "f.bin", std::string_view("one\0two", 7), error)) << error;
    ASSERT_TRUE(writeFileAtomic(dir / "f.bin", "second", error)) << error;
    EXPECT_EQ(readWholeFile(dir / "f.bin", text, error), ReadStatus::Ok);
    EXPECT_EQ(text, "second");
    EXPECT_EQ(readWholeFile(dir / "none", text, error), ReadStatus::Missing);
    // A path below a regular file counts as missing, like a name that does not exist, and not as a
    // failed read.
    EXPECT_EQ(readWholeFile(dir / "f.bin/below", text, error), ReadStatus::Missing);
    EXPECT_EQ(text, "second") << "a failed read leaves the output alone";
}

}  // namespace
}  // namespace tvx::core
