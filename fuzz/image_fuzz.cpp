// Images of any name but ".tga": the image library first, the TGA decoder
// second.

#include <stb_image.h>

#include "core/image.h"
#include "core/image_library_checks.h"
#include "fuzz_support.h"

using namespace tvx;

// A decoder's time grows with the pixels the header names, up to the size
// gate's 8192 x 8192 (seconds with the sanitizers, legitimately): pictures
// of more than a million pixels are left out here, the gate is tested
// beside the decoder.
constexpr std::int64_t kMostPixels = 1 << 20;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // What the header names: the library holds its own picture and ours, and
    // for a JPEG its blocks, of up to 32 x 32 pixels and 16 bytes a pixel in
    // all; the TGA decoder only ours, for which the data must hold at least
    // one byte per 64 pixels.
    int width = 0, height = 0, channels = 0;
    std::size_t named = 4 * 64 * size;
    std::string reason;
    if (size < 0x7FFFFFFF && core::imageLibraryCanRead({data, size}, reason) &&
        stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels)) {
        const std::int64_t pixels = std::int64_t{width} * height;
        if (pixels > kMostPixels) return 0;
        const auto blocks = [](int side) { return (static_cast<std::size_t>(side) + 31) / 32 * 32; };
        named = std::max(named, 16 * blocks(width) * blocks(height));
    }
    const fuzz::HeapWatch heap;
    std::string error;
    const auto image = core::decodeImage({data, size}, "menu.png", error);
    if (!image) {
        fuzz::require(!error.empty(), "an image refused without a reason");
        heap.requireAtMost(fuzz::inputBound(size) + named, "refusing an image");
        return 0;
    }
    const auto pixels = static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
    fuzz::require(image->width > 0 && image->height > 0 && image->pixels.size() == 4 * pixels,
                  "an image whose pixels do not match its size");
    fuzz::require(static_cast<std::int64_t>(pixels) <= core::kMaxImagePixels, "an image above the size limit");
    heap.requireAtMost(fuzz::inputBound(size) + std::max(named, 2 * image->pixels.size()), "decoding an image");
    return 0;
}
