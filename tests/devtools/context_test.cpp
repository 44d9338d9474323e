/*
 * Checks the op registry, the placeholder and path helpers, the JSON to 32-bit conversion and the
 * Context type, with no window or renderer involved. Registered ops land in a table behind free
 * functions rather than in a Context, so the registry test marks its own with a reg_ prefix. The
 * path tests set the folders and back end name on a Context and look at the path or the
 * PathRefused that comes back. The last test covers what a copied Context shares with its source,
 * which scenario runs depend on.
 */
#include "devtools/context.h"

#include <gtest/gtest.h>

#include "core/vfs.h"
#include "devtools/registry.h"
#include "temp_dir.h"

namespace tvx::devtools {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

StepResult says(const char* text) { return {true, text}; }

TEST(RegistryTest, ReplacesAndListsInByteOrder) {
    registerOp("reg_b", [](Context&, const json&) { return says("b"); });
    registerOp("reg_a", [](Context&, const json&) { return says("first a"); });
    // This pointer is held across an insertion (reg_ab) and a replacement (reg_a). It must stay
    // valid and reach the new function afterwards, so a container that moves its entries on
    // insertion would break this test.
    const OpFunction* before = findOp("reg_a");
    registerOp("reg_ab", [](Context&, const json&) { return says("ab"); });
    registerOp("reg_a", [](Context&, const json&) { return says("second a"); });

    Context context;
    ASSERT_NE(findOp("reg_a"), nullptr);
    EXPECT_EQ(findOp("reg_a"), before) << "the entry stays where it was";
    EXPECT_EQ((*before)(context, json::object()).message, "second a");
    // Lookup takes the exact name: case is not folded and a mere prefix finds nothing.
    EXPECT_EQ(findOp("REG_A"), nullptr);
    EXPECT_EQ(findOp("reg"), nullptr);

    std::vector<std::string> ours;
    // Other ops may be registered in the same process, so the list is filtered before comparing.
    // Byte order puts reg_a before reg_ab, because a prefix sorts first, and both before reg_b.
    for (const std::string& name : listOps()) {
        if (name.rfind("reg_", 0) == 0) ours.push_back(name);
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"reg_a", "reg_ab", "reg_b"}));
}

TEST(ReplaceAllTest, ResumesBehindTheReplacement) {
    EXPECT_EQ(replaceAll("shots/{backend}/{backend}{backend}.png", "{backend}", "gl"), "shots/gl/glgl.png");
    // The replacement contains the pattern itself. Scanning from the start of the inserted text
    // would find it again and never finish.
    EXPECT_EQ(replaceAll("x{backend}", "{backend}", "{backend}!"), "x{backend}!");
    EXPECT_EQ(replaceAll("plain", "{backend}", "vulkan"), "plain");
    // An empty pattern matches at each position, so it is treated as nothing to replace.
    EXPECT_EQ(replaceAll("aaa", "", "b"), "aaa");
}

TEST(ResolvePathTest, JoinsRelativePathsBelowTheirFolder) {
    Context context;
    context.backend = "vulkan";
    context.outputDir = "/out";
    context.inputDir = "/scenarios";
    EXPECT_EQ(resolveOutputPath(context, "shots/{backend}/menu.png"), fs::path("/out/shots/vulkan/menu.png"));
    EXPECT_EQ(resolveInputPath(context, "refs/{backend}.png"), fs::path("/scenarios/refs/vulkan.png"));
    // The result keeps the ".." as written. Going into a and back out ends at the folder itself,
    // so the path is accepted without being normalised.
    EXPECT_EQ(resolveOutputPath(context, "a/../b.png"), fs::path("/out/a/../b.png")) << "stays inside";

    // With no folders set, the relative path comes back unchanged.
    Context bare;
    EXPECT_EQ(resolveOutputPath(bare, "menu.png"), fs::path("menu.png"));
    EXPECT_EQ(resolveInputPath(bare, "menu.png"), fs::path("menu.png"));
}

TEST(ResolvePathTest, RefusesPathsOutsideTheirFolder) {
    Context context;
    context.backend = "opengl";
    context.outputDir = "/out";
    // These are absolute paths or climb above the start: "shots/../../x.png" goes down one level
    // and up two.
    for (const char* text : {"/etc/passwd", "../x.png", "shots/../../x.png", "..", "//host/share/x.png"}) {
        EXPECT_THROW(resolveOutputPath(context, text), PathRefused) << text;
        EXPECT_THROW(resolveInputPath(context, text), PathRefused) << text;
    }
    try {
        // The message quotes the path after {backend} has been filled in, so the check runs on the
        // expanded text.
        resolveOutputPath(context, "../{backend}.png");
        FAIL();
    } catch (const PathRefused& e) {
        EXPECT_STREQ(e.what(),
                     "refused output path '../opengl.png': it must be a relative path that stays inside the output folder");
    }
    try {
        resolveInputPath(context, "/ref.png");
        FAIL();
    } catch (const PathRefused& e) {
        EXPECT_STREQ(e.what(),
                     "refused input path '/ref.png': it must be a relative path that stays inside the scenario's folder");
    }
}

