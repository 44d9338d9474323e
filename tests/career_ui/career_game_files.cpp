/*
 * Provides the sample game's files to the career tests without building them anew for each one.
 * The first call generates the game and copies the files the screens need into one archive that
 * lives until the process ends. Each test's file system then mounts a thin read-only view of that
 * archive, behind an optional overlay of its own.
 */
#include "career_game_files.h"

#include "core/archive.h"
#include "core/game_mount.h"
#include "sample_game.h"

namespace tvx::career_ui::test {

namespace {

// Leaves out folder entries, mods, videos and levels. A screen that starts to read one of those
// will not find it here until this filter lets it through.
bool isScreenData(const sampledata::GameFile& f) {
    if (f.path.ends_with("/") || f.path.starts_with("mods/")) return false;
    return !f.path.starts_with("videos") && !f.path.starts_with("levels");
}

// The shared files, read through a mount of each test's own file system.
class SharedArchive final : public core::IArchive {
public:
    explicit SharedArchive(const core::IArchive& files) : files_(files) {}
    std::string_view label() const override { return files_.label(); }
    std::vector<core::ArchiveEntry> list() const override { return files_.list(); }
    std::optional<std::vector<std::uint8_t>> read(std::string_view path) const override { return files_.read(path); }
    bool contains(std::string_view path) const override { return files_.contains(path); }

private:
    // Only a reference is kept, so the archive must outlive every file system it is mounted in;
    // the static in careerGameFiles() does.
    const core::IArchive& files_;
};

}  // namespace

const tvx::test::MemoryArchive& careerGameFiles() {
    static const tvx::test::MemoryArchive files = [] {
        sampledata::SampleGame game;
        sampledata::addConfigTables(game);
        sampledata::addCatalogueParts(game);
        sampledata::addCatalogueCars(game);
        sampledata::addGameFolder(game);
        sampledata::addSounds(game);
        sampledata::addModels(game);
        sampledata::addMenuMaps(game);
        sampledata::addMenuArt(game);
        sampledata::addMenuPages(game);
        sampledata::addCareerPages(game);
        sampledata::addHubPages(game);
        sampledata::addShopPages(game);
        tvx::test::MemoryArchive archive("sample");
        // Two passes add all folder files before all archive files, whatever their order in
        // game.files.
        for (const sampledata::Place place : {sampledata::Place::Folder, sampledata::Place::Archive}) {
            for (const sampledata::GameFile& f : game.files) {
                if (f.place == place && isScreenData(f)) archive.add(f.path, f.data);
            }
        }
        return archive;
    }();
    return files;
}

void mountCareerGame(core::Vfs& vfs, std::unique_ptr<tvx::test::MemoryArchive> overlay) {
    // The overlay is mounted first so that its entries hide shared files of the same name, which
    // the fixture's hide() relies on.
    if (overlay) vfs.mount(std::move(overlay));
    vfs.mount(std::make_unique<SharedArchive>(careerGameFiles()));
    vfs.setSearchFolders(core::gameSearchFolders());
}

}  // namespace tvx::career_ui::test
