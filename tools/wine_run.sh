#!/usr/bin/env bash
# wine_run.sh PROGRAM [ARGS...]: runs a program of the Windows build under
# Wine for ctest (the build's cross-compiling emulator; the environment, the
# prefix among it, comes from there). Under heavy load Wine now and then ends
# a process before the program's first instruction, with nothing written: a
# run that failed without a byte of output is started once more. So is a run
# that Wine's server ended with SIGKILL: once a process's last thread has
# ended, the server gives its Unix side half a second to be gone, and on a
# busy machine the graphics drivers' teardown can take longer; the exit code
# the program gave is then lost to us. A program that really fails either
# way fails the second time as well.
#
# The output goes to a file that tail passes on while the program runs. A
# pipe would do the same until Wine starts a program of its own that lives
# on, such as the desktop that the first window of a session brings up: it
# gets the pipe too, and a reader would wait for its end as long as the
# session lasts. tail stops once the program has ended and its output is out.
set -uo pipefail
wine=${TVX_WINE:-wine}
output=""
trap 'rm -f "$output"' EXIT
run() {
  rm -f "$output"
  output=$(mktemp "${TMPDIR:-/tmp}/tvx-wine-run.XXXXXX")
  "$wine" "$@" <&0 >"$output" 2>&1 &
  local program=$! status
  tail -n +1 -s 0.1 --pid="$program" -f "$output" &
  local reader=$!
  wait "$program"
  status=$?
  wait "$reader"
  return "$status"
}
run "$@"
status=$?
why=""
if [ "$status" -ne 0 ] && [ ! -s "$output" ]; then
  why="ended with $status before writing anything"
elif [ "$status" -eq $((128 + 9)) ]; then
  why="was killed (SIGKILL)"
fi
if [ -n "$why" ]; then
  echo "wine_run: $1 $why; starting it once more" >&2
  run "$@"
  status=$?
fi
exit "$status"
