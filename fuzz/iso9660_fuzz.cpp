// ISO9660 images of the retail CD: the directory tree, then the copy of the
// cabinet set beside its data1.hdr.

#include "fuzz_support.h"
#include "launcher/iso_image.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile image;
    image.write({data, size});
    const fuzz::HeapWatch heap;
    std::string error;
    const auto files = launcher::readIso9660(image.path(), error);
    heap.requireAtMost(fuzz::inputBound(size), "reading an image");
    if (!files) {
        fuzz::require(!error.empty(), "an image refused without a reason");
        return 0;
    }
    for (const launcher::IsoFile& f : *files) {
        fuzz::require(f.offset + f.size <= size, "a file that lies past the image's end: " + f.path);
    }
    const std::filesystem::path out = fuzz::freshFolder("cabinets");
    const fuzz::HeapWatch copy;
    const auto header = launcher::copyCabinetsFromImage(image.path(), out, error, {});
    fuzz::require(header || !error.empty(), "a copy that failed without a reason");
    // The copy's buffer, on top of what reading the image holds.
    copy.requireAtMost(fuzz::inputBound(size) + (1 << 20), "copying the cabinets");
    return 0;
}
