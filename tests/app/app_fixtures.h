#pragma once
// The sample game written to a test's temporary folder and mounted as torvex
// mounts it, with the folders of one application beside it.

#include <filesystem>

#include "app/game_app.h"
#include "core/vfs.h"
#include "temp_dir.h"

namespace tvx::app::test {

class SampleGameFolder {
public:
    SampleGameFolder();

    // Saves in <home>/saves, settings.json and input.json in <home>, the
    // "dummy" audio driver.
    AppPaths paths(const std::filesystem::path& home) const;

    tvx::test::TempDir dir;
    std::filesystem::path game;
    core::Vfs vfs;
};

}  // namespace tvx::app::test
