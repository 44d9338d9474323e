// docs/SELFTEST.md against the operations a self-test run registers: each
// registered operation has its own entry (a "### `name`" heading), and the
// file names no operation that does not exist, neither as an entry nor as
// the "op" of an example step.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_ops.h"
#include "app/self_test.h"
#include "devtools/registry.h"

namespace tvx::app {
namespace {

// A file that cannot be opened gives an empty string, which the test reports as unreadable. Binary
// mode keeps any carriage returns.
std::string readDoc() {
    std::ifstream in(TVX_SELFTEST_DOC, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += " " + name;
    return text;
}

TEST(SelfTestDoc, EveryRegisteredOperationHasOneEntryAndTheDocNamesNoOther) {
    // Both calls must come before listOps. No operation is run, just the names are used.
    registerModuleSelfTestOps();
    registerAppOps(nullptr);
    const std::vector<std::string> listed = devtools::listOps();
    const std::set<std::string> registered(listed.begin(), listed.end());
    ASSERT_FALSE(registered.empty());

    const std::string doc = readDoc();
    ASSERT_FALSE(doc.empty()) << "cannot read " << TVX_SELFTEST_DOC;

    std::map<std::string, int> entries;
    // Matched against the whole line: "### `wait`" counts, "#### `wait`" and "### `wait` (frames)"
    // do not. The trailing \s* accepts the carriage return of a CRLF file.
    const std::regex heading(R"(### `([A-Za-z0-9_]+)`\s*)");
    std::istringstream lines(doc);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, heading)) ++entries[match[1].str()];
    }
    std::vector<std::string> undocumented, twice, unknown;
    for (const std::string& name : registered) {
        if (!entries.count(name)) undocumented.push_back(name);
    }
    // A name with two headings has count 2 and lands in twice. If it is not registered either, it
    // is in unknown as well.
    for (const auto& [name, count] : entries) {
        if (!registered.count(name)) unknown.push_back(name);
        if (count > 1) twice.push_back(name);
    }
    // The pattern itself contains a parenthesis followed by a quote, which would end a plain raw
    // string, hence the "re" delimiter.
    const std::regex example(R"re("op"\s*:\s*"([^"]*)")re");
    // Searches the document as one text, so a line break around the colon does not hide a step. A
    // wrong name is listed once per occurrence.
    for (auto it = std::sregex_iterator(doc.begin(), doc.end(), example); it != std::sregex_iterator(); ++it) {
        if (!registered.count((*it)[1].str())) unknown.push_back((*it)[1].str());
    }
    EXPECT_TRUE(undocumented.empty()) << "registered operations without an entry:" << joined(undocumented);
    EXPECT_TRUE(twice.empty()) << "operations with more than one entry:" << joined(twice);
    EXPECT_TRUE(unknown.empty()) << "the doc names operations that are not registered:" << joined(unknown);
}

}  // namespace
}  // namespace tvx::app
