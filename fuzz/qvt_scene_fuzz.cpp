// Models: the container, the scene built from it (nodes, meshes, materials,
// textures, tracks) and each mesh's drawable vertex groups.

#include "asset_checks.h"
#include "fuzz_support.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto scene = fuzz::readWithin(fuzz::inputBound(size), "building a scene", [&](std::string& error) {
        const auto file = assets::parseQvtFile({data, size}, error);
        return file ? assets::buildQvtNodes(*file, error) : std::nullopt;
    });
    if (scene) fuzz::requireUsable(*scene);
    return 0;
}
