#pragma once
// Writes ISO9660 images as a CD mastering tool lays them out: the system
// area, the volume descriptors from sector 16 (the primary one and its set
// terminator), the path tables, the directories with their "." and ".."
// records and the files, each extent on a logical block of its own. Names
// are stored as given (no Joliet or Rock Ridge records).
//
// Fields can be overridden so that tests can build damaged images with the
// same code, and the image says where each record went, for tests that patch
// bytes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "byte_writer.h"

namespace tvx::sampledata {

struct IsoNode {
    std::string path;  // below the root, '/'-separated; a directory ends in '/'; parents are implied
    Bytes data;
    // Overrides of what is written, for damaged images.
    std::optional<std::string> identifier;  // in place of "NAME;1" ("NAME.;1" without a dot) or a folder's "NAME"
    std::optional<std::uint32_t> extent;    // in place of the node's first block
    std::optional<std::uint32_t> size;      // in place of its data length
};

struct IsoOptions {
    std::uint32_t blockSize = 2048;                // logical block size of the layout
    std::optional<std::uint16_t> blockSizeField;   // written in place of the block size
    std::vector<std::uint8_t> descriptorsBefore;   // types of descriptors before the primary one (2: supplementary)
    bool primary = true;                           // false: only the terminator follows them
    std::string volumeId = "TORVEX_CD";
};

struct IsoImage {
    Bytes bytes;
    std::map<std::string, std::uint64_t> records;      // byte position of each node's directory record, by path
    std::map<std::string, std::uint64_t> directories;  // byte position of each folder's extent ("" the root)
};

IsoImage writeIso(const std::vector<IsoNode>& nodes, const IsoOptions& options = {});

}  // namespace tvx::sampledata
