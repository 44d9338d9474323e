#pragma once
// The whole versions that the writer program (safe_write_writer.cpp) saves,
// one per letter: a line naming it, then the letter to a size of its own,
// so that no mix of two versions and no part of one equals a whole one.

#include <cstddef>
#include <string>

namespace tvx::test {

inline std::string savedVersion(char letter) {
    const std::size_t size = 32768 + static_cast<std::size_t>(letter - 'A') * 8192;
    std::string text = std::string("version ") + letter + "\n";
    text.resize(size, letter);
    return text;
}

}  // namespace tvx::test
