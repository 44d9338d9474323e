#pragma once
// The sample game's models: two car bodies with the wheel, brake-light,
// exhaust and licence-plate nodes that the car assembly looks for, and the
// stock wheels, disk brake and brake light that go at those nodes. Tests
// take the chunk lists to build damaged variants of the same files.

#include <string>
#include <vector>

#include "qvt_writer.h"
#include "sample_game.h"

namespace tvx::sampledata {

// The model of car A ("CARA_01.QVT"): a red two-box body with a rear wing and
// a swaying antenna, two headlights, fog settings and a reduced-detail body.
std::vector<qvt::Chunk> carBodyChunks();

// A wheel along the x axis with its rim on the outside (-x for the left
// wheels, +x for the right ones).
std::vector<qvt::Chunk> wheelChunks(bool right);

void addModels(SampleGame& game);

}  // namespace tvx::sampledata
