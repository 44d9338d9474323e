// A saves folder below a user named Zoë and folders named in Cyrillic and
// Japanese: a profile is created, saved, found and loaded again, and its
// covers folder takes a cover.

#include <gtest/gtest.h>

#include "core/image.h"
#include "core/path_text.h"
#include "game/career.h"
#include "game/text_helpers.h"
#include "sample_catalogue.h"
#include "save/covers_folder.h"
#include "save/new_profile.h"
#include "save/profile_manager.h"
#include "temp_dir.h"

namespace tvx::save {
namespace {

namespace fs = std::filesystem;

// The profile passes through the disk twice: createNewProfile writes it, the manager loads,
// changes and saves it, and a second career reads the change back. The covers folder is then found
// from the name held in the reloaded state.
TEST(UnicodeSaves, AProfileAndItsCoversInASavesFolderNamedOutsideAscii) {
    test::TempDir dir;
    // The names are spelled as UTF-8 bytes, so the encoding of the source file does not matter; C3
    // AB is one letter.
    for (const char* folderName : {"Zo\xC3\xAB", "\xD0\xA1\xD0\xB5\xD0\xB9\xD0\xB2\xD1\x8B",
                                   "\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96"}) {
        SCOPED_TRACE(folderName);
        // The conversion is explicit because a narrow string given to a path is read in the
        // system's code page on Windows.
        const fs::path saves = dir.path() / core::pathFromUtf8(folderName) / "saves";
        const NewProfileResult made = createNewProfile(test::sampleCatalogue(), 5, saves, "Zoe");
        ASSERT_TRUE(made.ok) << made.message << ": " << made.reason;
        EXPECT_NE(made.message.find(core::pathToUtf8(saves / "PlayerProfile00.cfg")), std::string::npos)
            << made.message;

        game::CareerRng rng{7, 0};
        game::Career career{test::sampleCatalogue(), rng};
        ProfileManager manager{saves};
        ASSERT_TRUE(manager.open(&career)) << manager.lastError();
        ASSERT_TRUE(manager.loadProfile(0, career)) << manager.lastError();
        career.state.money += 1234;
        ASSERT_TRUE(manager.saveCurrent(career)) << manager.lastError();
        // Loading into a fresh career shows that the money came from the file and not from memory.
        game::Career again{test::sampleCatalogue(), rng};
        ASSERT_TRUE(manager.loadProfile(0, again)) << manager.lastError();
        EXPECT_EQ(again.state.money, career.state.money);

        std::string error;
        const auto covers = coversFolderPath(saves, game::stringFromCharField(again.state.coversDir), error);
        ASSERT_TRUE(covers) << error;
        core::Image cover;
        cover.width = cover.height = 1;
        // One pixel of four channels. JPEG is lossy, so only the loading is checked below, not the
        // colour.
        cover.pixels = {10, 20, 30, 255};
        ASSERT_TRUE(core::writeJpg(*covers / "COVER1.JPG", cover, 90, error)) << error;
        EXPECT_TRUE(core::loadImageFile(*covers / "COVER1.JPG", error)) << error;
    }
}

}  // namespace
}  // namespace tvx::save
