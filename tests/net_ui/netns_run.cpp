// tvx-netns-run PROGRAM [ARGS...]: runs the program in a network namespace
// of its own, where only its own loopback exists (the multiplayer scenarios
// bind the game's fixed port and search the local network). Where no
// namespace can be made the program runs on the shared loopback, which the
// test's resource lock then keeps to one such test at a time; with
// TVX_REQUIRE_NETNS set that is a failure instead (exit code 125).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "own_network.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tvx-netns-run PROGRAM [ARGS...]\n");
        return 125;
    }
    if (!tvx::net_ui::test::enterOwnNetwork()) {
        if (std::getenv("TVX_REQUIRE_NETNS") != nullptr) {
            std::fprintf(stderr, "tvx-netns-run: cannot make a network namespace\n");
            return 125;
        }
        std::fprintf(stderr, "tvx-netns-run: no network namespace; running on the shared loopback\n");
    }
    ::execv(argv[1], argv + 1);
    std::perror("tvx-netns-run: exec");
    return 127;
}
