#pragma once
// Reader of the resource archive: ZIP with stored and deflated entries.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/archive.h"

namespace tvx::core {

struct ZipEntryInfo {
    std::string path;
    std::string name;
    std::uint64_t size = 0;
    std::string source;
    std::uint16_t method = 0;
    std::uint64_t compressedSize = 0;
    std::uint32_t crc32 = 0;
    bool directory = false;
    bool ok = true;      // false only when extracted and the extraction failed
    std::string error;   // the reason when ok is false
};

std::unique_ptr<IArchive> openZipArchive(const std::filesystem::path& path, std::string& error);

// One record per central directory entry, folders and repeated names included;
// empty when the archive is not a ZIP archive. Reads no entry data.
std::vector<ZipEntryInfo> zipEntries(const IArchive& archive);

// As zipEntries, but every file entry is extracted and checked.
std::vector<ZipEntryInfo> verifyZipEntries(const IArchive& archive);

bool isZipArchive(const IArchive& archive);

}  // namespace tvx::core
