// The resource archive: the central directory and every entry, read one by
// one and verified all at once.

#include <set>

#include "core/zip_archive.h"
#include "fuzz_support.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile file;
    file.write({data, size});
    const auto archive = fuzz::readWithin(fuzz::inputBound(size), "opening the archive", [&](std::string& error) {
        return core::openZipArchive(file.path(), error);
    });
    if (!archive) return 0;
    std::set<std::string> seen;
    for (const core::ArchiveEntry& entry : archive->list()) {
        const fuzz::HeapWatch one;
        const auto bytes = archive->read(entry.path);
        // A path met again (letter case apart) reads the first entry of it.
        fuzz::require(!bytes || !seen.insert(entry.path).second || bytes->size() == entry.size,
                      "an entry of another size than its record");
        // The entry's data and its content, whose size the deflate limit bounds.
        one.requireAtMost(fuzz::inputBound(size) + 2 * entry.size, "reading " + entry.name);
        fuzz::require(archive->contains(entry.path), "a listed entry that is not contained");
    }
    for (const core::ZipEntryInfo& info : core::verifyZipEntries(*archive)) {
        fuzz::require(info.ok || !info.error.empty(), "an entry refused without a reason");
    }
    return 0;
}
