// Chunked container files and the parameter blocks of their chunks.

#include "assets/qvt_file.h"
#include "fuzz_support.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzz::readWithin(fuzz::inputBound(size), "reading a container", [&](std::string& error) {
        return assets::parseQvtFile({data, size}, error);
    });
    if (!file) return 0;
    for (const assets::QvtChunk& chunk : file->chunks) {
        // The two comparisons together also keep the offset inside the file; an empty chunk, with
        // offset equal to end, passes.
        fuzz::require(chunk.offset <= chunk.end && chunk.end <= size, "a chunk outside the file");
        // Asks only that some chunk is found, so chunks may share an id.
        fuzz::require(file->chunkById(chunk.id) != nullptr, "a chunk its id does not find");
        if (!chunk.params) continue;
        // Each field goes through all three conversions whatever it holds; the results are
        // dropped, as only returning from them matters.
        for (const assets::ParamField& field : chunk.params->fields) {
            (void)field.asText();
            (void)field.refChunkIds();
            (void)field.asArray<float>();
        }
    }
    return 0;
}
