#pragma once
// The ISO9660 image of the retail CD: the files of its primary volume
// descriptor's directory tree (no Joliet or Rock Ridge names), and the copy
// of its InstallShield cabinet set into a folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "launcher/import_types.h"

namespace tvx::launcher {

struct IsoFile {
    std::string path;         // below the root, '/'-separated, names as stored without their ";1"
    std::uint64_t offset = 0; // byte position of the data in the image
    std::uint64_t size = 0;
};

// Every file of the image, or none with the reason. Directories are read
// only up to 16 levels deep and 16 MiB each, and each at most once.
std::optional<std::vector<IsoFile>> readIso9660(const std::filesystem::path& image, std::string& error);

// Copies the cabinet set beside the image's "data1.hdr" (data<digits>.hdr
// and data<digits>.cab, any letter case) into `folder` under lower-case
// names, and returns `folder` / "data1.hdr".
std::optional<std::filesystem::path> copyCabinetsFromImage(const std::filesystem::path& image,
                                                           const std::filesystem::path& folder, std::string& error,
                                                           const ImportProgress& progress);

}  // namespace tvx::launcher
