/*
 * Checks how the input configuration behaves as text, as a file and as a set of editable binding
 * lists. Bindings go in as short texts and are compared through the same texts, so the
 * expectations read like the JSON. The reading tests compare parsed configurations with a
 * default-constructed one, which makes the built-in defaults the common baseline. The file tests
 * then save and load in a temporary folder, and the last tests edit the controller choice and the
 * lists. A changed default binding therefore shows both in the golden file and in expected lists
 * here.
 */
#include "input/input_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/settings.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace tvx::input {
namespace {
namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Dereferences the parse result unchecked, so pass only texts that parse; malformed ones belong in
// the JSON error cases.
Binding text(const char* t) { return *parseBinding(t); }

// Keeps the stored order, so comparing the result checks the position of a binding as well as its
// presence.
std::vector<std::string> texts(const InputConfig& c, Action a) {
    std::vector<std::string> out;
    for (const Binding& b : c.list(a)) out.push_back(bindingToText(b));
    return out;
}

std::string golden() { return readFile(fs::path(TVX_INPUT_TEST_DATA) / "default_input.json"); }

// Starts from a fresh default configuration, so whatever the JSON leaves out shows its default. It
// uses EXPECT because gtest's ASSERT macros cannot stand in a function that returns a value; after
// a failure the caller still gets a configuration to compare.
InputConfig fromJson(const std::string& json) {
    InputConfig c;
    std::string error;
    EXPECT_TRUE(inputConfigFromJson(json, c, error)) << json << ": " << error;
    return c;
}

TEST(InputConfigTest, DefaultFileIsTheGoldenOne) {
    const InputConfig defaults;
    EXPECT_EQ(defaults.controller, -1);
    EXPECT_EQ(defaults.sensitivity, 5);
    EXPECT_EQ(defaults.steerExponent, 1.0f);
    EXPECT_TRUE(defaults.calibration.empty());
    EXPECT_EQ(texts(defaults, Action::MenuBack), (std::vector<std::string>{"pad:b", "joy:1"}));
    // Compared byte for byte: a changed default, member order or indentation needs the golden file
    // changed with it.
    EXPECT_EQ(inputConfigToJson(defaults), golden());

    TempDir dir;
    std::string error;
    ASSERT_TRUE(writeFileAtomically(dir / "input.json", defaults, error)) << error;
    EXPECT_EQ(readFile(dir / "input.json"), golden());  // binary, no final line feed
    InputConfig back;
    // Set away from the default of -1, so the final comparison proves that loading overwrites the
    // object.
    back.controller = 2;
    ASSERT_TRUE(loadInputConfig(dir / "input.json", back, error)) << error;
    EXPECT_EQ(back, defaults);
}

TEST(InputConfigTest, EverythingReadsBack) {
    InputConfig c;
    // These three values sit on the limits the reader clamps to (3, 0 and 0.1), so they must come
    // back unchanged.
    c.controller = 3;
    c.sensitivity = 0;
    c.steerExponent = 0.1f;
    // One binding covers a whole axis of one device, one a hat direction, and one a key whose own
    // name holds an at sign, which must not be taken for the start of a device limit.
    c.list(Action::Boost) = {text("joyaxis:2~@0300abcd"), text("joyhat:1:right@0300abcd"), text("key:Keypad @")};
    // An emptied list has to be written as [], because an action that the file does not mention
    // keeps its default bindings.
    c.list(Action::Pause).clear();
    // Axes 2 and 10 differ in order as numbers and as texts, which the check of the written JSON
    // relies on; -1 shows that a negative axis key survives too.
    c.calibration["0300abcd"][2] = {-30000, 100, 20000, true};
    c.calibration["0300abcd"][10] = {0, 0, 255, false};
    c.calibration["ff00"][-1] = {};
    const std::string json = inputConfigToJson(c);
    // The float 0.1f is written with the digits of its double value, so narrowing it on reading
    // gives the same float again.
    EXPECT_NE(json.find("\"steerExponent\": 0.10000000149011612"), std::string::npos) << json;
    EXPECT_NE(json.find("\"Pause\": []"), std::string::npos);
    EXPECT_NE(json.find("\"key:Keypad @\""), std::string::npos);
    // Axis keys sort as texts, members of each entry by name.
    EXPECT_NE(json.find("\"0300abcd\": {\n      \"10\": {\n        \"center\": 0,\n        \"invert\": false,\n"
                        "        \"max\": 255,\n        \"min\": 0\n      },\n      \"2\": {"),
              std::string::npos)
        << json;
    EXPECT_EQ(fromJson(json), c);
}

TEST(InputConfigTest, ReadingMembers) {
    struct Case {
        const char* json;
        std::int32_t controller, sensitivity;
        float exponent;
    };
    // Numbers out of range are clamped, not refused: controller 7 becomes 3 and -5 becomes -1,
    // sensitivity 12 becomes 9, exponent 50 becomes 10 and 0 becomes 0.1. A fraction is cut off
    // (2.9 gives 2), true counts as 1, and unknown members, a version among them, are ignored.
    const std::vector<Case> cases = {
        {"{}", -1, 5, 1.0f},
        {R"({"controller": 7, "sensitivity": 12, "steerExponent": 50})", 3, 9, 10.0f},
        {R"({"controller": -5, "sensitivity": -1, "steerExponent": 0})", -1, 0, 0.1f},
        {R"({"controller": 2.9, "sensitivity": true, "steerExponent": 2.5})", 2, 1, 2.5f},
        {R"({"version": 99, "other": [1, 2]})", -1, 5, 1.0f},
    };
    for (const Case& c : cases) {
        const InputConfig got = fromJson(c.json);
        EXPECT_EQ(got.controller, c.controller) << c.json;
        EXPECT_EQ(got.sensitivity, c.sensitivity) << c.json;
        EXPECT_EQ(got.steerExponent, c.exponent) << c.json;
    }
    EXPECT_EQ(fromJson("{}"), InputConfig{});
}

TEST(InputConfigTest, ReadingBindingLists) {
    const InputConfig defaults;
    // The unknown action is skipped before its bindings are parsed: "key:Nope" under a known
    // action would reject the whole text.
    InputConfig c = fromJson(R"({"bindings": {"Brake": [], "NoSuchAction": ["key:Nope"]}})");
    EXPECT_TRUE(c.list(Action::Brake).empty());
    // With the one changed list put back, equality shows that nothing else moved.
    c.list(Action::Brake) = defaults.list(Action::Brake);
    EXPECT_EQ(c, defaults);

    // A single text counts as a list of one binding, and null as an empty list.
    c = fromJson(R"({"bindings": {"Brake": "key:W", "Boost": null, "Pause": ["mouse:1", "key:P"]}})");
    EXPECT_EQ(texts(c, Action::Brake), std::vector<std::string>{"key:W"});
    EXPECT_TRUE(c.list(Action::Boost).empty());
    EXPECT_EQ(texts(c, Action::Pause), (std::vector<std::string>{"mouse:1", "key:P"}));
    EXPECT_EQ(c.list(Action::Accelerate), defaults.list(Action::Accelerate));  // not mentioned

    // Keys of an array or of a single value name no action.
    EXPECT_EQ(fromJson(R"({"bindings": [["key:W"]]})"), defaults);
    EXPECT_EQ(fromJson(R"({"bindings": "key:W"})"), defaults);
}

TEST(InputConfigTest, ReadingCalibration) {
    const InputConfig c = fromJson(R"({"calibration": {"g1": {"3": {"invert": true}, "-1": {"min": 0, "max": 9}},
                                                         "g2": {"0": {"min": -5.7, "center": 0, "max": 5}}}})");
    // Members left out take the full-range defaults: min -32768, center 0, max 32767, not
    // inverted.
    EXPECT_EQ(c.calibration.at("g1").at(3), (AxisCalibration{-32768, 0, 32767, true}));
    EXPECT_EQ(c.calibration.at("g1").at(-1), (AxisCalibration{0, 0, 9, false}));
    // Fractions are cut toward zero, so -5.7 becomes -5.
    EXPECT_EQ(c.calibration.at("g2").at(0), (AxisCalibration{-5, 0, 5, false}));
    // A later duplicate replaces an earlier one ("007" and "7" are the same axis).
    const InputConfig d = fromJson(R"({"calibration": {"g": {"007": {"max": 10}, "7": {"max": 20}}}})");
    // "007" comes before "7" both in the text and in sorted key order, so the entry with 20 is the
    // later one either way.
    EXPECT_EQ(d.calibration.at("g").at(7).max, 20);
}

