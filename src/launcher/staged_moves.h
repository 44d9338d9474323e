#pragma once
// The last step of the import: the files expanded into the staging folder
// move into the game folder by renames.

#include <filesystem>
#include <string>

namespace tvx::launcher {

// Moves everything below `staging` into `gameDir`, the entry that holds
// `archive` last. A staged file or folder whose name is new where it goes
// moves in whole; one whose name is there already (ignoring ASCII case)
// replaces that file or is merged into that folder. All moves are settled
// before the first: a link in a folder on the way, a file where a folder
// goes or a folder where a file goes refuses the whole set. A move that
// fails puts back what the earlier ones changed (replaced files wait in
// `backups` until then); false with the reason.
bool moveIntoGameFolder(const std::filesystem::path& staging, const std::filesystem::path& gameDir,
                        const std::filesystem::path& archive, const std::filesystem::path& backups,
                        std::string& message);

}  // namespace tvx::launcher
