// Models: the container, the scene built from it (nodes, meshes, materials,
// textures, tracks) and each mesh's drawable vertex groups.

#include "asset_checks.h"
#include "fuzz_support.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::HeapWatch heap;
    std::string error;
    const auto file = assets::parseQvtFile({data, size}, error);
    if (!file) return 0;
    const auto scene = assets::buildQvtNodes(*file, error);
    heap.requireAtMost(fuzz::inputBound(size), "building a scene");
    if (!scene) {
        fuzz::require(!error.empty(), "a scene refused without a reason");
        return 0;
    }
    fuzz::requireUsable(*scene);
    return 0;
}
