#pragma once
// The sample game as the retail CD carries it: its files (all but the mod
// folders) sorted into the InstallShield file groups of the retail set-up,
// the cabinet set in the disc's SETUP folder, the ISO9660 image of the disc,
// and a ZIP holding that image, as a download would. The group "web" is left
// out, so that an import warns about it.

#include <filesystem>
#include <string>
#include <vector>

#include "cabinet_writer.h"
#include "sample_game.h"

namespace tvx::sampledata {

struct DiscFile {
    std::string path;  // on the disc, '/'-separated
    Bytes data;
};

struct SampleCd {
    std::vector<DiscFile> disc;  // SETUP/DATA1.HDR, SETUP/DATA1.CAB, SETUP/DATA2.CAB, SETUP/DATA.TAG, README.TXT
    Bytes image;                 // torvex-cd.iso
    Bytes zip;                   // torvex-cd.zip: a text member, then the image
};

inline constexpr const char* kCdImageName = "torvex-cd.iso";
inline constexpr const char* kCdZipName = "torvex-cd.zip";
inline constexpr const char* kCdDiscFolder = "disc";

// The game files the import brings back: every folder file of the game but
// those below "mods/" and "wineprefix/", and the resource archive; paths as the game folder
// holds them.
std::vector<GameFile> cdGameFiles(const SampleGame& game);

// The file groups of the retail set-up holding those files, each file in
// the group of its top folder (stored names and directories as the retail
// set-up writes them, some groups named with spaces); resource.qrx and the
// music stored, every other file deflated; the later groups in data2.cab.
std::vector<CabinetGroup> cdCabinetGroups(const SampleGame& game);

SampleCd buildSampleCd(const SampleGame& game);

// Writes <folder>/disc/..., <folder>/torvex-cd.iso and <folder>/torvex-cd.zip.
bool writeSampleCd(const SampleCd& cd, const std::filesystem::path& folder, std::string& error);

// One line per file of the CD, as the game's manifest lists its files.
std::string cdManifestText(const SampleCd& cd);

}  // namespace tvx::sampledata
