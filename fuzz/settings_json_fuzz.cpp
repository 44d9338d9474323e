// settings.json: what parses must write out and read back the same.

#include "core/settings.h"
#include "fuzz_support.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::HeapWatch heap;
    core::Settings settings;
    std::string error;
    if (!core::settingsFromJson(fuzz::textOf({data, size}), settings, error)) {
        // Comparing with a fresh Settings catches a parser that fails halfway and leaves the
        // values it had already stored.
        fuzz::require(!error.empty() && settings == core::Settings{}, "a refusal without its reason or the defaults");
        heap.requireAtMost(fuzz::inputBound(size), "refusing settings");
        return 0;
    }
    // Checked before the round trip, so that writing and reading again do not count towards the
    // bound for one parse.
    heap.requireAtMost(fuzz::inputBound(size), "reading settings");
    // Begins at the defaults, so a setting missing from the written text cannot pass unless it has
    // its default value.
    core::Settings again;
    fuzz::require(core::settingsFromJson(core::settingsToJson(settings), again, error), "written settings refused: " + error);
    fuzz::require(again == settings, "settings that read back otherwise");
    return 0;
}
