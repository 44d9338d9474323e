// Input scripts (--input-script): timed key, mouse, click and quit lines.

#include "app/input_script.h"
#include "fuzz_support.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile file;
    file.write({data, size});
    const auto script = fuzz::readWithin(fuzz::inputBound(size), "reading a script", [&](std::string& error) {
        return app::loadInputScript(file.path(), error);
    });
    if (!script) return 0;
    // Starting at 1 keeps i - 1 valid and lets an empty or one-record script pass. Equal times are
    // in order: 1, 1, 2 passes, while 2, 1 fails.
    for (std::size_t i = 1; i < script->size(); ++i) {
        fuzz::require(!((*script)[i].time < (*script)[i - 1].time), "records out of time order");
    }
    return 0;
}
