#pragma once
// The named places of a drag-race level: start positions, camera paths,
// finish line and sky box (scene nodes), the countdown lights (entities),
// the clip tree of the first clip entity and the length of the strip.

#include <cstdint>
#include <string_view>
#include <vector>

#include "assets/level_entities.h"

namespace tvx::assets {

// One named node, placed by its world matrix; all zero when not found.
struct LevelMarker {
    std::uint32_t nodeIndex = 0;
    Float3 position{0, 0, 0};  // column 3
    Float3 axisX{0, 0, 0};     // columns 0 to 2
    Float3 axisY{0, 0, 0};
    Float3 axisZ{0, 0, 0};
    bool found = false;
};

struct LevelMarkers {
    LevelMarker spawnPoint1;  // "SPAWNPOINT01"
    LevelMarker spawnPoint2;  // "SPAWNPOINT02"
    LevelMarker startCamera;  // "STARTCAM"
    LevelMarker endCamera;    // "ENDCAM"
    LevelMarker finishLine;   // "FINISH_LINE_NEW_<level>"
    // Index into the clipTrees of the LevelData the markers were read from
    // (an index stays right when that LevelData is copied or moved); -1 for none.
    std::int32_t clipBspIndex = -1;
    std::int32_t skyboxNode = -1;  // node "SKYBOX_<level>"
    std::vector<std::int32_t> countdownEntities;  // "RACE_3", "RACE_2", "RACE_1", "RACE_GO", those present
    float trackLength = 0;  // finish line z minus first spawn point z, when both are found

    // The clip tree in `level` (the LevelData these markers came from), or none.
    const ClipBsp* clipBsp(const LevelData& level) const;
};

// Never fails: what the level lacks keeps the values above.
LevelMarkers readLevelMarkers(const LevelData& level, std::string_view levelName);

// The marker of the first scene node of exactly this name (case matters).
LevelMarker markerByName(const LevelData& level, std::string_view name);

}  // namespace tvx::assets
