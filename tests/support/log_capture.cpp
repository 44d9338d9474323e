/*
 * Captures standard error through GoogleTest from construction until the text is first asked for,
 * then answers later questions from the stored copy. The log level is debug until the destructor
 * puts the earlier one back.
 */
#include "log_capture.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/log.h"
#include "temp_dir.h"

namespace tvx::test {

LogCapture::LogCapture() : level_(static_cast<int>(core::logLevel())) {
    core::setLogLevel(core::LogLevel::Debug);
    ::testing::internal::CaptureStderr();
}

LogCapture::~LogCapture() {
    // Ends a capture the test never read, as GoogleTest allows only one of standard error at a
    // time.
    text();
    core::setLogLevel(static_cast<core::LogLevel>(level_));
}

std::string LogCapture::text() {
    if (capturing_) {
        text_ = ::testing::internal::GetCapturedStderr();
        capturing_ = false;
    }
    return text_;
}

namespace {

int linesHolding(const std::string& text, const std::string& part) {
    std::istringstream lines(text);
    int n = 0;
    // A line that holds the part twice still counts once.
    for (std::string line; std::getline(lines, line);) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
}

}  // namespace

int LogCapture::count(const std::string& part) { return linesHolding(text(), part); }

int LogCapture::countMasked(const std::string& part) { return linesHolding(maskTemporaryNames(text()), part); }

}  // namespace tvx::test
