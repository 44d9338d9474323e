#pragma once
// An archive held in memory, for file-system tests: files by the name they are
// stored under (any separators and letter case); a file mapped to nothing is
// listed but cannot be read.

#include <map>
#include <optional>
#include <string>

#include "core/archive.h"

namespace tvx::test {

class MemoryArchive final : public core::IArchive {
public:
    using Files = std::map<std::string, std::optional<std::string>>;
    MemoryArchive(std::string label, const Files& files);

    std::string_view label() const override { return label_; }
    std::vector<core::ArchiveEntry> list() const override;
    std::optional<std::vector<std::uint8_t>> read(std::string_view path) const override;
    bool contains(std::string_view path) const override;

private:
    struct File {
        std::string name;
        std::optional<std::string> data;
    };
    std::string label_;
    std::map<std::string, File> files_;  // by normalised path
};

}  // namespace tvx::test
