#pragma once
// Game data in memory for the tests: an archive of files held in a map that
// counts its reads and lookups, and a Vfs over one such archive with the
// game's search folders.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive.h"
#include "core/vfs.h"

namespace tvx::test {

class MemoryArchive : public core::IArchive {
public:
    // Paths as given; looked up in their normalised form.
    void add(const std::string& path, std::vector<std::uint8_t> bytes);
    void remove(const std::string& path);

    std::string_view label() const override { return "memory"; }
    std::vector<core::ArchiveEntry> list() const override;
    std::optional<std::vector<std::uint8_t>> read(std::string_view path) const override;
    bool contains(std::string_view path) const override;

    // Reads of one file (by normalised path), found or not.
    int readsOf(const std::string& path) const;

    mutable int reads = 0;
    mutable int lookups = 0;

private:
    std::map<std::string, std::vector<std::uint8_t>> files_;
    mutable std::map<std::string, int> readsByPath_;
};

// A Vfs over one memory archive, which stays reachable for the test.
struct MemoryGame {
    core::Vfs vfs;
    MemoryArchive* archive = nullptr;

    MemoryGame();
};

}  // namespace tvx::test
