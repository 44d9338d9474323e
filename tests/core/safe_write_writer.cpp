// tvx-safe-write-writer <file> <letter> <writes> <gate folder>: saves the
// letter's version of the file (safe_write_writer.h) the given number of
// times through core's safe write. It first leaves a mark (a folder named
// after its letter) in the gate folder and waits (at most a minute) until
// the gate holds two marks, so that two writers started one after the other
// save at the same time. Exit code 0 when every save succeeded; 1 with the
// reason on standard error.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "core/file_io.h"
#include "core/path_text.h"
#include "safe_write_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWriters = 2;
constexpr auto kGatePatience = std::chrono::seconds(60);

int marksIn(const fs::path& gate) {
    int marks = 0;
    std::error_code ec;
    for (fs::directory_iterator it(gate, ec), end; !ec && it != end; it.increment(ec)) ++marks;
    return marks;
}

bool passGate(const fs::path& gate, char letter) {
    std::error_code ec;
    if (!fs::create_directory(gate / std::string(1, letter), ec)) {
        std::fprintf(stderr, "gate: cannot leave a mark: %s\n", ec ? ec.message().c_str() : "it is there already");
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kGatePatience;
    while (marksIn(gate) < kWriters) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "gate: the other writer never came\n");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || argv[2][0] == '\0') {
        std::fprintf(stderr, "usage: tvx-safe-write-writer <file> <letter> <writes> <gate folder>\n");
        return 2;
    }
    const fs::path file = tvx::core::pathFromUtf8(argv[1]);
    const char letter = argv[2][0];
    const int writes = std::atoi(argv[3]);
    if (!passGate(tvx::core::pathFromUtf8(argv[4]), letter)) return 1;
    const std::string data = tvx::test::savedVersion(letter);
    for (int i = 0; i < writes; ++i) {
        std::string error;
        if (!tvx::core::writeFileAtomic(file, data, error)) {
            std::fprintf(stderr, "save %d: %s\n", i + 1, error.c_str());
            return 1;
        }
    }
    return 0;
}
