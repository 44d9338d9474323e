#pragma once
// Copies the record files of another saves folder (a retail installation's,
// say) into ours under their canonical names: ProfileMaster.cfg,
// HiScores.cfg, SETTINGS.CFG and PlayerProfileNN.cfg, the source names taken
// in any letter case.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::save {

// The canonical name of a source file name, or none for a file that is not
// imported. A slot file is "PLAYERPROFILE" (any case), a decimal digit, one
// more character and ".CFG", 19 characters: a second digit makes the slot
// two-digit, anything else leaves the one ("PlayerProfile3x.cfg" is slot 3).
std::optional<std::string> canonicalSaveName(std::string_view fileName);

// Copies each regular file of `from` (not its subfolders; links are not
// followed) that has a canonical name into `to` (created when missing), by a
// whole read and an atomic write. Unless `overwrite` is set, a name that
// exists in `to` in any form is skipped. Files that cannot be copied are left
// out, each with its reason in `failed` when given (a full disk, say: the
// file is not there, nor half of it). Returns the canonical names copied, in
// the order met. When the folder cannot be listed, or listing it fails
// part-way, the import ends there and `error` says why.
std::vector<std::string> importProfileFiles(const std::filesystem::path& from, const std::filesystem::path& to,
                                            bool overwrite, std::string& error,
                                            std::vector<std::string>* failed = nullptr);

}  // namespace tvx::save
