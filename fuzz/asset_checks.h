#pragma once
// What the scene and the race rely on in what the asset readers return;
// a fuzz target that finds otherwise stops on the input.

#include "assets/clip_bsp.h"
#include "assets/compact_surface.h"
#include "assets/level_entities.h"
#include "assets/qvt_scene.h"

namespace tvx::fuzz {

// Every index in range, every mesh drawable, every node placeable.
void requireUsable(const assets::QvtScene& scene);
void requireUsable(const assets::CompactSurface& surface);
// A walk through the tree ends at a leaf, at -1, or at a node of the tree.
void requireWalkable(const assets::ClipBsp& tree);
// The scene, the entities' indices, the surfaces, the clip trees and the
// markers of the drag strip.
void requireUsable(const assets::LevelData& level);

}  // namespace tvx::fuzz
