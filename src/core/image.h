#pragma once
// Pictures in memory (RGBA8, rows top to bottom) decoded from image files, and
// written as PNG or JPEG.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::core {

struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes: R, G, B, A
};

// The most pixels a decoder accepts (8192 x 8192); larger pictures are refused
// before anything is allocated for them.
inline constexpr std::int64_t kMaxImagePixels = 0x4000000;

// A name ending in ".tga" goes to the TGA decoder alone; anything else is
// offered to the image library first and to the TGA decoder second.
std::optional<Image> decodeImage(std::span<const std::uint8_t> bytes, std::string_view name,
                                 std::string& error);

std::optional<Image> loadImageFile(const std::filesystem::path& path, std::string& error);

// Both create the file's missing parent folders first and write the picture
// whole through a temporary file (see writeFileAtomic): a failed write
// leaves no file, and an older file of that name as it was.
bool writePng(const std::filesystem::path& path, const Image& image, std::string& error);
bool writeJpg(const std::filesystem::path& path, const Image& image, std::int32_t quality,
              std::string& error);

}  // namespace tvx::core
