// HiScores.cfg: a table that reads must write back as the bytes it came
// from, and take a new time as the table's rules say.

#include <algorithm>

#include "fuzz_support.h"
#include "save/best_times.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::HeapWatch heap;
    std::vector<save::BestTime> table;
    std::string error;
    const bool read = save::parseHiScores({data, size}, table, error);
    heap.requireAtMost(fuzz::inputBound(size), "reading the best times");
    if (!read) {
        fuzz::require(!error.empty() && table.empty(), "a refusal without its reason, or with records");
        return 0;
    }
    const save::Bytes written = save::serializeHiScores(table);
    fuzz::require(written.size() <= size && std::equal(written.begin(), written.end(), data),
                  "best times that write back otherwise");
    for (const save::BestTime& record : table) fuzz::require(save::hiScoreName(record).size() <= 80, "a name past its field");
    save::insertBestTime(table, "Fuzz", 12.5);
    fuzz::require(table.size() <= save::kMaxBestTimes, "a table above ten records");
    return 0;
}
