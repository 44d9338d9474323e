/*
 * Pins the text forms of the window modes: exact lower-case words parse, near misses are refused
 * without touching the output, and a value outside the enum is named windowed.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

namespace tvx::platform {
namespace {

TEST(WindowModeTest, TextFormsAreExact) {
    WindowMode mode = WindowMode::Fullscreen;
    EXPECT_TRUE(parseWindowMode("borderless", mode));
    EXPECT_EQ(mode, WindowMode::Borderless);
    EXPECT_TRUE(parseWindowMode("windowed", mode));
    EXPECT_EQ(mode, WindowMode::Windowed);
    for (const char* bad : {"Windowed", "fullscreen ", "", "2"}) {
        // Reset to Borderless, so that a failed parse that wrote a default of Windowed would show.
        mode = WindowMode::Borderless;
        EXPECT_FALSE(parseWindowMode(bad, mode)) << '"' << bad << '"';
        EXPECT_EQ(mode, WindowMode::Borderless) << "untouched on failure";
    }
    EXPECT_EQ(windowModeName(WindowMode::Fullscreen), "fullscreen");
    EXPECT_EQ(windowModeName(WindowMode::Borderless), "borderless");
    EXPECT_EQ(windowModeName(static_cast<WindowMode>(7)), "windowed");
}

}  // namespace
}  // namespace tvx::platform