TEST(ResolvePathTest, InsideFolderFollowsLinks) {
    test::TempDir dir;
    fs::create_directories(dir / "out/sub");
    fs::create_directories(dir / "elsewhere");
    if (!test::createSymlink(dir / "elsewhere", dir / "out/link")) GTEST_SKIP() << test::kNoSymlinks;
    // Neither new.png nor the folder "missing" exists: the check has to work for files that are
    // still to be written.
    EXPECT_TRUE(isInsideFolder(dir / "out/sub/new.png", dir / "out"));
    EXPECT_TRUE(isInsideFolder(dir / "out/missing/new.png", dir / "out"));
    // By its text this path lies below out, but the link leads to elsewhere. Comparing path texts
    // alone would accept it.
    EXPECT_FALSE(isInsideFolder(dir / "out/link/new.png", dir / "out"));
    // The folder does not count as inside itself.
    EXPECT_FALSE(isInsideFolder(dir / "out", dir / "out"));
    EXPECT_FALSE(isInsideFolder(dir / "elsewhere/x.png", dir / "out"));
}

TEST(JsonToU32Test, NumbersAndHexTexts) {
    // JSON integers wrap modulo 2^32, so -1 gives 0xFFFFFFFF and 4294967296 gives 0. Texts are
    // read as hexadecimal: "1a" is 1 * 16 + 10 = 26. Leading blanks, a sign and 0x are accepted,
    // and reading stops at the first character that does not fit, so "0xg" yields the 0 before the
    // x.
    const std::pair<json, std::uint32_t> good[] = {
        {26, 26u},           {-1, 0xFFFFFFFFu},  {4294967296LL, 0u},     {json("1a"), 26u},
        {json("0x1A"), 26u}, {json("0X1a"), 26u}, {json("  1a zz"), 26u}, {json("-1"), 0xFFFFFFFFu},
        {json("+ff"), 255u}, {json("0xg"), 0u},   {json("0x"), 0u}, {json("ffffffff"), 0xFFFFFFFFu}};
    for (const auto& [value, want] : good) EXPECT_EQ(jsonToU32(value), want) << value.dump();

    // Texts without a single hex digit are an error, not 0.
    for (const char* text : {"", "zz", " ", "-"}) {
        try {
            jsonToU32(json(text));
            ADD_FAILURE() << '"' << text << '"';
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "stoul");
        }
    }
    try {
        // Hex 100000000 is 2^32, one past the largest value. As a text it is out of range, whereas
        // the JSON number 4294967296 above wraps to 0.
        jsonToU32(json("100000000"));
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "stoul");
    }
    // Values that are neither integers nor texts end in the JSON library's type error. 1.5 is
    // refused too, not cut down to 1.
    for (const json& value : {json(1.5), json(true), json(nullptr), json::object(), json::array()}) {
        try {
            jsonToU32(value);
            ADD_FAILURE() << value.dump();
        } catch (const json::type_error& e) {
            EXPECT_NE(std::string(e.what()).find("type must be string, but is " + std::string(value.type_name())),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(ContextTest, ServicesStateAndCopies) {
    core::Vfs vfs;
    EXPECT_EQ(requireVfs(nullptr).message, "no game data mounted (VFS unavailable)");
    EXPECT_FALSE(requireVfs(nullptr).ok);
    EXPECT_TRUE(requireVfs(&vfs).ok);
    EXPECT_TRUE(requireVfs(&vfs).message.empty());

    Context base;
    EXPECT_EQ(base.get<core::Vfs>(), nullptr);
    // Services are raw pointers filed under their type, so the Vfs must outlive the contexts that
    // refer to it. A type with no entry gives null.
    base.services[typeid(core::Vfs)] = &vfs;
    EXPECT_EQ(base.get<core::Vfs>(), &vfs);
    EXPECT_EQ(base.get<std::string>(), nullptr);

    auto shared = std::make_shared<int>(7);
    base.state["input"] = shared;
    // The copy gets its own map, but the entries point to the same objects. Clearing the copy's
    // map therefore leaves the int alive in base.
    Context copy = base;
    EXPECT_EQ(copy.state.at("input").get(), shared.get());
    EXPECT_EQ(copy.get<core::Vfs>(), &vfs);
    copy.state.clear();
    ASSERT_EQ(base.state.count("input"), 1u);
    // The reader has to cast the entry back to the type that was stored.
    EXPECT_EQ(*std::static_pointer_cast<int>(base.state.at("input")), 7);
}

}  // namespace
}  // namespace tvx::devtools
