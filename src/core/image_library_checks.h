#pragma once
// What the image library does not check in a file before it acts on it, and
// what we check before handing it the bytes:
// - its JPEG decoder takes a Huffman table's code count from the file without
//   comparing it with the 256 codes a table holds, and writes past the table
//   when it is larger;
// - its PNG decoder takes the space for an IDAT chunk's data (up to 1 GiB)
//   from the chunk's stated length before it reads the data;
// - its PNM decoder reads 16-bit samples into a picture of one byte a sample
//   and then reads twice its size from it.
// Each check walks the file the way the library's decoder does.

#include <cstdint>
#include <span>
#include <string>

namespace tvx::core {

// True for bytes the library may be given; otherwise false with the reason.
bool imageLibraryCanRead(std::span<const std::uint8_t> bytes, std::string& reason);

// True for bytes that are no JPEG stream (no start-of-image marker) and for
// a stream whose every Huffman table fits.
bool jpegTablesFit(std::span<const std::uint8_t> bytes, std::string& reason);

// True for bytes that are no PNG file (no signature) and for a file whose
// IDAT chunks up to its IEND hold the data their lengths state.
bool pngChunksFit(std::span<const std::uint8_t> bytes, std::string& reason);

// True for bytes that are no binary PNM file ("P5" or "P6") and for one of
// 8-bit samples (a maximum of 255 at most), as the library reads the header.
bool pnmSamplesFit(std::span<const std::uint8_t> bytes, std::string& reason);

}  // namespace tvx::core
