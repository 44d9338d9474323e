// The TGA decoder, every type, depth and orientation.

#include "core/tga.h"
#include "fuzz_support.h"

using namespace tvx;

// The decoder takes the pixel buffer once the data could fill it: four
// bytes a pixel, at most 64 pixels per input byte (run-length packets).
constexpr std::size_t kPixelBytesPerInputByte = 4 * 64;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::HeapWatch heap;
    std::string error;
    const auto image = core::decodeTga({data, size}, error);
    if (!image) {
        fuzz::require(error.rfind("TGA: ", 0) == 0, "a refusal without its reason: " + error);
        heap.requireAtMost(fuzz::inputBound(size) + kPixelBytesPerInputByte * size, "refusing a TGA");
        return 0;
    }
    const auto pixels = static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
    fuzz::require(image->width > 0 && image->height > 0 && image->pixels.size() == 4 * pixels,
                  "an image whose pixels do not match its size");
    fuzz::require(static_cast<std::int64_t>(pixels) <= core::kMaxImagePixels, "an image above the size limit");
    heap.requireAtMost(fuzz::inputBound(size) + image->pixels.size(), "decoding a TGA");
    return 0;
}
