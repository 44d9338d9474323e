// Seeded mutations of the sample CD's image, its ZIP and its cabinet header:
// whatever the bytes, each step either does its work or gives a reason,
// never crashes or hangs, and holds no more memory than its buffers
// and a small multiple of the file. The sanitizer build runs the same cases.

#include <gtest/gtest.h>

#include <chrono>

#include "alloc_counter.h"
#include "core/ascii.h"
#include "import_fixtures.h"
#include "launcher/cabinet_extract.h"
#include "launcher/iso_image.h"
#include "launcher/zip_image.h"
#include "mutator.h"
#include "temp_dir.h"

namespace tvx::launcher {
namespace {

namespace fs = std::filesystem;
using sampledata::Bytes;

constexpr std::uint32_t kSeed = 20240612;
constexpr std::size_t kBuffers = 4 << 20;  // the 1 MiB copy, input and output buffers, with room to spare
// Longer than this one step has hung (a loop that never ends): a step takes
// a fraction of a second here, also in the sanitizer build.
constexpr auto kHang = std::chrono::seconds(10);

struct Tally {
    int done = 0;
    int refused = 0;
};

// Runs one mutated case, checking its heap and its time.
template <typename Step>
void measure(Tally& tally, std::size_t fileSize, const std::string& what, Step&& step) {
    const std::size_t before = test::liveHeapBytes();
    test::resetPeakHeapBytes();
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    (step(error) ? tally.done : tally.refused)++;
    EXPECT_LT(std::chrono::steady_clock::now() - start, kHang) << what;
    EXPECT_LE(test::peakHeapBytes() - before, kBuffers + 8 * fileSize) << what;
}

class ImportMutation : public ::testing::Test {
protected:
    fs::path freshFolder(const std::string& name) {
        const fs::path folder = dir / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        return folder;
    }

    test::TempDir dir;
    test::Mutator mutator{kSeed};
};

TEST_F(ImportMutation, DamagedImagesGiveTheCabinetsOrAReason) {
    Tally tally;
    for (int round = 0; round < 300; ++round) {
        const Bytes image = mutator.mutate(test::sampleCd().image);
        test::writeFile(dir / "cd.iso", image);
        const fs::path out = freshFolder("out");
        measure(tally, image.size(), "image round " + std::to_string(round), [&](std::string& error) {
            const bool ok = copyCabinetsFromImage(dir / "cd.iso", out, error, {}).has_value();
            EXPECT_TRUE(ok || !error.empty());
            return ok;
        });
    }
    EXPECT_GT(tally.done, 20);
    EXPECT_GT(tally.refused, 20);
}

TEST_F(ImportMutation, DamagedZipsGiveTheImageOrAReason) {
    Tally tally;
    for (int round = 0; round < 200; ++round) {
        // Every other round edits only the directory and the end record.
        const Bytes& intact = test::sampleCd().zip;
        Bytes zip = intact;
        if (round % 2 == 0) {
            zip = mutator.mutate(intact);
        } else {
            const auto tail = intact.end() - 256;
            zip.assign(intact.begin(), tail);
            const Bytes edited = mutator.mutate(Bytes(tail, intact.end()));
            zip.insert(zip.end(), edited.begin(), edited.end());
        }
        test::writeFile(dir / "cd.zip", zip);
        measure(tally, zip.size(), "zip round " + std::to_string(round), [&](std::string& error) {
            const bool ok = unpackZipImage(dir / "cd.zip", ".iso", dir / "cd.iso", error, {}).has_value();
            EXPECT_TRUE(ok || !error.empty());
            if (ok) {
                EXPECT_EQ(test::readFile(dir / "cd.iso").size(), test::sampleCd().image.size());
            }
            return ok;
        });
    }
    EXPECT_GT(tally.done, 0);
    EXPECT_GT(tally.refused, 50);
}

TEST_F(ImportMutation, DamagedHeadersAreRefusedBeforeTheLibraryStumbles) {
    const fs::path cd = freshFolder("cd");
    for (const sampledata::DiscFile& f : test::sampleCd().disc) {
        if (f.path.find(".CAB") != std::string::npos) test::writeFile(cd / core::asciiLower(fs::path(f.path).filename().string()), f.data);
    }
    Bytes header;
    for (const sampledata::DiscFile& f : test::sampleCd().disc) {
        if (f.path == "SETUP/DATA1.HDR") header = f.data;
    }
    ASSERT_FALSE(header.empty());
    Tally tally;
    for (int round = 0; round < 600; ++round) {
        const Bytes mutated = mutator.mutate(header);
        test::writeFile(cd / "data1.hdr", mutated);
        const fs::path game = freshFolder("game");
        measure(tally, mutated.size(), "header round " + std::to_string(round), [&](std::string&) {
            ImportResult result;
            const bool ok = extractGameFiles(cd / "data1.hdr", game, {}, result);
            EXPECT_TRUE(ok || !result.message.empty());
            return ok;
        });
    }
    EXPECT_GT(tally.done, 20);
    EXPECT_GT(tally.refused, 100);
}

}  // namespace
}  // namespace tvx::launcher
