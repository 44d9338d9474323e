/*
 * Runs a list of steps and turns the results into a transcript that is the same on every machine.
 * Each step is looked up by its op name and run on the shared context, so later steps see what
 * earlier ones left there. Folder names, separators and random letters are then replaced, and the
 * text is compared with the golden file.
 */
#include "scenario_golden.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <regex>

#include <nlohmann/json.hpp>

#include "devtools/registry.h"
#include "temp_dir.h"

namespace tvx::test {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The paths below <data> and <tmp> with "/" between their parts, as the
// golden files have them (a Windows program prints its own separator).
std::string genericSeparators(std::string out) {
    if (fs::path::preferred_separator == '/') return out;
    for (const std::string token : {"<data>", "<tmp>"}) {
        for (std::size_t at = out.find(token); at != std::string::npos; at = out.find(token, at + 1)) {
            // A path is taken to end at the first white space, so "<data>\a\b.txt ok" becomes
            // "<data>/a/b.txt ok" and backslashes elsewhere in the message stay.
            for (std::size_t i = at + token.size(); i < out.size() && !std::isspace(static_cast<unsigned char>(out[i]));
                 ++i) {
                if (out[i] == '\\') out[i] = '/';
            }
        }
    }
    return out;
}

}  // namespace

std::string runGoldenSteps(const fs::path& folder, const std::string& name, devtools::Context& context,
                           const fs::path& temp) {
    const fs::path file = folder / "scenarios" / (name + ".json");
    const json doc = json::parse(readFile(file));
    // An input folder that the caller has set is kept.
    if (context.inputDir.empty()) context.inputDir = file.parent_path();
    std::string out;
    for (const json& step : doc.at("steps")) {
        const std::string op = step.at("op").get<std::string>();
        const devtools::OpFunction* function = devtools::findOp(op);
        // Stands as the result when no function has this name.
        devtools::StepResult result{false, "unknown op"};
        if (function) {
            try {
                result = (*function)(context, step);
            } catch (const std::exception& e) {
                // An exception becomes a failed step, so the steps after it still run.
                result = {false, std::string("exception: ") + e.what()};
            }
        }
        out += (result.ok ? "[PASS] " : "[FAIL] ") + op + " " + result.message + "\n";
    }
    out = devtools::replaceAll(std::move(out), folder.string(), "<data>");
    if (!temp.empty()) out = devtools::replaceAll(std::move(out), temp.string(), "<tmp>");
    // Must come after the replacements above, as it looks for their tokens.
    out = genericSeparators(std::move(out));
    static const std::regex made("(torvex-selftest-[a-z-]*)[A-Za-z0-9]{6}");
    // For example "torvex-selftest-run-a1B2c3" becomes "torvex-selftest-run-XXXXXX".
    return std::regex_replace(out, made, "$1XXXXXX");
}

void expectGoldenOutput(const fs::path& folder, const std::string& name, const std::string& out) {
    const fs::path file = folder / "golden" / (name + ".out");
    if (std::getenv("TVX_UPDATE_GOLDEN")) {
        writeFile(file, out);
        return;
    }
    EXPECT_EQ(out, readTextFile(file)) << file;
}

}  // namespace tvx::test
