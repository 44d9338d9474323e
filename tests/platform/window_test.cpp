/*
 * Drives real SDL windows through creation, mode switches, mouse grab requests and visibility, and
 * compares what the window reports with what was asked for. The suite starts the window manager
 * and the platform once and shuts the platform down at the end, so the tests share that state and
 * open windows of their own where needed. Expected full-screen sizes come from the desktop mode
 * read at run time, not from fixed numbers.
 */
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "platform/display.h"
#include "platform/window.h"
#include "window_manager.h"

namespace tvx::platform {
namespace {

// SDL with a real X display (Xvfb) and a window manager that honours
// fullscreen requests.
class WindowTest : public ::testing::Test {
protected:
    // Runs once for the suite. The window manager is brought up before init, so that windows
    // opened later have something to honour their full-screen requests.
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(test::ensureWindowManager(error)) << error;
        ASSERT_TRUE(init(error)) << error;
        ASSERT_TRUE(init(error)) << "a second init succeeds at once";
    }
    static void TearDownTestSuite() { shutdown(); }

    // A failure is only an EXPECT here, because ASSERT cannot be used in a function that returns a
    // value. The caller gets a null pointer then and must assert on it before use.
    static std::unique_ptr<Window> open(WindowMode mode, int width, int height) {
        WindowOptions options;
        options.title = "torvex test";
        options.width = width;
        options.height = height;
        options.mode = mode;
        std::string error;
        auto window = Window::create(options, error);
        EXPECT_TRUE(window) << error;
        return window;
    }

    static std::pair<int, int> pixels(const Window& window) {
        // Minus one is no valid size, so a query that fails cannot pass for a match.
        std::int32_t w = -1, h = -1;
        EXPECT_TRUE(window.sizeInPixels(w, h));
        return {w, h};
    }
};

TEST_F(WindowTest, OpensInEachModeAtItsPixelSize) {
    const DisplayMode desktop = desktopMode(0);
    ASSERT_GT(desktop.width, 0);
    const std::pair<int, int> screen{desktop.width, desktop.height};

    auto windowed = open(WindowMode::Windowed, 640, 480);
    ASSERT_TRUE(windowed);
    EXPECT_EQ(windowed->mode(), WindowMode::Windowed);
    EXPECT_EQ(pixels(*windowed), std::make_pair(640, 480));
    EXPECT_NE(windowed->id(), 0u);
    windowed.reset();

    auto fullscreen = open(WindowMode::Fullscreen, desktop.width, desktop.height);
    ASSERT_TRUE(fullscreen);
    EXPECT_EQ(fullscreen->mode(), WindowMode::Fullscreen);
    EXPECT_EQ(pixels(*fullscreen), screen);
    fullscreen.reset();

    auto borderless = open(WindowMode::Borderless, 800, 600);
    ASSERT_TRUE(borderless);
    EXPECT_EQ(borderless->mode(), WindowMode::Borderless);
    EXPECT_EQ(pixels(*borderless), screen) << "borderless covers the desktop";
}

TEST_F(WindowTest, SwitchesBetweenModes) {
    auto window = open(WindowMode::Windowed, 640, 480);
    ASSERT_TRUE(window);
    const DisplayMode desktop = desktopMode(window->display());
    std::string error;
    // Borderless takes the desktop size rather than the 640x480 passed. Going back to windowed
    // uses the size given in that call, 800x600, not the one the window was opened with.
    ASSERT_TRUE(window->setMode(WindowMode::Borderless, 640, 480, error)) << error;
    EXPECT_EQ(pixels(*window), std::make_pair(desktop.width, desktop.height));
    ASSERT_TRUE(window->setMode(WindowMode::Windowed, 800, 600, error)) << error;
    EXPECT_EQ(window->mode(), WindowMode::Windowed);
    EXPECT_EQ(pixels(*window), std::make_pair(800, 600));
    ASSERT_TRUE(window->setMode(WindowMode::Fullscreen, desktop.width, desktop.height, error)) << error;
    EXPECT_EQ(pixels(*window), std::make_pair(desktop.width, desktop.height));
    ASSERT_TRUE(window->setMode(WindowMode::Windowed, 1024, 768, error)) << error;
    EXPECT_EQ(pixels(*window), std::make_pair(1024, 768));
}

TEST_F(WindowTest, FullscreenWithoutACloseModeFails) {
    WindowOptions options;
    options.title = "torvex test";
    options.width = 100000;
    options.height = 100000;
    options.mode = WindowMode::Fullscreen;
    std::string error;
    EXPECT_FALSE(Window::create(options, error));
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // reason after the colon open.
    EXPECT_EQ(error.rfind("no fullscreen mode close to 100000x100000: ", 0), 0u) << error;

    auto window = open(WindowMode::Windowed, 640, 480);
    ASSERT_TRUE(window);
    // Emptied so that the last check sees a message from setMode and not the one left by create.
    error.clear();
    EXPECT_FALSE(window->setMode(WindowMode::Fullscreen, 100000, 100000, error));
    EXPECT_EQ(window->mode(), WindowMode::Windowed) << "the remembered mode stays";
    EXPECT_FALSE(error.empty());
}

TEST_F(WindowTest, DisplayIndexIsClamped) {
    ASSERT_GE(displayCount(), 1);
    const auto first = fullscreenModes(0);
    ASSERT_FALSE(first.empty());
    const auto last = fullscreenModes(displayCount() - 1);
    // Compares length, order and sizes; other fields of a mode are ignored.
    const auto sameAs = [](const std::vector<DisplayMode>& a, const std::vector<DisplayMode>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i].width != b[i].width || a[i].height != b[i].height) return false;
        }
        return true;
    };
    // An index below 0 falls to the first display and one past the end to the last, so -3 acts as
    // 0.
    EXPECT_TRUE(sameAs(fullscreenModes(-3), first));
    EXPECT_TRUE(sameAs(fullscreenModes(displayCount() + 5), last));
    EXPECT_GE(first.front().width, first.back().width) << "largest first";
    EXPECT_GT(desktopMode(-3).width, 0);
}

TEST_F(WindowTest, MouseGrabRequestIsAWindowProperty) {
    auto window = open(WindowMode::Windowed, 320, 240);
    ASSERT_TRUE(window);
    EXPECT_FALSE(mouseGrabRequested(window->handle()));
    setMouseGrab(window->handle(), true);
    EXPECT_TRUE(mouseGrabRequested(window->handle()));
    setMouseGrab(window->handle(), false);
    EXPECT_FALSE(mouseGrabRequested(window->handle()));
    setMouseGrab(nullptr, true);  // nothing happens
    EXPECT_FALSE(mouseGrabRequested(nullptr));
}

TEST_F(WindowTest, HiddenWindowsShowAndTakeTitles) {
    WindowOptions options;
    options.title = "hidden";
    options.width = 320;
    options.height = 240;
    options.hidden = true;
    options.resizable = true;
    std::string error;
    auto window = Window::create(options, error);
    ASSERT_TRUE(window) << error;
    EXPECT_TRUE(SDL_GetWindowFlags(window->handle()) & SDL_WINDOW_HIDDEN);
    EXPECT_TRUE(SDL_GetWindowFlags(window->handle()) & SDL_WINDOW_RESIZABLE);
    // The title is changed while the window is still hidden, and must survive show.
    window->setTitle("shown");
    window->show();
    EXPECT_FALSE(SDL_GetWindowFlags(window->handle()) & SDL_WINDOW_HIDDEN);
    EXPECT_STREQ(SDL_GetWindowTitle(window->handle()), "shown");
}

}  // namespace
}  // namespace tvx::platform
