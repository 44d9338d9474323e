// The import from a CD image, a ZIP holding it and the disc's folder, each
// lying in a folder named in letters outside ASCII, into a game folder named
// so too: every file arrives, and the game folder is found afterwards.

#include <gtest/gtest.h>

#include "core/game_dir.h"
#include "core/path_text.h"
#include "import_fixtures.h"
#include "launcher/game_import.h"
#include "temp_dir.h"

namespace tvx::launcher {
namespace {

namespace fs = std::filesystem;

TEST(UnicodeImport, FromEveryKindOfSourceIntoAGameFolderNamedOutsideAscii) {
    test::TempDir dir;
    const fs::path cdFolder = dir.path() / core::pathFromUtf8("Zo\xC3\xAB") / core::pathFromUtf8("\xD0\x94\xD0\xB8\xD1\x81\xD0\xBA");
    const test::CdPaths cd = test::writeSampleCd(cdFolder);
    const fs::path game = dir.path() / core::pathFromUtf8("\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0") / "game";
    const auto expected = test::expectedGameFiles();
    for (const fs::path& source : {cd.image, cd.zip, cd.disc}) {
        SCOPED_TRACE(core::pathToUtf8(source));
        fs::remove_all(game);
        const ImportResult result = importGame(source, game, {});
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.files, expected.size());
        EXPECT_EQ(test::filesNoCase(game), expected);
        EXPECT_FALSE(fs::exists(game / kImportTempFolder));
        const core::GameDirChoice choice = core::resolveGameDir(game, std::nullopt);
        ASSERT_TRUE(choice.folder);
        EXPECT_EQ(*choice.folder, game);
    }
}

}  // namespace
}  // namespace tvx::launcher