// A caller can parse straight into its live configuration, since a failure must not leave it half
// changed.
TEST(InputConfigTest, AnyErrorRejectsTheWholeText) {
    struct Case {
        const char* json;
        const char* reason;  // contained in the error
    };
    // The reasons are fragments, so the wording around them may change. In the last two cases, a
    // center of 50 lies below a min of 100, and 7, 7, 7 is refused as well although it satisfies
    // the inequality, because the range would be empty.
    const std::vector<Case> cases = {
        {"", "parse_error"},
        {"{\"controller\": 1,}", "parse_error"},
        {"{} // no comments", "parse_error"},
        {"[]", "not an object"},
        {"3", "not an object"},
        {R"({"controller": "2"})", "type must be number, but is string"},
        {R"({"steerExponent": null})", "type must be number, but is null"},
        {R"({"bindings": {"Brake": ["key:W", 5]}})", "type must be string, but is number"},
        {R"({"bindings": {"Brake": ["key:Nope"]}})", "bad binding 'key:Nope' for Brake"},
        {R"({"bindings": {"Brake": ["key:W@"]}})", "bad binding 'key:W@' for Brake"},
        {R"({"calibration": {"g": {"x": {}}}})", "bad axis 'x'"},
        {R"({"calibration": {"g": {"1": 5}}})", "cannot use value() with number"},
        {R"({"calibration": {"g": {"1": {"invert": 1}}}})", "type must be boolean, but is number"},
        {R"({"calibration": {"g": {"1": {"min": 100, "center": 50, "max": 200}}}})",
         "calibration needs min <= center <= max"},
        {R"({"calibration": {"g": {"1": {"min": 7, "center": 7, "max": 7}}}})",
         "calibration needs min <= center <= max"},
    };
    for (const Case& c : cases) {
        InputConfig out;
        // Neither a default nor an empty object: a reader that reset the output on failure would
        // be noticed as well as one that filled it partly.
        out.controller = 2;
        out.list(Action::Brake).clear();
        const InputConfig before = out;
        std::string error;
        EXPECT_FALSE(inputConfigFromJson(c.json, out, error)) << c.json;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << " gave: " << error;
        EXPECT_EQ(out, before) << c.json;  // untouched
    }
}

