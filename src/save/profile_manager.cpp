/*
 * Keeps the numbered profile files, the record of their count and the career in play in step.
 * count_ and current_ mirror the master record; careerHasSlot_ tells whether the career in play
 * belongs to slot current_, and saveCurrent refuses to write without it. open comes first, then
 * loadProfile or createProfile ties a career to a slot. Those two change the numbers in memory
 * only, so writeMaster has to follow, while removeProfile calls it itself. After a failed read of
 * the master record, saving, creating and removing are refused, so that the record is not
 * replaced.
 */
#include "save/profile_manager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fmt/format.h>
#include <system_error>

#include "core/little_endian.h"
#include "core/log.h"
#include "core/path_text.h"
#include "game/career.h"
#include "game/text_helpers.h"
#include "save/covers_folder.h"
#include "save/player_profile.h"
#include "save/whole_file.h"

namespace tvx::save {
namespace fs = std::filesystem;

namespace {

// Header fields read straight from a profile file.
constexpr std::size_t kNameSize = 40;
// These offsets follow the field order of readHeader in player_profile.cpp: the 40-byte name and
// the 4 bytes of respectLevel put money at 44. A change to the header layout must be made here as
// well.
constexpr std::size_t kMoneyAt = 44;
constexpr std::size_t kEarnedRespectAt = 48;
constexpr std::size_t kBestEtAt = 52;
constexpr std::size_t kRaceWinsAt = 256;
constexpr std::size_t kRaceLossesAt = 260;
constexpr std::size_t kHoursAt = 272;

constexpr std::size_t kCoversDirSize = 40;
// More candidates than any saves folder holds folders; past them the
// covers folder name cannot be made unique.
constexpr std::uint32_t kCoversCandidates = 100000;

// Does not check the range: callers first make sure that the file holds at least
// kProfileHeaderSize bytes.
std::int32_t headerInt(const Bytes& file, std::size_t at) {
    return static_cast<std::int32_t>(core::readLe32(file.data() + at));
}

std::string missingOrError(const ReadResult& read, const fs::path& file) {
    return read.error.empty() ? "no " + core::pathToUtf8(file) : read.error;
}

// The covers folder name "base" or "base_n", cut so that it fits the
// 40-byte field whole: what is tested is what is stored.
std::string coversCandidate(const std::string& base, std::uint32_t n) {
    if (n == 0) return base.substr(0, kCoversDirSize);
    const std::string suffix = fmt::format("_{}", n);
    // With a 40-character base and n = 12, the suffix "_12" leaves 37 characters of the base. The
    // largest suffix, "_99999", has 6, so the subtraction cannot go below zero.
    return base.substr(0, kCoversDirSize - suffix.size()) + suffix;
}

// symlink_status does not follow links, so a dangling link counts as something there.
bool nothingAt(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    return ec || !fs::exists(status);  // a status that cannot be read counts as free
}

}  // namespace

ProfileManager::ProfileManager(fs::path saveDir) : saveDir_(std::move(saveDir)) {}

fs::path ProfileManager::profilePath(std::int32_t slot) const {
    return saveDir_ / profileFileName(static_cast<std::uint32_t>(slot));
}

bool ProfileManager::refuseWhenMasterUnreadable() {
    if (!masterUnreadable_) return false;
    lastError_ = fmt::format("{} could not be read; it is kept as it is", core::pathToUtf8(saveDir_ / kMasterFileName));
    return true;
}

bool ProfileManager::open(const game::Career*) {
    lastError_.clear();
    careerHasSlot_ = false;
    masterUnreadable_ = false;
    const fs::path file = saveDir_ / kMasterFileName;
    const ReadResult read = readWholeFile(file);
    if (!read.ok()) {
        // A record that is merely missing does not block writing; that is how the first profile of
        // a new folder gets its master record.
        masterUnreadable_ = read.status == core::ReadStatus::Failed;
        lastError_ = missingOrError(read, file);
        return false;
    }
    readMasterRecord(read.bytes, count_, current_);
    count_ = std::max(count_, 0);  // a negative count would number new slots below 0
    return true;
}

bool ProfileManager::writeMaster() {
    lastError_.clear();
    if (refuseWhenMasterUnreadable()) return false;
    return writeWholeFile(saveDir_ / kMasterFileName, masterRecordBytes(count_, current_), lastError_);
}

bool ProfileManager::saveCurrent(const game::Career& career) {
    lastError_.clear();
    if (refuseWhenMasterUnreadable()) return false;
    // current_ can come from the master record, and open sets no upper bound on its count.
    if (current_ >= kSlotLimit) {
        core::logWarn("Too many profiles!");
        lastError_ = fmt::format("slot {} is past the last profile slot", current_);
        return false;
    }
    if (!careerHasSlot_) {
        lastError_ = "the career in play belongs to no profile slot";
        return false;
    }
    return writeWholeFile(profilePath(current_), serializePlayerProfile(career.state), lastError_);
}

bool ProfileManager::loadProfile(std::int32_t slot, game::Career& career) {
    lastError_.clear();
    if (slot >= kSlotLimit) {
        core::logWarn("Too many profiles!");
        lastError_ = fmt::format("slot {} is past the last profile slot", slot);
        return false;
    }
    if (slot < 0 || slot >= count_) {
        lastError_ = fmt::format("no profile in slot {}", slot);
        return false;
    }
    const fs::path file = profilePath(slot);
    const ReadResult read = readWholeFile(file);
    if (!read.ok()) {
        lastError_ = missingOrError(read, file);
        return false;
    }
    // Parsed into a separate state, because a failed parse leaves its target half filled. career,
    // current_ and careerHasSlot_ change only once the file has been read and parsed.
    game::CareerState loaded;
    std::string error;
    if (!parsePlayerProfile(read.bytes, career.data(), loaded, error)) {
        core::logError("{}: {}", core::pathToUtf8(file), error);
        lastError_ = core::pathToUtf8(file) + ": " + error;
        return false;
    }
    career.state = std::move(loaded);
    career.clampPenaltyTier();
    current_ = slot;
    careerHasSlot_ = true;
    return true;
}

// Copies the raw bytes and leaves the source in place. While removeProfile closes a gap, the next
// copy overwrites that source; the last file stays on disk, but loadProfile no longer accepts its
// slot once count_ has dropped.
bool ProfileManager::moveProfile(std::int32_t from, std::int32_t to) {
    if (to >= kSlotLimit) {
        core::logWarn("Too many profiles!");
        lastError_ = fmt::format("slot {} is past the last profile slot", to);
        return false;
    }
    const fs::path source = profilePath(from);
    const ReadResult read = readWholeFile(source);
    if (!read.ok()) {
        lastError_ = "cannot move a profile: " + missingOrError(read, source);
        return false;
    }
    return writeWholeFile(profilePath(to), read.bytes, lastError_);
}

bool ProfileManager::removeProfile(std::int32_t slot, const game::Career&) {
    lastError_.clear();
    if (refuseWhenMasterUnreadable()) return false;
    if (slot < 0 || slot >= count_) {
        lastError_ = fmt::format("no profile in slot {}", slot);
        return false;
    }
    // Noted before the loop, which changes current_: with the career in slot 2 and slot 1 removed,
    // current_ becomes 1 too, yet that career keeps its slot.
    const bool ownSlot = careerHasSlot_ && current_ == slot;
    for (std::int32_t b = slot + 1; b < count_; ++b) {
        if (!moveProfile(b, b - 1)) return false;
        // The file of slot b - 1 now holds the profile of slot b.
        if (careerHasSlot_ && current_ == b - 1) careerHasSlot_ = false;
        // Must come after the test above; the other way round, a career just moved to b - 1 would
        // lose its slot. Doing both after each copy keeps current_ right when a later copy fails.
        if (current_ == b) current_ = b - 1;
    }
    --count_;
    if (ownSlot) careerHasSlot_ = false;
    if (current_ >= count_) current_ = std::max(count_ - 1, 0);
    return writeMaster();
}

bool ProfileManager::createProfile(std::string_view playerName, game::Career& career) {
    lastError_.clear();
    if (refuseWhenMasterUnreadable()) return false;
    if (count_ >= kMaxProfiles) {
        lastError_ = fmt::format("all {} profile slots are used", kMaxProfiles);
        return false;
    }
    // The new career is built in a copy, so the caller's state stays when no covers folder name is
    // free.
    game::Career fresh = career;
    fresh.newCareer(playerName);
    const std::string base = game::stringFromCharField(fresh.state.coversDir);
    for (std::uint32_t n = 0; n < kCoversCandidates; ++n) {
        const std::string candidate = coversCandidate(base, n);
        std::string refused;
        const std::optional<fs::path> folder = coversFolderPath(saveDir_, candidate, refused);
        // A refused name is skipped like a taken one, since a suffix can mend it: "covers\" ends
        // in an empty part, "covers\_1" does not.
        if (!folder || !nothingAt(*folder)) continue;
        game::copyToCharField(fresh.state.coversDir, candidate);
        std::error_code ignored;  // a folder that cannot be made does not stop the profile
        fs::create_directories(*folder, ignored);
        career.state = std::move(fresh.state);
        // With 3 profiles the new one gets slot 3 and count_ becomes 4. Its file is written only
        // by a later saveCurrent.
        current_ = count_;
        ++count_;
        careerHasSlot_ = true;
        return true;
    }
    lastError_ = fmt::format("no free covers folder for \"{}\" below {}", base, core::pathToUtf8(saveDir_));
    return false;
}

std::vector<ProfileSummary> ProfileManager::listProfiles(const game::CareerState& live) const {
    std::vector<ProfileSummary> rows;
    const std::int32_t shown = std::min(count_, kMaxProfiles);
    for (std::int32_t slot = 0; slot < shown; ++slot) {
        ProfileSummary& row = rows.emplace_back();
        row.slot = slot;
        // Shown from memory, since the file of the career in play may be older or not written yet.
        if (careerHasSlot_ && slot == current_) {
            row.name = game::stringFromCharField(live.name);
            row.earnedRespect = live.earnedRespect;
            row.money = live.money;
            row.hours = live.hours;
            continue;
        }
        const ReadResult read = readWholeFile(profilePath(slot));
        // The row stays in the list with its slot number, so the rows keep matching the slots.
        if (!read.ok() || read.bytes.size() < kProfileHeaderSize) continue;
        row.name = game::stringFromCharField(
            std::span(reinterpret_cast<const char*>(read.bytes.data()), kNameSize));
        row.earnedRespect = headerInt(read.bytes, kEarnedRespectAt);
        row.money = headerInt(read.bytes, kMoneyAt);
        row.hours = core::readLe32(read.bytes.data() + kHoursAt);
    }
    return rows;
}

// Compares five header fields: bestEt, money, earnedRespect, raceWins and raceLosses. A change
// elsewhere, in the hours or the cars for instance, does not show. A file that is missing or too
// short counts as different, and so does a NaN on either side.
bool ProfileManager::differsFromDisk(std::int32_t slot, const game::CareerState& state) const {
    const ReadResult read = readWholeFile(profilePath(slot));
    if (!read.ok() || read.bytes.size() < kProfileHeaderSize) return true;
    const float bestEt = std::bit_cast<float>(core::readLe32(read.bytes.data() + kBestEtAt));
    if (std::isnan(bestEt) || std::isnan(state.bestEt) || bestEt != state.bestEt) return true;
    return headerInt(read.bytes, kMoneyAt) != state.money ||
           headerInt(read.bytes, kEarnedRespectAt) != state.earnedRespect ||
           headerInt(read.bytes, kRaceWinsAt) != state.raceWins ||
           headerInt(read.bytes, kRaceLossesAt) != state.raceLosses;
}

}  // namespace tvx::save
