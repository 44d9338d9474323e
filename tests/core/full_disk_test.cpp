// The program's own writers on a disk that is full: each fails with the
// file's name and the system's reason, keeps the file that was there (or
// leaves none where there was none) and leaves no temporary file; once
// there is room again the same write succeeds.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "core/file_io.h"
#include "core/image.h"
#include "core/settings.h"
#include "small_disk.h"
#include "temp_dir.h"

namespace tvx::core {
namespace {

namespace fs = std::filesystem;
using test::readFile;

class FullDisk : public ::testing::Test {
protected:
    FullDisk() : disk(dir / "disk", 1 << 20) {}
    void SetUp() override { test::requireSmallDisk(disk); }

    test::TempDir dir;
    test::SmallDisk disk;
};

Image picture() {
    Image image{64, 48, std::vector<std::uint8_t>(64 * 48 * 4)};
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i * 7 % 251);
    return image;
}

TEST_F(FullDisk, EveryWriterKeepsWhatWasThereAndWritesOnceThereIsRoom) {
    using Write = std::function<bool(const fs::path&, std::string&)>;
    Settings changed;
    changed.display.width = 1600;
    const Image image = picture();
    const std::pair<const char*, Write> writers[] = {
        {"data.bin", [](const fs::path& f, std::string& e) { return writeFileAtomic(f, "new bytes", e); }},
        {"settings.json", [&](const fs::path& f, std::string& e) { return saveSettingsJson(f, changed, e); }},
        {"shot0000.png", [&](const fs::path& f, std::string& e) { return writePng(f, image, e); }},
        {"COVER0.JPG", [&](const fs::path& f, std::string& e) { return writeJpg(f, image, 90, e); }},
    };
    const auto old = [](const char* name) { return std::string("the player's own ") + name; };
    for (const auto& [name, write] : writers) test::writeFile(disk / "old" / name, old(name));
    fs::create_directory(disk / "new");  // folders take no room of their own here
    disk.fill();
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        for (const fs::path& file : {disk / "old" / name, disk / "new" / name}) {
            std::string error;
            EXPECT_FALSE(write(file, error));
            EXPECT_EQ(test::maskTemporaryNames(error),
                      "cannot write " + file.string() + ".*.tmp: " + std::strerror(ENOSPC));
        }
        EXPECT_EQ(readFile(disk / "old" / name), old(name));
        EXPECT_FALSE(fs::exists(disk / "new" / name));
    }
    EXPECT_EQ(disk.temporaryFiles(), std::vector<std::string>{});

    disk.free();
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        for (const fs::path& file : {disk / "old" / name, disk / "new" / name}) {
            std::string error;
            EXPECT_TRUE(write(file, error)) << error;
        }
        EXPECT_EQ(readFile(disk / "old" / name), readFile(disk / "new" / name));
        EXPECT_NE(readFile(disk / "old" / name), old(name));
    }
    EXPECT_EQ(disk.temporaryFiles(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tvx::core
