#pragma once
// What the crash-report tests of both platforms check in the files a report
// leaves: the crash file and the log.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/path_text.h"
#include "temp_dir.h"

namespace tvx::core::test_crash {

namespace fs = std::filesystem;

inline const char* const kDash = "\xE2\x80\x94";

inline std::vector<fs::path> crashFiles(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (pathToUtf8(entry.path().filename()).rfind("crash-", 0) == 0) out.push_back(entry.path());
    }
    return out;
}

// The report's frame lines after the line that holds `header`: numbered from 00 without a
// gap; returns the module names.
inline std::vector<std::string> frameModules(const std::string& text, const std::string& header) {
    const std::size_t at = text.find(header);
    EXPECT_NE(at, std::string::npos) << "no header '" << header << "' in:\n" << text;
    if (at == std::string::npos) return {};
    std::size_t from = at + header.size();
    if (header.back() != '\n') from = text.find('\n', from) + 1;  // the rest of the header line
    std::istringstream in(text.substr(from));
    const std::regex frame(R"(  #(\d\d) ([^+]+)\+0x[0-9a-f]+)");
    std::vector<std::string> modules;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, frame)) break;
        EXPECT_EQ(std::stoi(m[1]), static_cast<int>(modules.size())) << line;
        modules.push_back(m[2]);
    }
    return modules;
}

inline bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Checks the report in the crash file and the log: each holds it once, after
// the log's own lines. Returns the crash file's frame modules.
inline std::vector<std::string> checkFiles(const fs::path& folder, const std::string& header, std::time_t before,
                                    std::time_t after) {
    const auto files = crashFiles(folder);
    EXPECT_EQ(files.size(), 1u);
    if (files.size() != 1) return {};
    const std::string name = pathToUtf8(files[0].filename());
    std::smatch m;
    EXPECT_TRUE(std::regex_match(name, m, std::regex(R"(crash-(\d+)\.log)"))) << name;
    const long long seconds = std::stoll(m[1]);
    EXPECT_GE(seconds, static_cast<long long>(before));
    EXPECT_LE(seconds, static_cast<long long>(after));

    const std::string crash = test::readFile(files[0]);
    EXPECT_EQ(crash.rfind(header, 0), 0u) << "the crash file starts with the header";
    const auto modules = frameModules(crash, header);
    std::string log = test::readFile(folder / "torvex.log");
    log.erase(std::remove(log.begin(), log.end(), '\r'), log.end());  // a text file's line ends
    EXPECT_NE(log.find("crash test: log is open"), std::string::npos);
    EXPECT_NE(log.find(crash), std::string::npos) << "the log holds the same report:\n" << log;
    return modules;
}

}  // namespace tvx::core::test_crash
