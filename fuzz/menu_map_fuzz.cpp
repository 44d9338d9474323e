// The .REF and .HIT rectangle maps of the menu pictures.

#include "assets/menu_map.h"
#include "fuzz_support.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::HeapWatch heap;
    std::string error;
    const auto map = assets::readMenuMap({data, size}, error);
    heap.requireAtMost(fuzz::inputBound(size), "reading a menu map");
    if (!map) {
        fuzz::require(!error.empty(), "a menu map refused without a reason");
        return 0;
    }
    for (const assets::MenuMapRect& r : map->rects) {
        fuzz::require(r.left <= r.right && r.top <= r.bottom, "a rectangle turned inside out");
    }
    fuzz::require(assets::writeMenuMap(map->rects) == fuzz::Bytes(data, data + size), "a map that writes back otherwise");
    return 0;
}
