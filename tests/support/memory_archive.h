#pragma once
// Game data in memory for the tests: an archive of files by the name they are
// stored under (any separators and letter case; a file mapped to nothing is
// listed but cannot be read) that counts its reads and lookups, and a Vfs
// over one such archive with the game's search folders.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive.h"
#include "core/vfs.h"

namespace tvx::test {

class MemoryArchive final : public core::IArchive {
public:
    using Files = std::map<std::string, std::optional<std::string>>;
    explicit MemoryArchive(std::string label = "memory", const Files& files = {});

    // Adds or replaces a file, stored under the name given.
    void add(const std::string& name, std::vector<std::uint8_t> bytes);
    void remove(const std::string& name);

    std::string_view label() const override { return label_; }
    std::vector<core::ArchiveEntry> list() const override;
    std::optional<std::vector<std::uint8_t>> read(std::string_view path) const override;
    bool contains(std::string_view path) const override;

    // Reads of one file (by normalised path), found or not.
    int readsOf(const std::string& path) const;

    mutable int reads = 0;
    mutable int lookups = 0;

private:
    struct File {
        std::string name;
        std::optional<std::vector<std::uint8_t>> data;
    };
    std::string label_;
    std::map<std::string, File> files_;  // by normalised path
    mutable std::map<std::string, int> readsByPath_;
};

// A Vfs over one memory archive, which stays reachable for the test.
struct MemoryGame {
    core::Vfs vfs;
    MemoryArchive* archive = nullptr;

    MemoryGame();
};

}  // namespace tvx::test
