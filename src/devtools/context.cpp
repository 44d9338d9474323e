/*
 * Turns the text and JSON values of a scenario step into checked paths, 32-bit numbers and
 * refusals. Output and input paths take one route: the back end's name is put in, the text is
 * checked without asking the file system, and the result is joined to its base folder. That check
 * knows nothing of symbolic links; isInsideFolder is the one that resolves them. The context is
 * only read here.
 */
#include "devtools/context.h"

#include <cctype>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "core/path_text.h"

namespace tvx::devtools {
namespace fs = std::filesystem;

namespace {

// The path below `folder`, or PathRefused when the text has a root or climbs
// out of the folder.
fs::path resolveBelow(const Context& context, std::string_view text, const fs::path& folder,
                      std::string_view kind, std::string_view folderName) {
    // Replaced before the checks, so that a root or ".." brought in by the back end's name is
    // refused too.
    const std::string replaced = replaceAll(std::string(text), "{backend}", context.backend);
    const fs::path path = core::pathFromUtf8(replaced);
    // Normalising first lets "a/../b" pass, as it stays inside, while "a/../../b" becomes "../b"
    // and is refused for its leading "..".
    const fs::path normal = path.lexically_normal();
    const bool climbs = !normal.empty() && *normal.begin() == "..";
    if (path.has_root_name() || path.has_root_directory() || climbs) {
        throw PathRefused(fmt::format("refused {} path '{}': it must be a relative path that stays inside {}",
                                      kind, replaced, folderName));
    }
    if (folder.empty()) return path;
    return folder / path;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a number as strtoul does in base 16, within the unsigned 32-bit range.
std::uint32_t parseHex32(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // "0x" counts as a prefix only when a digit follows; otherwise the 0 is the number.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        hexDigit(text[i + 2]) >= 0) {
        i += 2;
    }
    std::uint64_t value = 0;
    bool any = false;
    for (; i < text.size() && hexDigit(text[i]) >= 0; ++i) {
        any = true;
        value = value * 16 + static_cast<std::uint64_t>(hexDigit(text[i]));
        // Tested after each digit, so the 64-bit value cannot wrap however long the text is:
        // "FFFFFFFF" passes, "100000000" throws at its ninth digit.
        if (value > std::numeric_limits<std::uint32_t>::max()) throw std::out_of_range("stoul");
    }
    if (!any) throw std::invalid_argument("stoul");
    const auto result = static_cast<std::uint32_t>(value);
    // A minus sign wraps modulo 2^32: "-1" gives 0xFFFFFFFF.
    return negative ? static_cast<std::uint32_t>(0u - result) : result;
}

}  // namespace

StepResult requireVfs(const core::Vfs* vfs) {
    if (vfs) return {true, {}};
    return {false, "no game data mounted (VFS unavailable)"};
}

std::string replaceAll(std::string text, std::string_view pattern, std::string_view replacement) {
    // An empty pattern is found at every position, so the loop below would never end.
    if (pattern.empty()) return text;
    std::size_t at = text.find(pattern);
    while (at != std::string::npos) {
        text.replace(at, pattern.size(), replacement);
        at = text.find(pattern, at + replacement.size());
    }
    return text;
}

fs::path resolveOutputPath(const Context& context, std::string_view text) {
    return resolveBelow(context, text, context.outputDir, "output", "the output folder");
}

fs::path resolveInputPath(const Context& context, std::string_view text) {
    return resolveBelow(context, text, context.inputDir, "input", "the scenario's folder");
}

bool isInsideFolder(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(folder.empty() ? fs::current_path(ec) : fs::absolute(folder, ec), ec);
    if (ec) return false;
    const fs::path target = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return false;
    const fs::path relative = target.lexically_relative(base);
    // The folder itself gives "." and does not count as inside; a path with another root name
    // gives an empty result.
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

std::uint32_t jsonToU32(const nlohmann::json& value) {
    // Asked first because is_number_integer is true for unsigned values too. A negative number
    // takes the next line, where -1 becomes 0xFFFFFFFF.
    if (value.is_number_unsigned()) return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    if (value.is_number_integer()) return static_cast<std::uint32_t>(value.get<std::int64_t>());
    return parseHex32(value.get<std::string>());
}

std::string pathText(const fs::path& path) { return core::pathToUtf8(path); }

}  // namespace tvx::devtools
