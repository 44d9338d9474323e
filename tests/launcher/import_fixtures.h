#pragma once
// Test data of the game-data import: the sample CD written to disk and small
// cabinet sets.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cabinet_writer.h"
#include "sample_cd.h"
#include "temp_dir.h"

namespace tvx::test {

// Built once per test program.
const sampledata::SampleGame& sampleGame();
const sampledata::SampleCd& sampleCd();

struct CdPaths {
    std::filesystem::path disc, image, zip;
};
// The sample CD below `dir`: disc/, torvex-cd.iso, torvex-cd.zip.
CdPaths writeSampleCd(const std::filesystem::path& dir);

// The files the import must bring back, by lower-case relative path.
std::map<std::string, std::string> expectedGameFiles();

// The regular files below `dir` by lower-case relative path.
std::map<std::string, std::string> filesNoCase(const std::filesystem::path& dir);

// Writes data1.hdr and data1.cab, data2.cab, ... into `folder`; returns the
// header's path.
std::filesystem::path writeCabinetSet(const std::filesystem::path& folder, const sampledata::CabinetSet& set);

// A small set: "Program Files" holding resource.qrx (the sample's archive)
// and "configs" holding the given files.
std::vector<sampledata::CabinetGroup> smallGroups(std::vector<sampledata::CabinetFile> configs = {});
sampledata::CabinetFile cabinetFile(std::string name, std::string directory, std::string text);

}  // namespace tvx::test
