#include "core/path_text.h"
#include "core/wide_text.h"

#include <windows.h>

namespace tvx::core {
namespace fs = std::filesystem;

namespace {

// The text in the ANSI code page with "/" between the parts, only when every
// letter is there. The separators change before the conversion: a byte of
// value "\\" may be half of a letter in some code pages.
std::optional<std::string> ansiOf(std::wstring_view wide) {
    std::wstring text(wide);
    for (wchar_t& c : text) {
        if (c == L'\\') c = L'/';
    }
    if (text.empty()) return std::string();
    const int length = static_cast<int>(text.size());
    BOOL lost = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr, 0, nullptr, &lost);
    if (size <= 0 || lost) return std::nullopt;
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, out.data(), size, nullptr, &lost);
    if (lost) return std::nullopt;
    return out;
}

std::optional<std::string> shortFormOf(const fs::path& path) {
    wchar_t buffer[32768];
    const DWORD n = GetShortPathNameW(path.c_str(), buffer, static_cast<DWORD>(std::size(buffer)));
    if (n == 0 || n >= std::size(buffer)) return std::nullopt;
    return ansiOf(std::wstring_view(buffer, n));
}

}  // namespace

std::wstring wideFromUtf8(std::string_view text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string utf8FromWide(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), size, nullptr, nullptr);
    return out;
}

fs::path pathFromUtf8(std::string_view text) { return fs::path(wideFromUtf8(text)); }

std::string pathToUtf8(const fs::path& path) { return utf8FromWide(path.native()); }

std::string genericPathToUtf8(const fs::path& path) { return utf8FromWide(path.generic_wstring()); }

// An existing path has its short form; a file about to be made does not, so
// its folder's short form is taken and its own name appended.
std::optional<std::string> narrowSystemPath(const fs::path& path) {
    if (auto text = ansiOf(path.native())) return text;
    if (auto text = shortFormOf(path)) return text;
    const fs::path parent = path.parent_path();
    if (!path.has_filename() || parent == path) return std::nullopt;
    const std::optional<std::string> folder = narrowSystemPath(parent);
    const std::optional<std::string> name = ansiOf(path.filename().native());
    if (!folder || !name) return std::nullopt;
    return *folder + (folder->empty() || folder->back() == '/' ? "" : "/") + *name;
}

}  // namespace tvx::core
