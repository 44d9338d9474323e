// Our check of an InstallShield header before the cabinet library reads it:
// a header the check lets through goes to the library, which opens it and
// lists its groups and files (the set's cabinets are not there, so nothing
// is expanded).

#include "fuzz_support.h"
#include "launcher/cabinet_extract.h"
#include "launcher/cabinet_header.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = fuzz::freshFolder("set");
    const fuzz::HeapWatch heap;
    std::string reason;
    launcher::CabinetHeaderInfo info;
    const bool safe = launcher::checkCabinetHeader({data, size}, reason, &info);
    heap.requireAtMost(fuzz::inputBound(size), "checking a header");
    if (!safe) {
        fuzz::require(!reason.empty(), "a header refused without a reason");
        return 0;
    }
    fuzz::writeFile(folder / "data1.hdr", {data, size});
    launcher::ImportResult result;
    const bool extracted = launcher::extractGameFiles(folder / "data1.hdr", fuzz::freshFolder("game"), {}, result);
    fuzz::require(extracted || !result.message.empty(), "an expansion that failed without a reason");
    return 0;
}
