// Car snapshots, one 54-byte payload after another, each decoded and, when
// it is accepted, played back as the remote car of a network race.

#include <cmath>

#include "fuzz_support.h"
#include "net/snapshot_codec.h"
#include "race/snapshot_buffer.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::HeapWatch heap;
    race::SnapshotBuffer playback;
    for (std::size_t at = 0; at < size; at += net::kSnapshotBytes) {
        // The last payload may be short, which the decoder refuses.
        const net::ByteView payload(data + at, std::min(net::kSnapshotBytes, size - at));
        const auto snapshot = net::decodeCarSnapshot(payload);
        if (snapshot) {
            fuzz::require(net::encodeCarSnapshot(*snapshot) == net::Bytes(payload.begin(), payload.end()),
                          "a snapshot that writes back otherwise");
            playback.push(*snapshot);
        }
        playback.advance(1.0 / 60);
        (void)playback.takeEventFlags();
        fuzz::require(playback.size() <= race::SnapshotBuffer::kCapacity, "a playback above its capacity");
        fuzz::require(!std::isnan(playback.playbackTime()), "a playback time that is no number");
    }
    heap.requireAtMost(fuzz::inputBound(size), "playing snapshots back");
    return 0;
}
