// Seeded mutations of the sample save set through the four readers as the
// game calls them (a profile slot, the master record, SETTINGS.CFG and
// HiScores.cfg, each read from a file): whatever the bytes, each returns a
// usable result or a reason, never crashes or hangs, and holds no
// more heap than a small multiple of the file. The sanitizer build runs the
// same cases.

#include <gtest/gtest.h>

#include <chrono>

#include "alloc_counter.h"
#include "game/career.h"
#include "mutator.h"
#include "sample_catalogue.h"
#include "save/best_times.h"
#include "save/player_profile.h"
#include "save/profile_manager.h"
#include "save/settings_blob.h"
#include "save_fixtures.h"
#include "temp_dir.h"

namespace tvx::save {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kSeed = 20240622;
constexpr int kRoundsPerFile = 500;
constexpr std::size_t kHeapPerFileByte = 32;
constexpr std::size_t kHeapSlack = 1 << 20;
// Longer than this one read has hung (a loop that never ends): a read takes
// milliseconds here, also in the sanitizer build.
constexpr auto kHang = std::chrono::seconds(5);

struct Outcome {
    bool ok;
    std::string error;
};

// Reads `bytes` as a file of a saves folder and checks what came back.
class Readers {
public:
    Readers() : career_(test::sampleCatalogue(), rng_), manager_(dir_.path()) {
        test::writeFile(dir_ / kMasterFileName, masterRecordBytes(3, 1));
        manager_.open(&career_);
    }

    Outcome read(const std::string& name, const Bytes& bytes) {
        if (name == "PROFILEMASTER.CFG") return master(bytes);
        if (name == "SETTINGS.CFG") return settings(bytes);
        if (name == "HiScores.Cfg") return bestTimes(bytes);
        return profile(bytes);
    }

private:
    Outcome master(const Bytes& bytes) {
        const test::TempDir dir;
        test::writeFile(dir / kMasterFileName, bytes);
        ProfileManager m(dir.path());
        const bool ok = m.open(nullptr);
        EXPECT_GE(m.count(), 0);
        EXPECT_TRUE(m.current() == 0 || m.current() < m.count()) << m.count() << "/" << m.current();
        return {ok, m.lastError()};
    }
    Outcome settings(const Bytes& bytes) {
        test::writeFile(dir_ / kSettingsFileName, bytes);
        SettingsBlob blob;
        defaultSettings(blob);
        const LoadResult r = blob.load(dir_ / kSettingsFileName);
        return {static_cast<bool>(r), r.error};
    }
    Outcome bestTimes(const Bytes& bytes) {
        test::writeFile(dir_ / kHiScoresFileName, bytes);
        std::vector<BestTime> table;
        const LoadResult r = loadHiScoreFile(table, dir_ / kHiScoresFileName);
        if (r) {
            EXPECT_LE(4 + kBestTimeRecordSize * table.size(), bytes.size());
        }
        return {static_cast<bool>(r), r.error};
    }
    Outcome profile(const Bytes& bytes) {
        test::writeFile(manager_.profilePath(1), bytes);
        const Bytes before = serializePlayerProfile(career_.state);
        const bool ok = manager_.loadProfile(1, career_);
        if (ok) {
            EXPECT_EQ(career_.state.usedParts.size(), kUsedPartRecords);
            EXPECT_LE(career_.state.penaltyTier, career_.state.respectLevel);
        } else {
            EXPECT_EQ(serializePlayerProfile(career_.state), before) << "a failed load leaves the career";
        }
        return {ok, manager_.lastError()};
    }

    test::TempDir dir_;
    game::CareerRng rng_;
    game::Career career_;
    ProfileManager manager_;
};

TEST(SaveMutation, ReadersOfTheSampleSetSurviveMutatedFiles) {
    Readers readers;
    test::Mutator mutator(kSeed);
    int failures = 0, successes = 0;
    for (const char* name : {"PROFILEMASTER.CFG", "PlayerProfile01.CFG", "SETTINGS.CFG", "HiScores.Cfg"}) {
        const Bytes& original = fixtures::saveFile(name);
        for (int round = 0; round < kRoundsPerFile; ++round) {
            const Bytes bytes = mutator.mutate(original);
            const std::size_t live = test::liveHeapBytes();
            test::resetPeakHeapBytes();
            const auto start = std::chrono::steady_clock::now();
            const Outcome outcome = readers.read(name, bytes);
            const auto took = std::chrono::steady_clock::now() - start;
            EXPECT_LT(took, kHang) << name << " round " << round;
            EXPECT_LE(test::peakHeapBytes() - live, kHeapPerFileByte * bytes.size() + kHeapSlack)
                << name << " round " << round << ", " << bytes.size() << " bytes";
            if (outcome.ok) {
                ++successes;
            } else {
                ++failures;
                EXPECT_FALSE(outcome.error.empty()) << name << " round " << round << " failed without a reason";
            }
        }
    }
    EXPECT_GT(failures, 0);
    EXPECT_GT(successes, 0);
}

}  // namespace
}  // namespace tvx::save
