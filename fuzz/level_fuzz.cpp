// Levels and effect packages: the entities with their scene, physics
// objects and collision surfaces, the clip trees and the drag strip's
// markers.

#include "asset_checks.h"
#include "fuzz_support.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::HeapWatch heap;
    std::string error;
    const auto level = assets::readLevelEntities({data, size}, error);
    heap.requireAtMost(fuzz::inputBound(size), "reading a level");
    if (!level) {
        fuzz::require(!error.empty(), "a level refused without a reason");
        return 0;
    }
    fuzz::requireUsable(*level);
    return 0;
}
