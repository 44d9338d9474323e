// ISO9660 images of the retail CD: the directory tree, then the copy of the
// cabinet set beside its data1.hdr.

#include "fuzz_support.h"
#include "launcher/iso_image.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile image;
    image.write({data, size});
    const auto files = fuzz::readWithin(fuzz::inputBound(size), "reading an image", [&](std::string& error) {
        return launcher::readIso9660(image.path(), error);
    });
    if (!files) return 0;
    for (const launcher::IsoFile& f : *files) {
        fuzz::require(f.offset + f.size <= size, "a file that lies past the image's end: " + f.path);
    }
    const std::filesystem::path out = fuzz::freshFolder("cabinets");
    // The copy's buffer, on top of what reading the image holds.
    fuzz::readWithin(fuzz::inputBound(size) + (1 << 20), "copying the cabinets", [&](std::string& error) {
        return launcher::copyCabinetsFromImage(image.path(), out, error, {});
    });
    return 0;
}
