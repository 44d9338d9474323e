/*
 * Turns the in-memory sample game into a CD: it picks the folder files that ship, adds the
 * resource archive, sorts them into the set-up's cabinet groups, and wraps the cabinets in a disc
 * file list, an ISO image and a ZIP. buildSampleCd does this as one chain in memory, each stage
 * fed by the one before. writeSampleCd and cdManifestText only read the finished SampleCd, so one
 * build serves both.
 */
#include "sample_cd.h"

#include <fmt/format.h>

#include <algorithm>

#include "iso_writer.h"
#include "zip_writer.h"

namespace tvx::sampledata {
namespace fs = std::filesystem;

namespace {

// Folds only A to Z, whatever the locale. The length stays the same, which groupOf relies on when
// its cut is applied to the original path.
std::string lower(std::string text) {
    for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// The retail set-up's groups in the order the import looks for them, with
// the folder of the game folder each one fills ("" for the folder itself).
struct GroupPlace {
    const char* name;
    const char* folder;
};
// groupOf returns an index into this table and tests for 4 (covers) by number, so moving a row
// changes where files go. A null folder takes no files.
constexpr GroupPlace kGroups[] = {
    {"Program Files", ""}, {"configs", "cfg/"}, {"Candycoats", "images/"}, {"Paint Shop", "paintshop/"},
    {"covers", "menu/magazine/"}, {"Manual", nullptr}, {"ogg", "ogg/"}, {"videos", "videos/"},
    {"modding", "modding/"},
};

// The group of a game file by its top folder, and how much of its path the
// group's folder stands for ("covers" keeps its folders in the stored names).
std::size_t groupOf(const std::string& path, std::size_t& cut) {
    const std::string l = lower(path);
    // Starts at 1 because the empty folder of entry 0 would match any path; entry 0 is the
    // fallback below.
    for (std::size_t g = 1; g < std::size(kGroups); ++g) {
        if (kGroups[g].folder && startsWith(l, kGroups[g].folder)) {
            // cfg/ambients.ini gives group 1 and cut 4, leaving ambients.ini; menu/magazine/a.jpg
            // gives group 4 and cut 0, so its directory is kept.
            cut = g == 4 ? 0 : std::string(kGroups[g].folder).size();
            return g;
        }
    }
    cut = 0;
    return 0;
}

std::string backslashes(std::string text) {
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

std::string readmeText() {
    return "Torvex: Velmorine\r\n"
           "\r\n"
           "Sample CD written by tvx-sampledata from the synthetic sample game.\r\n"
           "The game files are in the InstallShield cabinets of the SETUP folder.\r\n";
}

}  // namespace

std::vector<GameFile> cdGameFiles(const SampleGame& game) {
    std::vector<GameFile> out;
    for (const GameFile& f : game.files) {
        if (f.place != Place::Folder || f.path.empty() || f.path.back() == '/') continue;
        // Neither the mods nor the player's Wine prefix come from the CD.
        if (startsWith(lower(f.path), "mods/") || startsWith(lower(f.path), "wineprefix/")) continue;
        out.push_back(f);
    }
    GameFile archive;
    archive.path = game.archiveName;
    archive.place = Place::Folder;
    archive.readBy = "the resource archive";
    archive.data = writeZip(game.archiveMembers());
    // In front, so that the archive is the first file of group 0 and is counted first when volumes
    // are dealt out.
    out.insert(out.begin(), std::move(archive));
    return out;
}

std::vector<CabinetGroup> cdCabinetGroups(const SampleGame& game) {
    std::vector<CabinetGroup> groups;
    // Makes the groups up front in table order, so that groupOf's index fits and a group without
    // files is still listed.
    for (const GroupPlace& g : kGroups) groups.push_back({g.name, {}});
    for (const GameFile& f : cdGameFiles(game)) {
        std::size_t cut = 0;
        const std::size_t g = groupOf(f.path, cut);
        const std::string rest = f.path.substr(cut);
        const std::size_t slash = rest.rfind('/');
        CabinetFile file;
        file.name = slash == std::string::npos ? rest : rest.substr(slash + 1);
        file.directory = slash == std::string::npos ? "" : backslashes(rest.substr(0, slash));
        file.data = f.data;
        const std::string l = lower(f.path);
        // Ogg data is compressed already, and the archive's members are deflated by default, so
        // deflating either again would gain little.
        file.compressed = !(l == lower(game.archiveName) || (l.size() > 4 && l.substr(l.size() - 4) == ".ogg"));
        groups[g].files.push_back(std::move(file));
    }
    std::size_t total = 0;
    for (const CabinetGroup& g : groups) total += g.files.size();
    std::size_t index = 0;
    for (CabinetGroup& g : groups) {
        // Splits by number of files across the groups, not by bytes: with 7 files, indexes 0 to 2
        // go to volume 1 and 3 to 6 to volume 2, so a group can span both.
        for (CabinetFile& f : g.files) f.volume = index++ < total / 2 ? 1 : 2;
    }
    return groups;
}

SampleCd buildSampleCd(const SampleGame& game) {
    SampleCd cd;
    const CabinetSet set = writeCabinets(cdCabinetGroups(game));
    cd.disc.push_back({"SETUP/DATA1.HDR", set.header});
    for (std::size_t i = 0; i < set.cabinets.size(); ++i) {
        cd.disc.push_back({fmt::format("SETUP/DATA{}.CAB", i + 1), set.cabinets[i]});
    }
    cd.disc.push_back({"SETUP/DATA.TAG", toBytes("[TagInfo]\r\nProduct=Torvex: Velmorine\r\n")});
    cd.disc.push_back({"README.TXT", toBytes(readmeText())});

    std::vector<IsoNode> nodes;
    for (const DiscFile& f : cd.disc) nodes.push_back({f.path, f.data, {}, {}, {}});
    // The image is made from the disc list, so a disc file has to be added before this point.
    cd.image = writeIso(nodes).bytes;

    ZipMember readme;
    readme.name = "readme.txt";
    readme.data = toBytes("The Torvex: Velmorine CD as an ISO9660 image.\r\n");
    ZipMember image;
    image.name = kCdImageName;
    image.data = cd.image;
    cd.zip = writeZip({readme, image});
    return cd;
}

bool writeSampleCd(const SampleCd& cd, const fs::path& folder, std::string& error) {
    for (const DiscFile& f : cd.disc) {
        // Stops at the first failure with writeFile's reason in error; files written before it
        // stay.
        if (!writeFile(folder / kCdDiscFolder / f.path, f.data, error)) return false;
    }
    return writeFile(folder / kCdImageName, cd.image, error) && writeFile(folder / kCdZipName, cd.zip, error);
}

std::string cdManifestText(const SampleCd& cd) {
    std::string out;
    const auto line = [&](const std::string& path, std::size_t size, const char* readBy) {
        out += fmt::format("{:<7} {:<40} {:>9}  {}\n", "cd", path, size, readBy);
    };
    for (const DiscFile& f : cd.disc) {
        // The match is case-sensitive and relies on the upper-case names given by buildSampleCd;
        // DATA.TAG and README.TXT reach the last case.
        line(std::string(kCdDiscFolder) + "/" + f.path, f.data.size(),
             f.path.find(".HDR") != std::string::npos   ? "the import: cabinet header (file groups, files)"
             : f.path.find(".CAB") != std::string::npos ? "the import: cabinet data"
                                                        : "nobody (the disc's other files)");
    }
    line(kCdImageName, cd.image.size(), "the import: ISO9660 image of the disc");
    line(kCdZipName, cd.zip.size(), "the import: ZIP holding the image after a text member");
    return out;
}

}  // namespace tvx::sampledata
