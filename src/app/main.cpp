// torvex: program entry.
//
// This build reads the game folder's resource archive back and stops: the
// game itself is not in this build yet.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/log.h"
#include "core/zip_archive.h"

namespace {

int readBack(const std::filesystem::path& gameDir) {
    std::string error;
    auto archive = tvx::core::openZipArchive(gameDir / "resource.qrx", error);
    if (!archive) {
        tvx::core::logError("vfs: {}", error);
        return 1;
    }
    std::size_t files = 0;
    std::uint64_t bytes = 0;
    for (const auto& entry : archive->list()) {
        const auto data = archive->read(entry.path);
        if (!data) return 1;
        ++files;
        bytes += data->size();
    }
    std::printf("torvex: read %zu files (%llu bytes) from %s\n", files,
                static_cast<unsigned long long>(bytes), (gameDir / "resource.qrx").c_str());
    std::printf("torvex: this build ends here; the game itself is not built yet\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path gameDir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--game-dir") == 0 && i + 1 < argc) gameDir = argv[++i];
    }
    tvx::core::logInfo("torvex {} starting; log {}", TVX_VERSION, tvx::core::logFilePath().string());
    if (gameDir.empty()) {
        std::fprintf(stderr, "usage: torvex --game-dir <dir>\n");
        return 2;
    }
    const int rc = readBack(gameDir);
    tvx::core::logInfo("shutdown rc={}", rc);
    return rc;
}
