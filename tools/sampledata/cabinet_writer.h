#pragma once
// Writes InstallShield cabinet sets: the header file "data1.hdr" (common
// header, cabinet descriptor, file table with directory names and file
// descriptors, file groups, one component) and the data cabinets data1.cab,
// data2.cab, ... that hold the file bytes, each file stored or deflated in
// blocks. The layout is that of major version 5, whose files carry no MD5
// that the reader checks; the version-6 descriptor layout can be written too
// (its MD5 fields stay zero, so its files list but do not expand).
//
// Fields can be overridden so that tests can build damaged sets with the same
// code, and the layout says where each structure went, for tests that patch
// bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "byte_writer.h"

namespace tvx::sampledata {

struct CabinetFile {
    std::string name;       // stored name
    std::string directory;  // stored directory name; files with the same one share its index
    Bytes data;
    bool compressed = true;
    std::uint32_t volume = 1;  // the data cabinet that holds the bytes: 1 is data1.cab
    // Overrides of what is written, for damaged sets.
    std::optional<std::uint16_t> flags;
    std::optional<std::uint32_t> directoryIndex;
    std::optional<std::uint32_t> expandedSize;
    std::optional<std::uint32_t> dataOffset;
};

struct CabinetGroup {
    std::string name;
    std::vector<CabinetFile> files;  // consecutive file indices, in this order
};

struct CabinetOptions {
    std::uint32_t version = 0x01005000;  // read as major version 5
    bool version6Layout = false;         // descriptors, groups and components as version 6 lays them out
    std::string component = "Game";      // one component that names every group
};

// Byte positions in the header file, for tests that patch it.
struct CabinetLayout {
    std::uint32_t descriptor = 0;  // the cabinet descriptor; most offsets count from here
    std::uint32_t fileTable = 0;   // the file table; names and file descriptors count from here
    std::vector<std::uint32_t> groupNodes, groupDescriptors;
    std::uint32_t componentNode = 0, componentDescriptor = 0, componentGroupTable = 0;
    std::vector<std::uint32_t> fileDescriptors;  // by file index
    std::vector<std::uint32_t> fileNames;        // by file index
};

struct CabinetSet {
    Bytes header;                 // data1.hdr
    std::vector<Bytes> cabinets;  // data1.cab, data2.cab, ...
    CabinetLayout layout;
};

// Files are numbered across the groups in order. Volumes must not decrease
// with the file index, and every volume from 1 to the last must hold a file.
CabinetSet writeCabinets(const std::vector<CabinetGroup>& groups, const CabinetOptions& options = {});

}  // namespace tvx::sampledata
