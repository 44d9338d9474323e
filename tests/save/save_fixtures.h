#pragma once
// The sample game's save set (a retail install's saves folder), file by
// file, and helpers for the tests of the save library.

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "sample_game.h"
#include "save/whole_file.h"
#include "temp_dir.h"

namespace tvx::save::fixtures {

inline const sampledata::SampleGame& saveSet() {
    static const sampledata::SampleGame game = [] {
        sampledata::SampleGame g;
        sampledata::addSaveSet(g);
        return g;
    }();
    return game;
}

// The bytes of a file of the save set, by its name as stored.
inline const Bytes& saveFile(const std::string& name) {
    for (const sampledata::GameFile& f : saveSet().files) {
        if (f.path == name) return f.data;
    }
    throw std::runtime_error("no sample save file " + name);
}

inline void writeSaveSet(const std::filesystem::path& dir) {
    for (const sampledata::GameFile& f : saveSet().files) test::writeFile(dir / f.path, f.data);
}

inline Bytes fileBytes(const std::filesystem::path& file) {
    const std::string text = test::readFile(file);
    return Bytes(text.begin(), text.end());
}

// Every regular file below the folder with its bytes, for "nothing changed".
inline std::vector<std::pair<std::string, std::string>> folderContents(const std::filesystem::path& dir) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string rel = std::filesystem::relative(e.path(), dir).string();
        out.emplace_back(rel, e.is_regular_file() && !e.is_symlink() ? test::readFile(e.path()) : "<not a file>");
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace tvx::save::fixtures
