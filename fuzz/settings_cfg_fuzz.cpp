// SETTINGS.CFG: the record over the defaults, the repair rule, and every
// option's rollover both ways.

#include "fuzz_support.h"
#include "save/settings_blob.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::HeapWatch heap;
    save::SettingsBlob blob;
    save::defaultSettings(blob);
    blob.assign({data, size});
    blob.repair();
    const save::Bytes bytes = blob.bytes();
    // The record keeps its fixed size however short or long the input was.
    fuzz::require(bytes.size() == save::SettingsBlob::kBytes, "a record of another size");
    for (std::size_t i = 0; i < save::SettingsBlob::kEntries; ++i) {
        // A copy, since cycling changes the entry and a reference would compare it with itself.
        const save::SettingsEntry before = blob.entry(i);
        blob.cycle(i, true);
        blob.cycle(i, false);
        const save::SettingsEntry& after = blob.entry(i);
        // Only a value from 0 to count - 1 has to come back. With a count of 3, a 2 must return to
        // 2, while a 5 may land elsewhere.
        const bool chosen = before.value >= 0 && before.value < before.count;
        fuzz::require(!chosen || after.value == before.value, "a step forward and back that lands elsewhere");
    }
    heap.requireAtMost(fuzz::inputBound(size), "reading the settings record");
    return 0;
}
