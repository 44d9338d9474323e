#pragma once
// The shell script that plays a launcher session with real key presses:
// run it with /bin/sh -c, the torvex executable as its first argument and
// torvex's further arguments after it. It starts torvex --launcher on the
// X server of DISPLAY, finds its window by its process id and sends keys to
// that window (xdotool): seven Tabs reach VSync (the game folder, Import,
// Browse, then the graphics rows), Right turns it off, Escape quits. The
// search is retried, and repeated once the window has stood for a while: a
// slow start (the sanitizer build on lavapipe) may still be replacing it at
// first. It ends with torvex's exit code, or 99 when no window came.

namespace tvx::test {

inline constexpr const char* kLauncherVsyncOffScript =
    "exe=$1; shift\n"
    "\"$exe\" --launcher \"$@\" & pid=$!\n"
    "find_window() { w=; for i in $(seq 60); do\n"
    "  w=$(xdotool search --pid $pid 2>/dev/null | tail -1); [ -n \"$w\" ] && return; sleep 0.5; done; }\n"
    "find_window\n"
    "if [ -z \"$w\" ]; then kill $pid; wait $pid; exit 99; fi\n"
    "sleep 2\n"
    "find_window\n"
    "xdotool key --window $w --delay 150 Tab Tab Tab Tab Tab Tab Tab Right\n"
    "sleep 0.3\n"
    "xdotool key --window $w Escape\n"
    "wait $pid\n";

}  // namespace tvx::test
