#pragma once
// The cabinet library reads the header file "data1.hdr" into memory and
// follows its offsets, counts and lists without checking them against the
// file. Before the library opens a header, this check walks the same
// structures the same way and refuses any that would lead it outside the
// file, into a list that does not end, or into one of its aborts.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tvx::launcher {

// Headers above this size are refused before they are read.
inline constexpr std::uint64_t kMaxCabinetHeader = 16 * 1024 * 1024;

// The major version the library reads from the header's version word.
int cabinetMajorVersion(std::uint32_t versionWord);

// What the check read on its way: the major version and each file's flags
// (1 split, 2 obfuscated, 4 compressed, 8 invalid).
struct CabinetHeaderInfo {
    int majorVersion = 0;
    std::vector<std::uint16_t> fileFlags;
};
inline constexpr std::uint16_t kCabinetFileCompressed = 4;

// True when the library can open and list the header safely; otherwise the
// reason (for tests and diagnostics).
bool checkCabinetHeader(std::span<const std::uint8_t> header, std::string& reason, CabinetHeaderInfo* info = nullptr);

// The same for a file: its size is checked before it is read.
bool checkCabinetHeaderFile(const std::filesystem::path& file, std::string& reason,
                            CabinetHeaderInfo* info = nullptr);

}  // namespace tvx::launcher
