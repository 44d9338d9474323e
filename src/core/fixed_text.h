#pragma once
// Text built in a fixed buffer, for code that may not allocate (the crash
// reports): whatever does not fit is cut, and the text stays terminated.

#include <cstddef>
#include <cstdint>

namespace tvx::core {

class FixedText {
public:
    FixedText(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) { buffer_[0] = '\0'; }

    FixedText& add(const char* text) {
        while (*text != '\0') add(*text++);
        return *this;
    }
    FixedText& add(char c) {
        if (length_ + 1 < capacity_) {
            buffer_[length_++] = c;
            buffer_[length_] = '\0';
        }
        return *this;
    }
    FixedText& hex(std::uint64_t value, int minDigits) { return digits(value, 16, minDigits); }
    FixedText& dec(std::int64_t value, int minDigits) {
        if (value < 0) add('-');
        const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                                  : static_cast<std::uint64_t>(value);
        return digits(magnitude, 10, minDigits);
    }

private:
    FixedText& digits(std::uint64_t value, unsigned radix, int minDigits) {
        char reversed[24];
        int n = 0;
        do {
            reversed[n++] = "0123456789abcdef"[value % radix];
            value /= radix;
        } while (value != 0 && n < 24);
        while (n < minDigits && n < 24) reversed[n++] = '0';
        while (n > 0) add(reversed[--n]);
        return *this;
    }

    char* buffer_;
    std::size_t capacity_;
    std::size_t length_ = 0;
};

}  // namespace tvx::core
