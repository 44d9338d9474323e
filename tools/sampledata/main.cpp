// tvx-sampledata: writes the synthetic sample game folder, or its CD.
//   tvx-sampledata <folder>            write the folder
//   tvx-sampledata --cd <folder>       write the CD: <folder>/disc (the disc's files),
//                                      <folder>/torvex-cd.iso and <folder>/torvex-cd.zip
//   tvx-sampledata --manifest          print what each file is and what reads it
//   tvx-sampledata --fuzz-corpus <folder>
//                                      write the fuzz targets' seeds, <folder>/<target>/...

#include <cstdio>
#include <string>

#include "fuzz_corpus.h"
#include "sample_cd.h"
#include "sample_game.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: tvx-sampledata <folder> | --cd <folder> | --fuzz-corpus <folder> | --manifest\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tvx::sampledata;
    const std::string arg = argc > 1 ? argv[1] : "";
    const bool cdMode = arg == "--cd", corpusMode = arg == "--fuzz-corpus";
    if (argc != (cdMode || corpusMode ? 3 : 2) || arg == "--help") return usage();
    const SampleGame game = buildSampleGame();
    for (const std::string& problem : game.errors) std::fprintf(stderr, "tvx-sampledata: %s\n", problem.c_str());
    if (!game.errors.empty()) return 1;
    if (arg == "--manifest") {
        std::fputs(manifestText(game).c_str(), stdout);
        std::fputs(cdManifestText(buildSampleCd(game)).c_str(), stdout);
        return 0;
    }
    std::string error;
    if (corpusMode) {
        if (!writeFuzzCorpus(game, buildSampleCd(game), argv[2], error)) {
            std::fprintf(stderr, "tvx-sampledata: %s\n", error.c_str());
            return 1;
        }
        std::printf("tvx-sampledata: wrote the fuzz corpus to %s\n", argv[2]);
        return 0;
    }
    if (cdMode) {
        const SampleCd cd = buildSampleCd(game);
        if (!writeSampleCd(cd, argv[2], error)) {
            std::fprintf(stderr, "tvx-sampledata: %s\n", error.c_str());
            return 1;
        }
        std::printf("tvx-sampledata: wrote the sample CD (%zu disc files, %s, %s) to %s\n", cd.disc.size(),
                    kCdImageName, kCdZipName, argv[2]);
        return 0;
    }
    if (!writeSampleGame(game, arg, error)) {
        std::fprintf(stderr, "tvx-sampledata: %s\n", error.c_str());
        return 1;
    }
    std::printf("tvx-sampledata: wrote %zu files to %s\n", game.files.size(), arg.c_str());
    return 0;
}
