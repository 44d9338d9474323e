#pragma once
// The player profiles of a saves folder: the master record
// "ProfileMaster.cfg" (how many profiles, which one is current) and one
// profile file per slot, at most eight. Lists the profiles, loads a slot
// into the career in play, saves that career into its slot, creates and
// removes profiles. Nothing is cached: every list and comparison reads the
// files again. Main thread only.
//
// The career in play belongs to a slot only after a load or a creation
// succeeded; until then (and after its own slot was removed) saveCurrent
// refuses, so a blank or half-read career never replaces a profile. A master
// record that exists but cannot be read is never written over: that
// manager then refuses every write.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::game {
class Career;
struct CareerState;
}  // namespace tvx::game

namespace tvx::save {

// One row of the profile list.
struct ProfileSummary {
    std::int32_t slot = 0;
    std::string name;  // the 40-byte name field up to its first NUL
    std::int32_t earnedRespect = 0;
    std::int32_t money = 0;
    std::uint32_t hours = 0;  // the calendar hour counter
};

class ProfileManager {
public:
    static constexpr std::int32_t kMaxProfiles = 8;
    static constexpr std::int32_t kSlotLimit = 100;  // the file name holds two digits

    explicit ProfileManager(std::filesystem::path saveDir);

    const std::filesystem::path& saveDir() const { return saveDir_; }
    std::int32_t count() const { return count_; }
    std::int32_t current() const { return current_; }
    // Whether the career in play belongs to the current slot.
    bool careerHasSlot() const { return careerHasSlot_; }
    // The reason of the last operation that returned false.
    const std::string& lastError() const { return lastError_; }

    // saveDir / "PlayerProfile%02u.cfg" of the slot.
    std::filesystem::path profilePath(std::int32_t slot) const;

    // Reads the master record (count and current slot, the slot clamped to
    // the profiles) and writes nothing. False without a master record (no
    // profiles) or when it cannot be read (then every write is refused).
    // The career in play belongs to no slot afterwards.
    bool open(const game::Career* career = nullptr);
    // Writes count and current as the 8-byte master record.
    bool writeMaster();
    // Writes the career into the current slot's file; refused while the
    // career belongs to no slot, and from slot 100 on ("Too many profiles!").
    bool saveCurrent(const game::Career& career);
    // Reads a listed slot into the career (nothing changes on failure, and
    // nothing is written) and makes it current.
    bool loadProfile(std::int32_t slot, game::Career& career);
    // Moves every later profile file down one slot (whole read, atomic
    // write), then lowers the count and writes the master record. When a
    // move fails the count stays: a profile may be listed twice, none is
    // lost. The career stays as it is and the current slot follows it;
    // removing its own slot leaves it belonging to no slot, current on the
    // nearest listed one.
    bool removeProfile(std::int32_t slot, const game::Career& career);
    // Starts a new career for the name in a new slot with a covers folder of
    // its own (created below the saves folder), and makes it current. Writes
    // no profile file: callers follow with saveCurrent and writeMaster.
    // False with eight profiles.
    bool createProfile(std::string_view playerName, game::Career& career);
    // One row per listed slot (at most eight): the career's own slot shows
    // the live state, the others what their files hold (empty and zero for
    // a file that cannot be read or is shorter than the header).
    std::vector<ProfileSummary> listProfiles(const game::CareerState& live) const;
    // Whether the slot's file differs from the state in money, earned
    // respect, best ET, wins or losses (or cannot be read).
    bool differsFromDisk(std::int32_t slot, const game::CareerState& state) const;

private:
    bool refuseWhenMasterUnreadable();
    bool moveProfile(std::int32_t from, std::int32_t to);

    std::filesystem::path saveDir_;
    std::int32_t count_ = 0;
    std::int32_t current_ = 0;
    bool careerHasSlot_ = false;
    bool masterUnreadable_ = false;
    std::string lastError_;
};

}  // namespace tvx::save
