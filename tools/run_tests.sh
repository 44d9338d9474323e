#!/usr/bin/env bash
# Sets up the dependencies, builds the normal and the sanitizer build, and runs
# every test of both (tests that need a display run under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
JOBS=${JOBS:-$(nproc)}
export SDL_VIDEO_DRIVER=${SDL_VIDEO_DRIVER:-x11}
export SDL_AUDIO_DRIVER=${SDL_AUDIO_DRIVER:-dummy}
XVFB=(xvfb-run -a -s '-screen 0 1280x1024x24')

build() {  # build <dir> [cmake options...]; any compiler warning fails the build
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH=/opt/sdl3 -DTVX_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$JOBS"
}

build build
build build-asan -DTVX_SANITIZE=ON -DTVX_BUILD_BENCHMARKS=OFF

status=0
echo "== normal build: all tests"
"${XVFB[@]}" ctest --test-dir build --output-on-failure -j"$JOBS" || status=1
echo "== sanitizer build: tests without a display"
ctest --test-dir build-asan --output-on-failure -j"$JOBS" -LE display || status=1
echo "== sanitizer build: display tests (Mesa's drivers leak by design: leak checks off)"
ASAN_OPTIONS=detect_leaks=0 "${XVFB[@]}" ctest --test-dir build-asan --output-on-failure -j"$JOBS" -L display \
  --no-tests=ignore || status=1
exit $status
