// torvex --import-game on an image of the sample disc folder made by a
// mastering tool (xorriso, with Rock Ridge and Joliet names beside the
// ISO9660 ones that the import reads). A Windows process cannot run the
// tool; on Windows the import of the other kinds of source (the sample CD's
// own image, its ZIP, the disc folder) is tested in import_process_test.cpp.

#include <gtest/gtest.h>

#include "import_process_fixture.h"

namespace tvx::app {
namespace {

namespace fs = std::filesystem;

class ImportMasteredImage : public test::ImportProcess {};

TEST_F(ImportMasteredImage, AMasteringToolsImageImports) {
    const fs::path mastered = dir / "mastered.iso";
    const test::ChildResult xorriso = test::runChild("/usr/bin/xorriso",
                                                     {"-as", "mkisofs", "-quiet", "-R", "-J", "-V", "TORVEX", "-o",
                                                      mastered.string(), cd.disc.string()},
                                                     folders);
    ASSERT_EQ(xorriso.exitCode, 0) << xorriso.err;
    expectEachImports({{mastered, kReading}});
}

}  // namespace
}  // namespace tvx::app
