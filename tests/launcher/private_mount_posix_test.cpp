// Imports onto a small disk and across a mount point: each case runs in a
// child process with a mount namespace of its own (as root, or in a user
// namespace where the system allows one), where a small tmpfs stands for a
// nearly full disk and vanishes with the child.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include <fmt/format.h>

#include "import_fixtures.h"
#include "launcher/game_import.h"
#include "temp_dir.h"

namespace tvx::launcher {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr std::uint64_t kPage = 4096;

bool writeText(const char* file, const std::string& text) {
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A private mount namespace for this process: as root directly, else inside
// a new user namespace that maps our own ids.
bool enterPrivateMounts() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        writeText("/proc/self/setgroups", "deny");
        if (!writeText("/proc/self/uid_map", fmt::format("{} {} 1", uid, uid)) ||
            !writeText("/proc/self/gid_map", fmt::format("{} {} 1", gid, gid))) {
            return false;
        }
    }
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Runs `body` in a child with private mounts and returns what it returned;
// none when the system gives no private mounts.
std::optional<std::string> inPrivateMounts(const std::function<std::string()>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return std::string("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const std::string out = enterPrivateMounts() ? "ran\n" + body() : "no private mounts";
        ::write(pipeEnds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (out == "no private mounts") return std::nullopt;
    if (!WIFEXITED(status)) return "the child died";
    return out.rfind("ran\n", 0) == 0 ? out.substr(4) : out;
}

std::string mountTmpfs(const fs::path& at, std::uint64_t bytes) {
    fs::create_directories(at);
    const std::string options = fmt::format("size={}", bytes);
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0) return "mount failed: " + std::string(std::strerror(errno));
    return "";
}

std::uint64_t usedBytes(const fs::path& at) {
    struct statvfs s {};
    ::statvfs(at.c_str(), &s);
    return static_cast<std::uint64_t>(s.f_blocks - s.f_bfree) * s.f_frsize;
}

std::uint64_t pages(std::uint64_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

std::uint64_t discFileSize(const std::string& path) {
    for (const sampledata::DiscFile& f : test::sampleCd().disc) {
        if (f.path == path) return f.data.size();
    }
    return 0;
}

class PrivateMounts : public ::testing::Test {
protected:
    PrivateMounts() : cd(test::writeSampleCd(dir / "cd")) {}

    TempDir dir;
    test::CdPaths cd;
};

TEST_F(PrivateMounts, ASmallDiskFailsTheImportAndKeepsNothingOfIt) {
    const std::uint64_t header = discFileSize("SETUP/DATA1.HDR");
    const std::uint64_t cabinets = header + discFileSize("SETUP/DATA1.CAB") + discFileSize("SETUP/DATA2.CAB");
    const std::uint64_t archive = test::expectedGameFiles().at("resource.qrx").size();
    const fs::path disk = dir / "disk";
    struct Case {
        fs::path source;
        std::uint64_t size;
        std::string message;
    };
    const std::vector<Case> cases = {
        {cd.zip, pages(test::sampleCd().image.size() / 2),
         "Not enough disk space to write " + (disk / "game" / kImportTempFolder / "cd.iso").string()},
        {cd.image, pages(header + discFileSize("SETUP/DATA1.CAB") / 2),
         "Not enough disk space to write " + (disk / "game" / kImportTempFolder / "data1.cab").string()},
        {cd.image, pages(cabinets + archive / 2), "Not enough disk space in " + (disk / "game").string()},
        {cd.disc, pages(archive), "Not enough disk space in " + (disk / "game").string()},
        // The archive fits exactly; the one file after it is small enough
        // to fail only when it is closed.
        {dir / "small", pages(archive), "Not enough disk space in " + (disk / "game").string()},
    };
    test::writeCabinetSet(dir / "small", sampledata::writeCabinets(test::smallGroups(
                                             {test::cabinetFile("small.ini", "", std::string(100, 's'))})));
    for (const bool existing : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.source.filename().string() + " on " + std::to_string(c.size) + " bytes" +
                         (existing ? ", existing folder" : ""));
            const auto report = inPrivateMounts([&]() -> std::string {
                if (const std::string e = mountTmpfs(disk, c.size); !e.empty()) return e;
                const fs::path game = disk / "game";
                std::map<std::string, std::string> before;
                if (existing) {
                    test::writeFile(game / "saves" / "profile.cfg", std::string("mine"));
                    before = test::snapshot(game);
                }
                const std::uint64_t used = usedBytes(disk);
                const ImportResult result = importGame(c.source, game, {});
                const bool kept = existing ? fs::exists(game) && test::snapshot(game) == before : !fs::exists(game);
                return fmt::format("{}|{}|folder {}|used {}", result.ok, result.message, kept ? "as it was" : "changed",
                                   usedBytes(disk) - used);
            });
            if (!report) GTEST_SKIP() << "no private mount namespace here";
            EXPECT_EQ(*report, "false|" + c.message + "|folder as it was|used 0");
        }
    }
}

TEST_F(PrivateMounts, AMoveThatFailsPutsBackWhatTheEarlierOnesReplaced) {
    const fs::path game = dir / "game";
    ASSERT_TRUE(importGame(cd.image, game, {}).ok);
    test::writeFile(game / "Images" / "CANDYCOAT_01.TGA", std::string("older picture"));
    test::writeFile(game / "cfg" / "GameOptions.ini", std::string("// older options"));
    const auto report = inPrivateMounts([&]() -> std::string {
        // ogg/ on a file system of its own: moving into it fails.
        if (const std::string e = mountTmpfs(game / "ogg", 1 << 20); !e.empty()) return e;
        const auto before = test::snapshot(game);
        const ImportResult result = importGame(cd.disc, game, {});
        return fmt::format("{}|{}|folder {}", result.ok, result.message,
                           test::snapshot(game) == before ? "as it was" : "changed");
    });
    if (!report) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(report->rfind("false|Cannot write " + (game / "ogg").string() + "/", 0), 0u) << *report;
    EXPECT_EQ(report->substr(report->rfind('|')), "|folder as it was") << *report;
    EXPECT_NE(report->find("Invalid cross-device link"), std::string::npos) << *report;
}

}  // namespace
}  // namespace tvx::launcher
