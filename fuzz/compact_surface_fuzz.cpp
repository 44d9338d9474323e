// Collision surfaces on their own: the ledge tree, its ledges and their
// triangles.

#include "asset_checks.h"
#include "fuzz_support.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto surface = fuzz::readWithin(fuzz::inputBound(size), "reading a surface", [&](std::string& error) {
        return assets::readCompactSurface({data, size}, error);
    });
    if (surface) fuzz::requireUsable(*surface);
    return 0;
}
