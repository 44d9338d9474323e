// The ZIP that holds the CD image: the member found by its ending, written
// out through the copy buffer, stored or inflated, and checked.

#include <system_error>

#include "fuzz_support.h"
#include "launcher/zip_image.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile zip;
    static const std::filesystem::path output = fuzz::freshFolder("image") / "cd.iso";
    zip.write({data, size});
    const fuzz::HeapWatch heap;
    std::string error;
    const auto name = launcher::unpackZipImage(zip.path(), ".iso", output, error, {});
    fuzz::require(name || !error.empty(), "an unpacking that failed without a reason");
    // The input and output buffers and the inflater's window.
    heap.requireAtMost(fuzz::inputBound(size) + (4 << 20), "unpacking an image");
    std::error_code ec;
    std::filesystem::remove(output, ec);
    return 0;
}
