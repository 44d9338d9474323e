// The .REF and .HIT rectangle maps of the menu pictures.

#include "assets/menu_map.h"
#include "fuzz_support.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto map = fuzz::readWithin(fuzz::inputBound(size), "reading a menu map", [&](std::string& error) {
        return assets::readMenuMap({data, size}, error);
    });
    if (!map) return 0;
    for (const assets::MenuMapRect& r : map->rects) {
        // Equal edges pass: left 5 with right 5 is accepted, left 6 with right 5 is not.
        fuzz::require(r.left <= r.right && r.top <= r.bottom, "a rectangle turned inside out");
    }
    // The comparison covers the whole input, so a map with trailing bytes the writer does not
    // reproduce must be refused.
    fuzz::require(assets::writeMenuMap(map->rects) == fuzz::Bytes(data, data + size), "a map that writes back otherwise");
    return 0;
}
