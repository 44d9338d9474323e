#include "render/shaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tvx::render {
namespace {

// The sources are compiled, linked and validated by the build; here: the
// program sees all six, as text and as SPIR-V 1.6 with a "main" entry point.
TEST(ShadersTest, SixStagesAsTextAndSpirv) {
    const auto shaders = allShaders();
    ASSERT_EQ(shaders.size(), 6u);
    const std::pair<std::string_view, std::span<const std::uint32_t>> named[] = {
        {spriteVertexShader, spriteVertexSpirv}, {spriteFragmentShader, spriteFragmentSpirv},
        {shadowVertexShader, shadowVertexSpirv}, {shadowFragmentShader, shadowFragmentSpirv},
        {sceneVertexShader, sceneVertexSpirv},   {sceneFragmentShader, sceneFragmentSpirv}};
    const char* files[] = {"sprite.vert", "sprite.frag", "shadow.vert", "shadow.frag", "scene.vert", "scene.frag"};
    for (std::size_t i = 0; i < 6; ++i) {
        const ShaderSource& shader = shaders[i];
        SCOPED_TRACE(shader.file);
        EXPECT_STREQ(shader.file, files[i]);
        EXPECT_EQ(shader.glsl, named[i].first);
        EXPECT_EQ(shader.spirv.data(), named[i].second.data());
        EXPECT_EQ(shader.glsl.substr(0, 13), "#version 450\n");
        EXPECT_NE(shader.glsl.find("#define BIND(s, b, g) binding = g"), std::string_view::npos);
        ASSERT_GT(shader.spirv.size(), 5u);
        EXPECT_EQ(shader.spirv[0], 0x07230203u) << "SPIR-V magic";
        EXPECT_EQ(shader.spirv[1], 0x00010600u) << "SPIR-V 1.6";
        const std::string bytes(reinterpret_cast<const char*>(shader.spirv.data()), shader.spirv.size_bytes());
        EXPECT_NE(bytes.find(std::string("main\0", 5)), std::string::npos);
    }
}

// What a SPIR-V value is computed from: constants only (specialisation
// constants count as constants), constants and uniform blocks or push
// constants, or anything else (inputs, textures, calls).
enum class Source { Constant = 0, Uniform = 1, Varying = 2 };

// The branch and switch conditions of a module that are computed from
// uniform blocks or push constants and constants alone: lavapipe specialises
// a stage on the uniform values such conditions read, again at every draw
// (docs/RENDERING). Values are followed through arithmetic, composites,
// access chains, function-local variables and call arguments; function
// results count as varying. Returns the word offsets of the offending
// branch instructions.
std::vector<std::size_t> uniformBranches(std::span<const std::uint32_t> words) {
    enum Op : std::uint32_t {
        kExtInst = 12, kFunction = 54, kFunctionParameter = 55, kFunctionCall = 57, kVariable = 59, kLoad = 61,
        kStore = 62, kAccessChain = 65, kInBoundsAccessChain = 66, kVectorShuffle = 79, kCompositeExtract = 81,
        kCompositeInsert = 82, kPhi = 245, kBranchConditional = 250, kSwitch = 251,
    };
    const auto isConstant = [](std::uint32_t op) { return op == 1 || (op >= 41 && op <= 52 && op != 45 && op != 47); };
    // Operations whose result depends only on their id operands (from word 3).
    const auto isPure = [](std::uint32_t op) {
        return op == 80 || op == 83 || op == 84 || (op >= 109 && op <= 124) || (op >= 126 && op <= 148) ||
               (op >= 154 && op <= 191) || (op >= 194 && op <= 200);
    };
    std::unordered_map<std::uint32_t, Source> state;     // values, and what pointer roots hold
    std::unordered_map<std::uint32_t, std::uint32_t> root;   // pointer -> its variable or parameter
    std::unordered_map<std::uint32_t, Source> chainIndex;  // access chain -> its indices
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> params;  // function -> parameters
    const auto of = [&](std::uint32_t id) {
        const auto r = root.find(id);
        const auto found = state.find(r != root.end() ? r->second : id);
        return found == state.end() ? Source::Constant : found->second;
    };
    const auto raise = [&](std::uint32_t id, Source source, bool& changed) {
        Source& current = state[id];
        if (source > current) {
            current = source;
            changed = true;
        }
    };
    std::vector<std::size_t> starts;
    for (std::size_t at = 5; at < words.size() && (words[at] >> 16) != 0; at += words[at] >> 16) starts.push_back(at);
    std::uint32_t currentFunction = 0;
    for (const std::size_t at : starts) {  // the layout: variables, pointers, parameters
        const std::uint32_t op = words[at] & 0xffffu;
        const std::uint32_t count = words[at] >> 16;
        if (op == kFunction) currentFunction = words[at + 2];
        if (op == kFunctionParameter) {
            params[currentFunction].push_back(words[at + 2]);
            root[words[at + 2]] = words[at + 2];
        }
        if (op == kVariable) {
            const std::uint32_t id = words[at + 2], storage = words[at + 3];
            root[id] = id;
            bool ignored = false;
            if (storage == 2 || storage == 9) raise(id, Source::Uniform, ignored);
            if (storage != 2 && storage != 9 && storage != 6 && storage != 7) raise(id, Source::Varying, ignored);
        }
        if ((op == kAccessChain || op == kInBoundsAccessChain) && count >= 4) root[words[at + 2]] = root[words[at + 3]];
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (const std::size_t at : starts) {
            const std::uint32_t op = words[at] & 0xffffu;
            const std::uint32_t count = words[at] >> 16;
            const auto joined = [&](std::size_t from, std::size_t to) {
                Source s = Source::Constant;
                for (std::size_t k = from; k < to; ++k) s = std::max(s, of(words[at + k]));
                return s;
            };
            if (isConstant(op)) continue;
            if (isPure(op)) {
                raise(words[at + 2], joined(3, count), changed);
            } else if (op == kPhi) {
                Source s = Source::Constant;
                for (std::size_t k = 3; k < count; k += 2) s = std::max(s, of(words[at + k]));  // not the labels
                raise(words[at + 2], s, changed);
            } else if (op == kExtInst) {
                raise(words[at + 2], joined(5, count), changed);
            } else if (op == kCompositeExtract) {
                raise(words[at + 2], of(words[at + 3]), changed);
            } else if (op == kVectorShuffle || op == kCompositeInsert) {
                raise(words[at + 2], joined(3, 5), changed);
            } else if (op == kAccessChain || op == kInBoundsAccessChain) {
                Source& index = chainIndex[words[at + 2]];
                const auto base = chainIndex.find(words[at + 3]);
                index = std::max({index, joined(4, count), base == chainIndex.end() ? Source::Constant : base->second});
            } else if (op == kLoad) {
                const auto index = chainIndex.find(words[at + 3]);
                raise(words[at + 2], std::max(of(words[at + 3]), index == chainIndex.end() ? Source::Constant
                                                                                          : index->second),
                      changed);
            } else if (op == kStore) {
                const auto r = root.find(words[at + 1]);
                const auto index = chainIndex.find(words[at + 1]);
                if (r != root.end()) {
                    raise(r->second, std::max(of(words[at + 2]), index == chainIndex.end() ? Source::Constant
                                                                                           : index->second),
                          changed);
                }
            } else if (op == kFunctionCall) {
                const auto& callee = params[words[at + 3]];
                for (std::size_t k = 0; k < callee.size() && 4 + k < count; ++k) {
                    raise(callee[k], of(words[at + 4 + k]), changed);
                }
                raise(words[at + 2], Source::Varying, changed);
            } else if (count >= 3 && op >= 86 && (op < kPhi || op > 255)) {
                raise(words[at + 2], Source::Varying, changed);  // images, derivatives and the rest
            }
        }
    }
    std::vector<std::size_t> offending;
    for (const std::size_t at : starts) {
        const std::uint32_t op = words[at] & 0xffffu;
        if ((op == kBranchConditional || op == kSwitch) && of(words[at + 1]) == Source::Uniform) {
            offending.push_back(at);
        }
    }
    return offending;
}

// A module of the instructions the check reads, not a valid one.
struct Module {
    std::vector<std::uint32_t> words{0x07230203u, 0x00010600u, 0, 100, 0};
    Module& op(std::uint32_t code, std::vector<std::uint32_t> operands) {
        words.push_back(static_cast<std::uint32_t>(operands.size() + 1) << 16 | code);
        words.insert(words.end(), operands.begin(), operands.end());
        return *this;
    }
};

TEST(ShadersTest, BranchCheckFindsConditionsOnUniformsAlone) {
    // ids: 2 bool, 3 float, 4 pointer type, 5 a float constant, 6 a
    // specialisation constant
    const auto prelude = [] {
        Module m;
        m.op(43, {3, 5, 0}).op(48, {2, 6});
        m.op(59, {4, 10, 2});  // uniform block
        m.op(59, {4, 11, 1});  // input
        m.op(59, {4, 12, 7});  // function-local variable
        m.op(65, {4, 13, 10, 5}).op(61, {3, 14, 13});  // a uniform member
        m.op(61, {3, 15, 11});                        // an input
        return m;
    };
    const struct {
        const char* name;
        Module module;
        std::size_t expected;
    } cases[] = {
        {"uniform against a constant", prelude().op(184, {2, 20, 14, 5}).op(250, {20, 90, 91}), 1},
        {"uniform against an input", prelude().op(184, {2, 20, 14, 15}).op(250, {20, 90, 91}), 0},
        {"specialisation constant", prelude().op(250, {6, 90, 91}), 0},
        {"through a local variable",
         prelude().op(62, {12, 14}).op(61, {3, 21, 12}).op(184, {2, 20, 21, 5}).op(250, {20, 90, 91}), 1},
        {"local variable holding an input too",
         prelude().op(62, {12, 14}).op(62, {12, 15}).op(61, {3, 21, 12}).op(184, {2, 20, 21, 5}).op(250, {20, 90, 91}),
         0},
        {"through a call argument",
         prelude().op(54, {3, 30, 0, 31}).op(55, {4, 32}).op(61, {3, 33, 32}).op(184, {2, 34, 33, 5})
             .op(250, {34, 90, 91}).op(56, {}).op(57, {3, 40, 30, 13}),
         1},
        {"switch on a uniform", prelude().op(110, {3, 22, 14}).op(251, {22, 90}), 1},
        {"a call's result", prelude().op(57, {3, 23, 30}).op(184, {2, 20, 23, 5}).op(250, {20, 90, 91}), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(uniformBranches(c.module.words).size(), c.expected) << c.name;
}

// The rule of docs/RENDERING, on the SPIR-V that lavapipe compiles.
TEST(ShadersTest, NoVulkanStageBranchesOnUniformsAlone) {
    for (const ShaderSource& shader : allShaders()) {
        EXPECT_TRUE(uniformBranches(shader.spirv).empty()) << shader.file;
    }
}

}  // namespace
}  // namespace tvx::render
