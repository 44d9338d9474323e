// tvx-sampledata: writes the synthetic sample game folder.
//   tvx-sampledata <folder>            write the folder
//   tvx-sampledata --manifest          print what each file is and what reads it

#include <cstdio>
#include <string>

#include "sample_game.h"

int main(int argc, char** argv) {
    using namespace tvx::sampledata;
    const std::string arg = argc > 1 ? argv[1] : "";
    if (argc != 2 || arg == "--help") {
        std::fprintf(stderr, "usage: tvx-sampledata <folder> | --manifest\n");
        return 2;
    }
    const SampleGame game = buildSampleGame();
    for (const std::string& problem : game.errors) std::fprintf(stderr, "tvx-sampledata: %s\n", problem.c_str());
    if (!game.errors.empty()) return 1;
    if (arg == "--manifest") {
        std::fputs(manifestText(game).c_str(), stdout);
        return 0;
    }
    std::string error;
    if (!writeSampleGame(game, arg, error)) {
        std::fprintf(stderr, "tvx-sampledata: %s\n", error.c_str());
        return 1;
    }
    std::printf("tvx-sampledata: wrote %zu files to %s\n", game.files.size(), arg.c_str());
    return 0;
}
