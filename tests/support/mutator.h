#pragma once
// Seeded edits of a file's bytes for mutation tests: flipped bits, words the
// readers treat specially (or the file's size), a cut end, a repeated slice,
// a dropped slice. The same seed gives the same edits on every machine.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

namespace tvx::test {

class Mutator {
public:
    explicit Mutator(std::uint32_t seed) : rng_(seed) {}

    std::vector<std::uint8_t> mutate(std::vector<std::uint8_t> b) {
        const int edits = 1 + static_cast<int>(below(3));
        for (int i = 0; i < edits && !b.empty(); ++i) edit(b);
        return b;
    }

private:
    std::uint32_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(rng_() % n); }

    void edit(std::vector<std::uint8_t>& b) {
        static constexpr std::uint32_t kWords[] = {0,          1,          2,          0xFF,       0xFFFF,
                                                   0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x40000000, 0x40000001,
                                                   0xBABEBABE, 0x648D9409, 4,          200,        302};
        switch (below(6)) {
        case 0:  // flip bits
            for (int i = 0; i < 4; ++i) b[below(b.size())] ^= static_cast<std::uint8_t>(1u << below(8));
            break;
        case 1:  // a word the readers treat specially, or the file size
        case 2: {
            const std::size_t at = below(b.size() / 4) * 4;
            std::uint32_t v = below(4) == 0 ? static_cast<std::uint32_t>(b.size() + below(64) - 32)
                                            : kWords[below(std::size(kWords))];
            for (std::size_t k = 0; k < 4 && at + k < b.size(); ++k, v >>= 8) b[at + k] = static_cast<std::uint8_t>(v);
            break;
        }
        case 3:  // cut the end off
            b.resize(below(b.size()));
            break;
        case 4: {  // repeat a slice
            const std::size_t from = below(b.size()), length = below(std::min<std::size_t>(b.size() - from, 256));
            const std::vector<std::uint8_t> slice(b.begin() + static_cast<std::ptrdiff_t>(from),
                              b.begin() + static_cast<std::ptrdiff_t>(from + length));
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(below(b.size())), slice.begin(), slice.end());
            break;
        }
        default: {  // drop a slice
            const std::size_t from = below(b.size()), length = below(std::min<std::size_t>(b.size() - from, 64));
            b.erase(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + length));
            break;
        }
        }
    }

    std::mt19937 rng_;
};

}  // namespace tvx::test