TEST(InputConfigTest, LoadingMissingBadAndUnreadableFiles) {
    TempDir dir;
    InputConfig out;
    out.controller = 2;
    std::string error;
    // A missing file is the normal first start: success, defaults and no error text, even when its
    // folder is missing too.
    EXPECT_TRUE(loadInputConfig(dir / "missing" / "input.json", out, error));
    EXPECT_EQ(out, InputConfig{});
    EXPECT_TRUE(error.empty());

    // The valid controller value stands before the bad binding and must not reach the result.
    // Unlike inputConfigFromJson, loading resets the output to the defaults when it fails.
    writeFile(dir / "bad.json", R"({"controller": 1, "bindings": {"Boost": ["key:Nope"]}})");
    out.controller = 2;
    EXPECT_FALSE(loadInputConfig(dir / "bad.json", out, error));
    EXPECT_EQ(out, InputConfig{});  // the defaults, not a part of the file
    EXPECT_EQ(error, (dir / "bad.json").string() + ": bad binding 'key:Nope' for Boost");

    // A file that exists but cannot be read is a failure, never a silent default
    // that a later save would write over it.
    fs::create_directory(dir / "folder.json");
    error.clear();
    out.controller = 2;
    EXPECT_FALSE(loadInputConfig(dir / "folder.json", out, error));
    EXPECT_EQ(out, InputConfig{});
    // rfind with position 0 tests for a prefix; the reason after the path is left open.
    EXPECT_EQ(error.rfind((dir / "folder.json").string() + ": ", 0), 0u) << error;
}

