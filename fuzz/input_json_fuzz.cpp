// input.json: what parses must write out and read back the same.

#include "fuzz_support.h"
#include "input/input_config.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Declared ahead of the parse, because both outcomes hold the heap use against a bound taken
    // from the input size.
    const fuzz::HeapWatch heap;
    input::InputConfig config;
    std::string error;
    if (!input::inputConfigFromJson(fuzz::textOf({data, size}), config, error)) {
        // A refusal must leave config at its defaults, so bindings read before the error was met
        // may not stay behind.
        fuzz::require(!error.empty() && config == input::InputConfig{}, "a refusal without its reason, or changes");
        heap.requireAtMost(fuzz::inputBound(size), "refusing bindings");
        return 0;
    }
    heap.requireAtMost(fuzz::inputBound(size), "reading bindings");
    // Starts from the defaults rather than from config, so a binding the writer drops shows up in
    // the comparison.
    input::InputConfig again;
    fuzz::require(input::inputConfigFromJson(input::inputConfigToJson(config), again, error),
                  "written bindings refused: " + error);
    fuzz::require(again == config, "bindings that read back otherwise");
    return 0;
}
