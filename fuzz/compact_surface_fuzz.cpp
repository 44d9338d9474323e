// Collision surfaces on their own: the ledge tree, its ledges and their
// triangles.

#include "asset_checks.h"
#include "fuzz_support.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::HeapWatch heap;
    std::string error;
    const auto surface = assets::readCompactSurface({data, size}, error);
    heap.requireAtMost(fuzz::inputBound(size), "reading a surface");
    if (!surface) {
        fuzz::require(!error.empty(), "a surface refused without a reason");
        return 0;
    }
    fuzz::requireUsable(*surface);
    return 0;
}
