#pragma once
// Our own TGA decoder: types 1, 2, 3 (colour-mapped, true-colour, greyscale)
// and their run-length forms 9, 10, 11, with both orientation bits.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/image.h"

namespace tvx::core {

// Messages all start with "TGA: ". A header asking for more than
// kMaxImagePixels pixels is refused before any pixel buffer is allocated.
std::optional<Image> decodeTga(std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace tvx::core
