#pragma once
// The log lines written while it lives, at debug level and above (taken from
// standard error, where every line goes).

#include <string>

namespace tvx::test {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // What was written so far; ends the capture.
    std::string text();
    // How many lines hold `part`.
    int count(const std::string& part);
    // The same once the names of safe writes' temporary files are masked
    // ("<file>.*.tmp", maskTemporaryNames of temp_dir.h).
    int countMasked(const std::string& part);

private:
    bool capturing_ = true;
    std::string text_;
    int level_;
};

}  // namespace tvx::test
