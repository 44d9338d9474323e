// Levels and effect packages: the entities with their scene, physics
// objects and collision surfaces, the clip trees and the drag strip's
// markers.

#include "asset_checks.h"
#include "fuzz_support.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto level = fuzz::readWithin(fuzz::inputBound(size), "reading a level", [&](std::string& error) {
        return assets::readLevelEntities({data, size}, error);
    });
    if (level) fuzz::requireUsable(*level);
    return 0;
}
