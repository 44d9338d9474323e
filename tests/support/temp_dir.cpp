/*
 * Gives tests a temporary folder that cleans up after itself, along with helpers to write, read
 * and compare files. writeFile makes missing parent folders and throws on failure, while the
 * readers return an empty string for a file that cannot be opened. snapshot() turns a folder tree
 * into a map, so two states compare with one ==.
 */
#include "temp_dir.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace tvx::test {

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken away the folder's rights, and without them its contents could not be
    // listed or removed. Errors go into ec because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void writeFile(const std::filesystem::path& file, const std::string& text) {
    writeFile(file, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string readTextFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    // The iterator below would throw on a missing folder.
    if (!fs::exists(fs::symlink_status(dir))) return out;  // nothing there
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string key = entry.path().lexically_relative(dir).generic_string();
        // Links are tested first, since is_directory() follows them and would report a link to a
        // folder as a folder.
        if (entry.is_symlink()) out[key] = "link " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory()) out[key] = "folder";
        else out[key] = "file " + readFile(entry.path());
    }
    return out;
}

std::vector<std::string> temporaryFilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    // A missing folder sets ec at once, so the loop body never runs.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.ends_with(".tmp")) found.push_back(name);
    }
    return found;
}

std::string longestFileName(const std::string& suffix) {
    constexpr std::size_t kLongestName = 255;
    // The suffix may have at most 255 characters, or the subtraction wraps round. For ".lvl" the
    // name is 251 times "n" and the suffix.
    return std::string(kLongestName - suffix.size(), 'n') + suffix;
}

std::string maskTemporaryNames(std::string text) {
    constexpr std::size_t kLetters = 6;
    const auto letterOrDigit = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    for (std::size_t at = text.find(".tmp"); at != std::string::npos; at = text.find(".tmp", at + 1)) {
        // Needs room for a dot and six characters before ".tmp"; the first test also keeps the
        // index from going below zero.
        if (at < kLetters + 1 || text[at - kLetters - 1] != '.') continue;
        const std::size_t first = at - kLetters;
        bool random = true;
        for (std::size_t i = first; i < at; ++i) random = random && letterOrDigit(text[i]);
        if (!random) continue;
        // In "car.sav.a1B2c3.tmp" the match is at 14, the dot at 7 and the letters start at 8,
        // which gives "car.sav.*.tmp".
        text.replace(first, kLetters, "*");
        // The text is now five characters shorter, so the old position could skip a following
        // name. The same ".tmp" is found once more and passed over, because "*" is no letter or
        // digit.
        at = first;
    }
    return text;
}

}  // namespace tvx::test
