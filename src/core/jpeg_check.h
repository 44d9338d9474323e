#pragma once
// The image library's JPEG decoder takes a Huffman table's code count from
// the file without comparing it with the 256 codes a table holds, and writes
// past the table when it is larger. Before the library sees a JPEG stream,
// this check walks its segments the way the decoder does and refuses one
// whose table counts more.

#include <cstdint>
#include <span>
#include <string>

namespace tvx::core {

// True for bytes that are no JPEG stream (no start-of-image marker) and for
// a stream whose every Huffman table fits; otherwise false with the reason.
bool jpegTablesFit(std::span<const std::uint8_t> bytes, std::string& reason);

}  // namespace tvx::core
