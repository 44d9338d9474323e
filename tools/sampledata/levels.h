#pragma once
// The sample game's levels and effect packages: the quarter-mile drag strip
// that dragstrip races load, the five other tracks of quick and street races,
// the showroom, and the race's smoke packages with their particle models.
// Tests take the chunk lists and surfaces to build damaged variants.

#include <string>
#include <vector>

#include "level_writer.h"
#include "sample_game.h"

namespace tvx::sampledata {

inline constexpr const char* kDragStripName = "TRACK_DRAG_01";
// In the race's units: the strip node's place (the start line lies at
// z = 4), the quarter mile from the start line to the finish line, and the
// x of the two lanes' start markers (SPAWNPOINT01 and SPAWNPOINT02).
inline constexpr float kDragStripStartZ = 4.0f;
inline constexpr float kQuarterMile = 157.087f;
inline constexpr float kLane0X = 1.6775f;
inline constexpr float kLane1X = -2.29f;

// "levels\TRACK_DRAG_01.LVL": two lanes with lane marks, a start line with
// the start-light tree, a chequered finish line under a gantry, lamp posts
// (one with two heads), staging cones (a detail entity), a shutdown ramp,
// grass and a sky box, all pre-lit, under a directional sun; start
// positions, fly-over cameras with animation, trackside cameras, the
// countdown entities, collision ground with the ramp, a clip tree, gravity
// and fog.
std::vector<qvt::Chunk> dragStripChunks();

// The collision surfaces of the strip's ground (asphalt and the grass on
// either side, three ledges) and of its ramp (slope and platform).
qvt::SurfaceLayout groundSurface();
qvt::SurfaceLayout rampSurface();

// "pkg\FX_PEELOUTSMOKE_01_PKG.PKG": one particle system that puffs
// "FX_SMOKEPUFF_01.QVT" smoke (a camera-facing soft quad living 45 frames)
// upwards, a puff every 2 frames.
std::vector<qvt::Chunk> peelOutSmokeChunks();

// The other tracks a race loads by its location: "TRACK_TEST_00" and
// "TRACK_01" to "TRACK_04", each with its own length (start line to finish
// line) and lanes (the x of SPAWNPOINT01 and SPAWNPOINT02), colours, lamps
// and scenery: a test pad with barriers, a lakefront, docks with
// containers and cranes, an old town, an airfield.
struct TrackFile {
    std::string name;
    float length;
    float lane0X, lane1X;
    std::vector<qvt::Chunk> chunks;
};
std::vector<TrackFile> trackFiles();

void addLevels(SampleGame& game);

}  // namespace tvx::sampledata
