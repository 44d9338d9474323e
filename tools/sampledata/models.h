#pragma once
// The sample game's models, in the race's units: two car bodies with the
// wheel, brake-light, exhaust and licence-plate nodes that the car assembly
// looks for, and the parts that go at those nodes (two rim sets, disk brake,
// brake light, ground shadow, licence plate, tail-pipe flame), with the
// bodies' paint textures. Tests take the chunk lists to build damaged
// variants of the same files.

#include <string>
#include <vector>

#include "qvt_writer.h"
#include "sample_game.h"

namespace tvx::sampledata {

// The model of car A ("CARA_01.QVT"): a red two-box body with a rear wing and
// a swaying antenna, two headlights, fog settings and a reduced-detail body.
std::vector<qvt::Chunk> carBodyChunks();

// A wheel of the stock rim set along the x axis with its rim on the outside
// (-x for the left wheels, +x for the right ones).
std::vector<qvt::Chunk> wheelChunks(bool right);

// A paint-shop decal of a sample car body ("CARA_01" or "CARB_02"): the
// body's paint atlas with art on its panels; patterns 0 to 3 are flames,
// stripes, stars and checks.
Bytes decalTexture(const std::string& car, int pattern);

void addModels(SampleGame& game);

}  // namespace tvx::sampledata
