/*
 * Turns a folder name that may hold any text into a path under a base folder, or refuses it with a
 * message. The name is cut at either kind of slash and each part is tested before it is appended;
 * isBelow then checks the finished path once more.
 */
#include "save/covers_folder.h"

#include <algorithm>

#include "core/path_text.h"

namespace tvx::save {
namespace fs = std::filesystem;

namespace {

std::string refused(std::string_view coversDir, std::string_view why) {
    return "covers folder \"" + std::string(coversDir) + "\" " + std::string(why);
}

// Works on the text of the paths alone, so neither has to exist and links are not resolved. The
// folder itself is not below itself: at least one part must be left over.
bool isBelow(const fs::path& path, const fs::path& folder) {
    const fs::path base = folder.lexically_normal();
    const fs::path inner = path.lexically_normal();
    const auto [b, p] = std::mismatch(base.begin(), base.end(), inner.begin(), inner.end(),
                                      [](const fs::path& x, const fs::path& y) { return x == y || x.empty(); });
    return b == base.end() && p != inner.end();
}

}  // namespace

std::optional<fs::path> coversFolderPath(const fs::path& savesDir, std::string_view coversDir, std::string& error) {
    if (coversDir.empty()) {
        error = refused(coversDir, "is empty");
        return std::nullopt;
    }
    if (coversDir.find(':') != std::string_view::npos) {
        error = refused(coversDir, "names a drive");
        return std::nullopt;
    }
    fs::path path = savesDir;
    std::string_view rest = coversDir;
    for (;;) {
        const std::size_t cut = rest.find_first_of("\\/");
        const std::string_view part = rest.substr(0, cut);
        // This also catches a trailing separator: after "covers\" the rest is an empty part.
        if (part.empty() || part == "." || part == "..") {
            error = refused(coversDir, part.empty() ? "has an empty part or a root" : "climbs with . or ..");
            return std::nullopt;
        }
        path /= core::pathFromUtf8(part);
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    if (!isBelow(path, savesDir)) {
        error = refused(coversDir, "is not below " + core::pathToUtf8(savesDir));
        return std::nullopt;
    }
    return path;
}

}  // namespace tvx::save
