#pragma once
// The process's side of the console, one implementation per platform
// (console_posix.cpp, console_win.cpp): the runtime's character type set to
// UTF-8, the standard streams on the console of the parent process when the
// program was started from one without them, and the command line as UTF-8.

#include <string>
#include <vector>

namespace tvx::app {

// Sets the runtime's character type to UTF-8; where the program runs without
// standard output (a windows-subsystem program started from a console),
// attaches to the parent's console and reopens standard output and standard
// error on it. Output that was redirected keeps its redirection.
void startConsole();

// The program's arguments as UTF-8 text, argv[0] first.
class Utf8Arguments {
public:
    Utf8Arguments(int argc, char** argv);
    Utf8Arguments(const Utf8Arguments&) = delete;
    Utf8Arguments& operator=(const Utf8Arguments&) = delete;
    int count() const { return static_cast<int>(pointers_.size()) - 1; }
    char** values() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;  // into texts_, ending with null
};

}  // namespace tvx::app