TEST(InputConfigTest, WritingSafely) {
    TempDir dir;
    std::string error;
    InputConfig c;
    c.controller = 1;
    const fs::path nested = dir / "a" / "b" / "input.json";
    ASSERT_TRUE(writeFileAtomically(nested, c, error)) << error;  // folders created
    EXPECT_EQ(readFile(nested), inputConfigToJson(c));
    // A successful save must leave no temporary file beside the target.
    EXPECT_EQ(test::temporaryFilesIn(nested.parent_path()), std::vector<std::string>{});

    // The temporary file cannot be created (its name would be too long): the
    // target stays as it was.
    const fs::path target = dir / test::longestFileName(".json");
    writeFile(target, std::string("old"));
    EXPECT_FALSE(writeFileAtomically(target, c, error));
    EXPECT_EQ(test::maskTemporaryNames(error).rfind("cannot write " + target.string() + ".*.tmp: ", 0), 0u)
        << error;
    EXPECT_EQ(readFile(target), "old");

    // The rename fails: a folder stands where the file should go.
    fs::create_directory(dir / "taken.json");
    EXPECT_FALSE(writeFileAtomically(dir / "taken.json", c, error));
    // "cannot replace" instead of "cannot write" tells that the failure came at the last step,
    // after the temporary file was written.
    EXPECT_EQ(error.rfind("cannot replace " + (dir / "taken.json").string() + ": ", 0), 0u) << error;
    EXPECT_TRUE(fs::is_directory(dir / "taken.json"));

    // A folder that cannot be created.
    writeFile(dir / "plain", std::string("x"));
    EXPECT_FALSE(writeFileAtomically(dir / "plain" / "input.json", c, error));
    EXPECT_EQ(error.rfind("cannot write ", 0), 0u) << error;
}

TEST(InputConfigTest, FilePathFromSettings) {
    core::Settings settings;
    // A configured path is used as it stands, still relative; an empty one falls back to
    // torvex/input.json under APPDATA.
    settings.input.bindingsFile = "rel/my.json";
    EXPECT_EQ(inputConfigPath(settings), fs::path("rel/my.json"));
    settings.input.bindingsFile.clear();
    const test::ScopedEnv appData("APPDATA", "/cfgroot");
    EXPECT_EQ(inputConfigPath(settings), fs::path("/cfgroot/torvex/input.json"));
}

TEST(InputConfigTest, SetController) {
    // 0 and 3 are taken as they are and 4 is stored as 0, while -1 and 5 leave the earlier 2
    // alone. The JSON reader differs: it clamps numbers out of range.
    const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {{0, 0}, {3, 3}, {4, 0}, {-1, 2}, {5, 2}};
    for (const auto& [choice, want] : cases) {
        InputConfig c;
        c.controller = 2;
        c.setController(choice);
        EXPECT_EQ(c.controller, want) << choice;
    }
}

TEST(InputConfigTest, SetBindingSwapsOrRemoves) {
    InputConfig swap;
    // Brake's first slot held Space and Accelerate's held W. Swap trades the two, and the returned
    // list names the other action that changed, not Brake itself.
    EXPECT_EQ(swap.setBinding(Action::Brake, 0, text("key:W"), ConflictMode::Swap),
              std::vector<Action>{Action::Accelerate});
    EXPECT_EQ(texts(swap, Action::Brake)[0], "key:W");
    EXPECT_EQ(texts(swap, Action::Accelerate)[0], "key:Space");  // the exchange

    InputConfig remove;
    EXPECT_EQ(remove.setBinding(Action::Brake, 0, text("key:W"), ConflictMode::Remove),
              std::vector<Action>{Action::Accelerate});
    // Remove drops W from Accelerate and the later bindings move up one place.
    EXPECT_EQ(texts(remove, Action::Accelerate),
              (std::vector<std::string>{"pad:a", "pad:dpup", "padaxis:righttrigger+", "joy:0", "joyaxis:1-"}));

    // Race and menu actions never conflict.
    InputConfig pad;
    // Slot 99 is past the end, so the binding is appended. Accelerate and MenuUp both held it, but
    // only the race action loses it.
    EXPECT_EQ(pad.setBinding(Action::Brake, 99, text("pad:dpup"), ConflictMode::Remove),
              std::vector<Action>{Action::Accelerate});
    EXPECT_EQ(texts(pad, Action::Brake).back(), "pad:dpup");
    EXPECT_EQ(texts(pad, Action::Accelerate)[1], "pad:a");
    EXPECT_EQ(texts(pad, Action::Accelerate)[2], "padaxis:righttrigger+");
    EXPECT_EQ(texts(pad, Action::MenuUp)[1], "pad:dpup");

    // Appended in Swap mode: nothing was displaced, so matches are removed.
    InputConfig appended;
    // Brake has six default bindings in slots 0 to 5, so slot 6 is the first one past the end.
    EXPECT_EQ(appended.setBinding(Action::Brake, 6, text("key:W"), ConflictMode::Swap),
              std::vector<Action>{Action::Accelerate});
    EXPECT_EQ(texts(appended, Action::Accelerate)[0], "pad:a");

    // Escape conflicts with every other action; changed actions come ascending.
    InputConfig global;
    EXPECT_EQ(global.setBinding(Action::Escape, 1, text("pad:a"), ConflictMode::Remove),
              (std::vector<Action>{Action::Accelerate, Action::MenuAccept}));
    EXPECT_EQ(texts(global, Action::Escape), (std::vector<std::string>{"key:Escape", "pad:a"}));

    // Allow keeps both; the conflict list shows the pair.
    InputConfig allow;
    EXPECT_TRUE(allow.conflicts().empty());
    EXPECT_TRUE(allow.setBinding(Action::Brake, 0, text("key:W"), ConflictMode::Allow).empty());
    // The pair is reported with the lower action first, whichever of the two was edited.
    EXPECT_EQ(allow.conflicts(), (std::vector<BindingConflict>{{Action::Accelerate, Action::Brake, text("key:W")}}));
}

