#pragma once
// Seed corpora for the fuzz targets (fuzz/): one folder per target, holding
// the sample game's and the sample CD's files that target's reader reads,
// small containers built from them, and the messages and texts the game
// writes for itself.

#include <filesystem>
#include <string>

#include "sample_cd.h"
#include "sample_game.h"

namespace tvx::sampledata {

// Writes <folder>/<target>/<seed> for every target; false with the reason.
bool writeFuzzCorpus(const SampleGame& game, const SampleCd& cd, const std::filesystem::path& folder,
                     std::string& error);

}  // namespace tvx::sampledata
