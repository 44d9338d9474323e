#pragma once
// Writes ZIP archives in the layout of the retail resource archive: local
// headers, data, central directory, end record. Fields can be overridden so
// that tests can build damaged archives with the same code.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvx::sampledata {

using Bytes = std::vector<std::uint8_t>;

enum class ZipMethod : std::uint16_t { Stored = 0, Deflate = 8 };

struct ZipMember {
    std::string name;  // stored as given (backslashes kept)
    Bytes data;
    ZipMethod method = ZipMethod::Deflate;
    // Overrides of what is written, for damaged archives.
    std::optional<std::uint16_t> methodField;
    std::optional<std::uint16_t> flags;
    std::optional<std::uint32_t> crc32;
    std::optional<std::uint32_t> compressedSize;
    std::optional<std::uint32_t> size;
    std::optional<Bytes> payload;  // bytes written in place of the compressed data
};

struct ZipOptions {
    std::string comment;
    std::optional<std::uint16_t> entryCount;       // end record's total count
    std::optional<std::uint32_t> directoryOffset;  // end record's offset field
    std::optional<std::uint32_t> directorySize;    // end record's size field
};

// Raw deflate (no zlib header) at the best compression level.
Bytes deflateRaw(const Bytes& data);

Bytes writeZip(const std::vector<ZipMember>& members, const ZipOptions& options = {});

}  // namespace tvx::sampledata
