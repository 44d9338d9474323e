#pragma once
// The sample game's files the career screens read (catalogue, models,
// images, menu pages and sounds), in memory, made once per process; and a
// file system over them with the game's search folders, in front of which
// a test can put files of its own.

#include <memory>

#include "core/vfs.h"
#include "memory_archive.h"

namespace tvx::career_ui::test {

const tvx::test::MemoryArchive& careerGameFiles();

// `overlay` (may be null) first, then the shared files.
void mountCareerGame(core::Vfs& vfs, std::unique_ptr<tvx::test::MemoryArchive> overlay);

}  // namespace tvx::career_ui::test
