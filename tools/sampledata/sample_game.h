#pragma once
// The synthetic game folder: every file it holds, in the retail formats, with
// what reads it (the manifest).

#include <filesystem>
#include <string>
#include <vector>

#include "zip_writer.h"

namespace tvx::sampledata {

enum class Place { Archive, Folder };

struct GameFile {
    std::string path;    // folder files: relative path (ending in "/" for an empty folder);
                         // archive members: name as stored
    Place place = Place::Archive;
    std::string readBy;  // the reader that uses it, for the manifest
    Bytes data;
    ZipMethod method = ZipMethod::Deflate;
};

struct SampleGame {
    std::vector<GameFile> files;
    std::string archiveName = "resource.qrx";
    std::vector<std::string> modFolders;  // relative to the game folder, first wins
    std::vector<std::string> errors;  // files a contributor could not make

    void addFolder(std::string path, std::string readBy);  // an empty folder; path ends in "/"
    void add(Place place, std::string path, std::string readBy, Bytes data,
             ZipMethod method = ZipMethod::Deflate);
    void addText(Place place, std::string path, std::string readBy, const std::string& text,
                 ZipMethod method = ZipMethod::Deflate);
    std::vector<ZipMember> archiveMembers() const;
};

// Each contributor adds the files of one area of the game.
void addConfigTables(SampleGame& game);
void addCatalogueParts(SampleGame& game);
void addCatalogueCars(SampleGame& game);
void addGameFolder(SampleGame& game);
void addSounds(SampleGame& game);
void addTitleVideo(SampleGame& game);
void addModels(SampleGame& game);
void addLevels(SampleGame& game);
void addMenuMaps(SampleGame& game);
void addSaveSet(SampleGame& game);
void addMenuArt(SampleGame& game);
void addRaceArt(SampleGame& game);
void addEngineSounds(SampleGame& game);
void addMenuPages(SampleGame& game);
void addRacePages(SampleGame& game);
void addCareerPages(SampleGame& game);
void addHubPages(SampleGame& game);
void addShopPages(SampleGame& game);
void addMultiplayerPages(SampleGame& game);

// The scene's lighting tables (cfg/Specularity.ini and cfg/ambients.ini):
// one row per level file name, red, green and blue 0 to 255, then for the
// specularity the highlight power and the environment map.
struct SpecularRow {
    std::string level;
    int red, green, blue, power;
};
struct AmbientRow {
    std::string level;
    int red, green, blue;
};
std::string specularityTable(const std::vector<SpecularRow>& rows);
std::string ambientTable(const std::vector<AmbientRow>& rows);

SampleGame buildSampleGame();

// Writes the folder (and its resource archive) below `dir`, replacing files of
// the same names. Returns false with the reason (also when a contributor
// could not make its files).
bool writeSampleGame(const SampleGame& game, const std::filesystem::path& dir, std::string& error);

// One line per file: place, path, size, reader.
std::string manifestText(const SampleGame& game);

Bytes toBytes(const std::string& text);

// Writes `data` to `file`, creating its folders; false with the reason.
bool writeFile(const std::filesystem::path& file, const Bytes& data, std::string& error);

}  // namespace tvx::sampledata
