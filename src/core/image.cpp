#include "core/image.h"

#include <climits>
#include <fstream>
#include <system_error>

#include <stb_image.h>
#include <stb_image_write.h>

#include "core/file_io.h"
#include "core/path_text.h"
#include "core/tga.h"

namespace tvx::core {
namespace {

// Larger inputs do not fit the image library's int byte count.
constexpr std::size_t kMaxLibraryBytes = 0x80000000u;

bool hasTgaExtension(std::string_view name) {
    if (name.size() <= 3) return false;
    const std::string_view tail = name.substr(name.size() - 4);
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return tail[0] == '.' && lower(tail[1]) == 't' && lower(tail[2]) == 'g' && lower(tail[3]) == 'a';
}

// Decodes through stb_image; on failure `reason` says why.
std::optional<Image> decodeWithLibrary(std::span<const std::uint8_t> bytes, std::string& reason) {
    if (bytes.size() >= kMaxLibraryBytes) {
        reason = "image too large";
        return std::nullopt;
    }
    const int size = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(bytes.data(), size, &width, &height, &channels) != 0 &&
        std::int64_t{width} * height > kMaxImagePixels) {
        reason = "image too large";
        return std::nullopt;
    }
    stbi_uc* decoded = stbi_load_from_memory(bytes.data(), size, &width, &height, &channels, 4);
    if (!decoded) {
        const char* why = stbi_failure_reason();
        reason = why ? why : "unknown error";
        return std::nullopt;
    }
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(decoded, decoded + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    stbi_image_free(decoded);
    return image;
}

// The writers need a positive size, the exact pixel count and a row stride
// that fits the library's int.
bool writable(const Image& image) {
    if (image.width <= 0 || image.height <= 0 || image.width > INT_MAX / 4) return false;
    return image.pixels.size() ==
           static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
}

// Reads to the end; false on a read error (the stream reports it as bad).
bool readAll(std::ifstream& in, std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t kChunk = 1 << 16;
    for (;;) {
        const std::size_t had = bytes.size();
        bytes.resize(had + kChunk);
        in.read(reinterpret_cast<char*>(bytes.data() + had), kChunk);
        bytes.resize(had + static_cast<std::size_t>(in.gcount()));
        if (in.bad()) return false;
        if (!in) return true;
    }
}

// The image library's writers hand their output to this in pieces.
void appendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// The encoded picture goes to disk whole or not at all, into the file's
// folder, made with its missing parents first.
bool writeEncoded(const std::filesystem::path& path, std::string_view encoded, std::string& error) {
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);  // a failure shows in the write
    }
    return writeFileAtomic(path, encoded, error);
}

}  // namespace

std::optional<Image> decodeImage(std::span<const std::uint8_t> bytes, std::string_view name,
                                 std::string& error) {
    if (hasTgaExtension(name)) return decodeTga(bytes, error);
    std::string reason;
    if (auto image = decodeWithLibrary(bytes, reason)) return image;
    std::string scratch;
    if (auto image = decodeTga(bytes, scratch)) return image;
    error = "image decode failed: " + reason;
    return std::nullopt;
}

std::optional<Image> loadImageFile(const std::filesystem::path& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    const bool folder = std::filesystem::is_directory(path, ec);
    if (!in && !folder) {
        error = "cannot open " + pathToUtf8(path);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    if (folder || !readAll(in, bytes)) {  // a folder, which some systems open, cannot be read
        error = "cannot read " + pathToUtf8(path);
        return std::nullopt;
    }
    return decodeImage(bytes, pathToUtf8(path), error);
}

bool writePng(const std::filesystem::path& path, const Image& image, std::string& error) {
    if (!writable(image)) {
        error = "writePng: invalid image";
        return false;
    }
    std::string encoded;
    if (stbi_write_png_to_func(appendBytes, &encoded, image.width, image.height, 4, image.pixels.data(),
                               image.width * 4) == 0) {
        error = "cannot encode " + pathToUtf8(path);
        return false;
    }
    return writeEncoded(path, encoded, error);
}

bool writeJpg(const std::filesystem::path& path, const Image& image, std::int32_t quality,
              std::string& error) {
    if (!writable(image)) {
        error = "writeJpg: invalid image";
        return false;
    }
    std::string encoded;
    if (stbi_write_jpg_to_func(appendBytes, &encoded, image.width, image.height, 4, image.pixels.data(), quality) ==
        0) {
        error = "cannot encode " + pathToUtf8(path);
        return false;
    }
    return writeEncoded(path, encoded, error);
}

}  // namespace tvx::core
