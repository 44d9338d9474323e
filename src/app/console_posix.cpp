#include "app/console.h"

#include <clocale>

namespace tvx::app {

// A program started from a terminal already has its standard streams there.
void startConsole() { std::setlocale(LC_CTYPE, "C.UTF-8"); }

// The arguments are the bytes the caller gave, UTF-8 in a UTF-8 locale.
Utf8Arguments::Utf8Arguments(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) texts_.emplace_back(argv[i]);
    for (std::string& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
}

}  // namespace tvx::app
