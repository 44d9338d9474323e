// ProfileMaster.cfg as the profile manager reads it: the count and the
// current slot, then the list of the profiles it names (whose files are
// missing here).

#include "fuzz_support.h"
#include "game/career_records.h"
#include "save/player_profile.h"
#include "save/profile_manager.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path saves = fuzz::freshFolder("saves");
    static const game::CareerState live;
    std::int32_t count = -7, current = 12345;
    save::readMasterRecord({data, size}, count, current);
    fuzz::require(current >= 0 && (count > 0 ? current < count : current == 0), "a current slot outside the profiles");

    fuzz::writeFile(saves / save::kMasterFileName, {data, size});
    const fuzz::HeapWatch heap;
    save::ProfileManager profiles(saves);
    profiles.open();
    const auto rows = profiles.listProfiles(live);
    fuzz::require(rows.size() <= save::ProfileManager::kMaxProfiles, "more rows than profiles can be");
    fuzz::require(profiles.current() >= 0, "a negative current slot");
    heap.requireAtMost(fuzz::inputBound(size), "listing the profiles");
    return 0;
}
