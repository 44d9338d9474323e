#pragma once
// The sample game folder written into a test's temporary folder.

#include <filesystem>
#include <stdexcept>
#include <string>

#include "sample_game.h"

namespace tvx::test {

inline std::filesystem::path writeSampleFolder(const std::filesystem::path& dir,
                                               const sampledata::SampleGame& game = sampledata::buildSampleGame()) {
    std::string error;
    if (!sampledata::writeSampleGame(game, dir, error)) throw std::runtime_error(error);
    return dir;
}

}  // namespace tvx::test
