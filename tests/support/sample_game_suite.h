#pragma once
// Suites that run torvex on the sample game: the game is written once for
// the suite into a temporary folder and removed after it, and every test has
// a temporary folder of its own. The windowed kind makes sure first that a
// window manager runs on the display (for the window modes).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace tvx::test {

// True when `part` stands anywhere in `text`.
bool contains(const std::string& text, const std::string& part);

class SampleGameSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // The suite's sample game folder.
    static const std::filesystem::path& gameDir() { return game_->path(); }

    TempDir dir;

private:
    static TempDir* game_;
};

class WindowedGameSuite : public SampleGameSuite {
protected:
    static void SetUpTestSuite();
};

}  // namespace tvx::test