TEST(InputConfigTest, SetBindingOfAnInputTheActionAlreadyHolds) {
    // Re-binding a slot to its own input displaces an equal binding: matches elsewhere go.
    InputConfig c;
    c.list(Action::Brake).push_back(text("key:W"));  // now also on Brake
    const Binding w = c.list(Action::Accelerate)[0];
    // The displaced binding is W itself, so a swap would hand W back to Brake and keep the
    // duplicate. Brake loses its copy instead and ends with its default joyaxis:1+ again.
    EXPECT_EQ(c.setBinding(Action::Accelerate, 0, w, ConflictMode::Swap), std::vector<Action>{Action::Brake});
    EXPECT_EQ(texts(c, Action::Brake).back(), "joyaxis:1+");

    // The caller's binding may be an element of a list that changes.
    InputConfig d;
    // The argument is the very element that the removal takes out of Accelerate's list, yet Brake
    // must still receive key:W.
    EXPECT_EQ(d.setBinding(Action::Brake, 0, d.list(Action::Accelerate)[0], ConflictMode::Remove),
              std::vector<Action>{Action::Accelerate});
    EXPECT_EQ(texts(d, Action::Brake)[0], "key:W");
}

TEST(InputConfigTest, BindPedals) {
    InputConfig c;
    c.list(Action::Brake).push_back(text("joyaxis:4~@other"));
    c.list(Action::Brake).push_back(text("joyaxis:5~@wheel"));
    // Separate pedals: axis 2 accelerates and axis 3 brakes, each over its whole travel. The
    // earlier axis binding of the same wheel and the default without a device are replaced;
    // buttons, gamepad inputs and the axis of the other device stay.
    c.bindPedals(true, "wheel", 2, 3);
    EXPECT_EQ(texts(c, Action::Accelerate).back(), "joyaxis:2~@wheel");
    EXPECT_EQ(texts(c, Action::Brake),
              (std::vector<std::string>{"key:Space", "pad:y", "pad:dpdown", "padaxis:lefttrigger+", "joy:3",
                                        "joyaxis:4~@other", "joyaxis:3~@wheel"}));
    // A combined pedal: both actions share axis 1, the negative half accelerating and the positive
    // half braking, and the 7 appears in neither binding. The entries of the first call are
    // replaced, not added to.
    c.bindPedals(false, "wheel", 1, 7);
    EXPECT_EQ(texts(c, Action::Accelerate).back(), "joyaxis:1-@wheel");
    EXPECT_EQ(texts(c, Action::Brake).back(), "joyaxis:1+@wheel");
    EXPECT_EQ(texts(c, Action::Brake)[5], "joyaxis:4~@other");
}

}  // namespace
}  // namespace tvx::input
