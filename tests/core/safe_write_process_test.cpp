// Two processes saving one file at once, as two games on one machine do
// when their players try a network race: every read of the file, while they
// write and after, finds one of their two whole versions, and no temporary
// file is left.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "core/file_io.h"
#include "core/path_text.h"
#include "safe_write_writer.h"
#include "temp_dir.h"

namespace tvx::core {
namespace {

namespace fs = std::filesystem;

constexpr int kWritesEach = 200;
// Room for a machine five times slower than one that needs about ten seconds.
constexpr double kWriterPatienceSeconds = 300;

// What a read found that is none of the whole versions (the first few).
struct Faults {
    std::vector<std::string> seen;
    int count = 0;

    void add(std::string what) {
        if (++count <= 5) seen.push_back(std::move(what));
    }
};

TEST(SafeWriteProcesses, TwoWritersOfOneFileLeaveOnlyWholeVersions) {
    const test::TempDir dir;
    const fs::path saves = dir / "saves";
    const fs::path gate = dir / "gate";
    fs::create_directories(saves);
    fs::create_directories(gate);
    const fs::path file = saves / "HiScores.cfg";
    const std::array<std::string, 2> versions{test::savedVersion('A'), test::savedVersion('B')};

    std::array<test::ChildResult, 2> results;
    std::atomic<int> running{2};
    std::vector<std::thread> writers;
    for (int i = 0; i < 2; ++i) {
        writers.emplace_back([&, i] {
            const std::string letter(1, static_cast<char>('A' + i));
            const test::ChildFolders folders(dir / ("writer" + letter));
            results[static_cast<std::size_t>(i)] =
                test::runChild(TVX_SAFE_WRITE_WRITER,
                               {pathToUtf8(file), letter, std::to_string(kWritesEach), pathToUtf8(gate)}, folders, {},
                               kWriterPatienceSeconds);
            --running;
        });
    }

    // Read for as long as they write: before the first rename there is no
    // file, after it always a whole one.
    Faults faults;
    bool there = false;
    while (running > 0) {
        std::string text, error;
        const ReadStatus status = readWholeFile(file, text, error);
        if (status == ReadStatus::Missing) {
            if (there) faults.add("the file went missing");
        } else if (status == ReadStatus::Failed) {
            faults.add("cannot read: " + error);
        } else if (text == versions[0] || text == versions[1]) {
            there = true;
        } else {
            there = true;
            faults.add(std::to_string(text.size()) + " bytes beginning \"" + text.substr(0, 10) + "\"");
        }
    }
    for (std::thread& writer : writers) writer.join();

    for (const test::ChildResult& result : results) {
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(faults.count, 0) << testing::PrintToString(faults.seen);
    const std::string last = test::readFile(file);
    EXPECT_TRUE(last == versions[0] || last == versions[1]) << last.size() << " bytes";
    EXPECT_EQ(test::temporaryFilesIn(saves), std::vector<std::string>{});
}

}  // namespace
}  // namespace tvx::core
