/*
 * Builds the import tests' data from one sample game and one sample CD, both created on first use
 * and then shared. The CD goes to disk as folder, image and ZIP, while small cabinet sets are
 * assembled in memory and written separately. Expected and actual files are both maps keyed by
 * lower-case relative path, so a test can compare them directly whatever letter case the names
 * have.
 */
#include "import_fixtures.h"

#include <fmt/format.h>

#include <stdexcept>

#include "core/ascii.h"
#include "temp_dir.h"

namespace tvx::test {
namespace fs = std::filesystem;
using namespace sampledata;

const SampleGame& sampleGame() {
    static const SampleGame game = buildSampleGame();
    return game;
}

const SampleCd& sampleCd() {
    static const SampleCd cd = buildSampleCd(sampleGame());
    return cd;
}

CdPaths writeSampleCd(const fs::path& dir) {
    std::string error;
    // The qualifier is needed: a plain writeSampleCd would find this function, which hides the one
    // in sampledata.
    if (!sampledata::writeSampleCd(sampleCd(), dir, error)) throw std::runtime_error(error);
    return {dir / kCdDiscFolder, dir / kCdImageName, dir / kCdZipName};
}

std::map<std::string, std::string> expectedGameFiles() {
    std::map<std::string, std::string> out;
    for (const GameFile& f : cdGameFiles(sampleGame())) out[core::asciiLower(f.path)] = std::string(f.data.begin(), f.data.end());
    return out;
}

std::map<std::string, std::string> filesNoCase(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        // Folders get no entry of their own, so an empty one goes unnoticed in a comparison.
        if (!entry.is_regular_file()) continue;
        out[core::asciiLower(entry.path().lexically_relative(dir).generic_string())] = readFile(entry.path());
    }
    return out;
}

fs::path writeCabinetSet(const fs::path& folder, const CabinetSet& set) {
    writeFile(folder / "data1.hdr", set.header);
    for (std::size_t i = 0; i < set.cabinets.size(); ++i) {
        // Numbering starts at 1, so cabinets[0] becomes data1.cab beside data1.hdr.
        writeFile(folder / fmt::format("data{}.cab", i + 1), set.cabinets[i]);
    }
    return folder / "data1.hdr";
}

CabinetFile cabinetFile(std::string name, std::string directory, std::string text) {
    CabinetFile f;
    f.name = std::move(name);
    f.directory = std::move(directory);
    f.data = Bytes(text.begin(), text.end());
    return f;
}

std::vector<CabinetGroup> smallGroups(std::vector<CabinetFile> configs) {
    static const Bytes archiveBytes = writeZip(sampleGame().archiveMembers());
    CabinetFile archive;
    archive.name = "resource.qrx";
    archive.data = archiveBytes;
    archive.compressed = false;
    return {{"Program Files", {archive}}, {"configs", std::move(configs)}};
}

}  // namespace tvx::test
