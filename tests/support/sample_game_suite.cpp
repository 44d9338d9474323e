/*
 * Keeps one game folder in a static pointer that both suite kinds share. It is made before a
 * suite's first test and deleted after its last, so gameDir() is valid only in between.
 */
#include "sample_game_suite.h"

#include "sample_game.h"
#include "window_manager.h"

namespace tvx::test {

TempDir* SampleGameSuite::game_ = nullptr;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void SampleGameSuite::SetUpTestSuite() {
    game_ = new TempDir;
    std::string error;
    ASSERT_TRUE(sampledata::writeSampleGame(sampledata::buildSampleGame(), game_->path(), error)) << error;
}

void SampleGameSuite::TearDownTestSuite() {
    delete game_;
    game_ = nullptr;
}

void WindowedGameSuite::SetUpTestSuite() {
    std::string error;
    // A failed assertion returns here, before the game is written.
    ASSERT_TRUE(ensureWindowManager(error)) << error;
    SampleGameSuite::SetUpTestSuite();
}

}  // namespace tvx::test
