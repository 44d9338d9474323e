/*
 * Builds markers from a level by linear name searches over its scene nodes and entities.
 * readLevelMarkers runs them all: node lookups go through markerByName, which takes the first
 * match, while the countdown lights go through lastEntityNamed, which takes the last. Clip tree
 * and sky box are kept as indices instead of pointers, so clipBsp needs the level passed in again.
 */
#include "assets/level_markers.h"

#include <fmt/format.h>

namespace tvx::assets {

namespace {

// Matrix elements are stored column after column, so column 3 starts at m[12] and holds the
// translation.
Float3 column(const Mat4& m, int c) { return {m[4 * c], m[4 * c + 1], m[4 * c + 2]}; }

// The index of the last entity of exactly this name, or -1.
std::int32_t lastEntityNamed(const LevelData& level, std::string_view name) {
    for (std::size_t i = level.entities.size(); i-- > 0;) {
        if (level.entities[i].name == name) return static_cast<std::int32_t>(i);
    }
    return -1;
}

}  // namespace

LevelMarker markerByName(const LevelData& level, std::string_view name) {
    const std::vector<QvtNode>& nodes = level.scene.nodes;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].name != name) continue;
        const Mat4 w = nodeWorldMatrix(nodes, static_cast<std::int32_t>(i));
        return {static_cast<std::uint32_t>(i), column(w, 3), column(w, 0), column(w, 1), column(w, 2), true};
    }
    return {};
}

LevelMarkers readLevelMarkers(const LevelData& level, std::string_view levelName) {
    LevelMarkers m;
    m.spawnPoint1 = markerByName(level, "SPAWNPOINT01");
    m.spawnPoint2 = markerByName(level, "SPAWNPOINT02");
    m.startCamera = markerByName(level, "STARTCAM");
    m.endCamera = markerByName(level, "ENDCAM");
    m.finishLine = markerByName(level, fmt::format("FINISH_LINE_NEW_{}", levelName));
    if (const LevelMarker sky = markerByName(level, fmt::format("SKYBOX_{}", levelName)); sky.found) {
        m.skyboxNode = static_cast<std::int32_t>(sky.nodeIndex);
    }
    for (const LevelEntity& e : level.entities) {
        if (e.classId == kClassClipEntity && e.clipIndex >= 0) {
            m.clipBspIndex = e.clipIndex;
            break;
        }
    }
    // A missing light is skipped, not stored as -1, so a position in the list does not identify a
    // light: without RACE_3 the first entry is RACE_2.
    for (const std::string_view name : {"RACE_3", "RACE_2", "RACE_1", "RACE_GO"}) {
        if (const std::int32_t i = lastEntityNamed(level, name); i >= 0) m.countdownEntities.push_back(i);
    }
    // A missing marker has position zero, which would pass for a real place in this subtraction.
    if (m.spawnPoint1.found && m.finishLine.found) {
        m.trackLength = m.finishLine.position[2] - m.spawnPoint1.position[2];
    }
    return m;
}

const ClipBsp* LevelMarkers::clipBsp(const LevelData& level) const {
    if (clipBspIndex < 0 || static_cast<std::size_t>(clipBspIndex) >= level.clipTrees.size()) return nullptr;
    return &level.clipTrees[static_cast<std::size_t>(clipBspIndex)];
}

}  // namespace tvx::assets
