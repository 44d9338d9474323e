/*
 * Looks for an EWMH window manager through a property on the root window and, when there is none,
 * spawns one and polls until that property appears. A single display connection serves the first
 * look and the polling, and is closed before the result is returned. The spawned process is not
 * waited for: success is judged by the property alone.
 */
#include "window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace tvx::test {
namespace {

constexpr const char* kWindowManager = "cwm";

bool managerRunning(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for one item without deleting the property. A property that does not exist still gives
    // Success, but with type None and count 0, so the status alone would not do.
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data);
    const bool found = status == Success && type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return found;
}

bool startManager(std::string& error) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // its own session, so that the end of this test process does not reach it,
    // and no handle on the test's output, which the test runner waits on
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(kWindowManager), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, kWindowManager, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        error = std::string("cannot start the window manager ") + kWindowManager + " (is it installed?)";
        return false;
    }
    return true;
}

}  // namespace

bool ensureWindowManager(std::string& error) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error = "no X display (DISPLAY is not set or the server is not running)";
        return false;
    }
    bool running = managerRunning(display);
    // If the spawn itself fails, running stays false and error already holds startManager's
    // reason.
    if (!running && startManager(error)) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Looks at the display rather than at the pid, so it also ends well when another process's
        // manager came up first.
        while (!(running = managerRunning(display)) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!running) error = std::string("the window manager ") + kWindowManager + " did not come up";
    }
    XCloseDisplay(display);
    return running;
}

}  // namespace tvx::test
