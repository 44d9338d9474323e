/*
 * Collects the synthetic game as a flat list of files in memory and writes it out. buildSampleGame
 * runs the contributors in a fixed order on one SampleGame; archive and folder entries share its
 * list and are told apart by their place. writeSampleGame puts the folder entries on disk one by
 * one and packs the archive entries into a single ZIP at the end.
 */
#include "sample_game.h"

#include <fmt/format.h>
#include <fstream>
#include <system_error>

namespace tvx::sampledata {
namespace fs = std::filesystem;

Bytes toBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

void SampleGame::add(Place place, std::string path, std::string readBy, Bytes data, ZipMethod method) {
    // There is no check for a path already listed: a repeated folder path is written twice, and
    // the later data replaces the earlier.
    files.push_back({std::move(path), place, std::move(readBy), std::move(data), method});
}

void SampleGame::addText(Place place, std::string path, std::string readBy, const std::string& text,
                         ZipMethod method) {
    add(place, std::move(path), std::move(readBy), toBytes(text), method);
}

void SampleGame::addFolder(std::string path, std::string readBy) {
    add(Place::Folder, std::move(path), std::move(readBy), {});
}

std::vector<ZipMember> SampleGame::archiveMembers() const {
    std::vector<ZipMember> members;
    for (const GameFile& f : files) {
        if (f.place != Place::Archive) continue;
        ZipMember m;
        m.name = f.path;
        m.data = f.data;
        m.method = f.method;
        members.push_back(std::move(m));
    }
    return members;
}

SampleGame buildSampleGame() {
    SampleGame game;
    addConfigTables(game);
    addCatalogueParts(game);
    addCatalogueCars(game);
    addGameFolder(game);
    addSounds(game);
    addTitleVideo(game);
    addModels(game);
    addLevels(game);
    addRaceArt(game);
    addEngineSounds(game);
    addMenuMaps(game);
    addSaveSet(game);
    addMenuArt(game);
    addMenuPages(game);
    addRacePages(game);
    addCareerPages(game);
    addHubPages(game);
    addShopPages(game);
    addMultiplayerPages(game);
    return game;
}

namespace {

// Only the trailing slash marks a folder; without it, an addFolder entry would be written as an
// empty file.
bool isFolder(const GameFile& f) { return !f.path.empty() && f.path.back() == '/'; }

bool makeFolder(const fs::path& folder, std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) error = "cannot create " + folder.string() + ": " + ec.message();
    return !ec;
}

}  // namespace

bool writeFile(const fs::path& file, const Bytes& data, std::string& error) {
    std::error_code ec;
    // The error code is not read: if the folders cannot be made, the open below fails and the
    // final check reports it.
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Closing flushes the buffered bytes, so a full disk shows in the stream state tested next.
    out.close();
    if (!out) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

bool writeSampleGame(const SampleGame& game, const fs::path& dir, std::string& error) {
    // Checked before anything is written, so a game with a recorded error leaves the disk
    // untouched.
    if (!game.errors.empty()) {
        error = game.errors.front();
        return false;
    }
    for (const GameFile& f : game.files) {
        if (f.place != Place::Folder) continue;
        if (!(isFolder(f) ? makeFolder(dir / f.path, error) : writeFile(dir / f.path, f.data, error))) return false;
    }
    return writeFile(dir / game.archiveName, writeZip(game.archiveMembers()), error);
}

std::string manifestText(const SampleGame& game) {
    std::string out;
    for (const GameFile& f : game.files) {
        // The size is that of the data before any compression in the archive.
        out += fmt::format("{:<7} {:<40} {:>9}  {}\n", f.place == Place::Archive ? "archive" : "folder",
                           f.path, f.data.size(), f.readBy);
    }
    return out;
}

}  // namespace tvx::sampledata
