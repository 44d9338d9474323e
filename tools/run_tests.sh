#!/usr/bin/env bash
# Sets up the dependencies, builds the normal and the sanitizer build, and runs
# every test of both (tests that need a display run under Xvfb); then builds
# the tests of the components with threads of their own (network, audio
# device, the multiplayer screens with their test peer's thread, the
# launcher's import worker) with ThreadSanitizer and runs them. Then the
# Windows build (build-win64, cross-compiled with MinGW-w64) and every test of
# it as a Windows program under Wine. WITH_WIN64=0 leaves the Windows half out.
# Last, every fuzz target for 20 seconds (tools/fuzz.sh, clang-15 in build-fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
# Five build trees and the tests' files need several GB: say what there is,
# so that a run that stops for a full disk shows it at its top.
echo "== free disk space where the builds go"; df -h . || true
JOBS=${JOBS:-$(nproc)}
WITH_WIN64=${WITH_WIN64:-1}
export SDL_VIDEO_DRIVER=${SDL_VIDEO_DRIVER:-x11}
export SDL_AUDIO_DRIVER=${SDL_AUDIO_DRIVER:-dummy}
XVFB=(xvfb-run -a -s '-screen 0 1280x1024x24')
# As root (CI) the network tests can always make their own network
# namespaces, and the full-disk tests their own mounts: a test that cannot
# is a failure, not a skip.
if [ "$(id -u)" -eq 0 ]; then export TVX_REQUIRE_NETNS=1 TVX_REQUIRE_PRIVATE_MOUNTS=1; fi
TSAN_TARGETS=(tvx_net_tests tvx_net_ui_tests tvx_audio_tests tvx_launcher_settings_tests)
TSAN_AUDIO_TESTS='^(AudioDeviceTest|AudioPlayTest)\.'
# The launcher's import worker and the dialog answers from another thread.
TSAN_LAUNCHER_TESTS='^(LauncherFixture|PickerFixture|LauncherOps)\.'

phase() { echo "== $* (at $((SECONDS / 60)) min $((SECONDS % 60)) s)"; }

build() {  # build <dir> [cmake options...] [-- targets...]; any compiler warning fails the build
  local dir=$1; shift
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift && targets=(--target "$@")
  phase "building $dir"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH=/opt/sdl3 -DTVX_WERROR=ON "${options[@]}" >/dev/null
  cmake --build "$dir" -j"$JOBS" "${targets[@]}"
  # A one-off build (CI's clean clone) keeps only what the tests run: the
  # object files go, so the three builds fit on a small disk.
  if [ "${TVX_PRUNE_OBJECTS:-0}" = 1 ]; then find "$dir" \( -name '*.o' -o -name '*.obj' \) -delete; fi
}

build build
build build-asan -DTVX_SANITIZE=ON -DTVX_BUILD_BENCHMARKS=OFF
build build-tsan -DTVX_SANITIZE_THREAD=ON -DTVX_BUILD_BENCHMARKS=OFF -- "${TSAN_TARGETS[@]}"
# The Windows programs find no ffmpeg to encode the sample game's media under
# Wine: they share the normal build's encoded media, which are the same bytes.
# The Windows build also writes the package, build-win64/torvex-win64.zip;
# its tests that run both programs find the Linux one in build.
[ "$WITH_WIN64" = 1 ] && build build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DTVX_SAMPLEDATA_CACHE_DIR="$PWD/build/sampledata-cache" -DTVX_LINUX_BUILD_DIR="$PWD/build"

status=0
phase "normal build: all tests"
"${XVFB[@]}" ctest --test-dir build --output-on-failure -j"$JOBS" || status=1
phase "sanitizer build: tests without a display"
ctest --test-dir build-asan --output-on-failure -j"$JOBS" -LE display || status=1
phase "sanitizer build: display tests (Mesa's drivers leak by design: leak checks off)"
# The frame-rate sweep races in real time at four rates: with the sanitizers
# it alone takes ten minutes. Its own code runs with them in RaceOpsTest
# (two rates, no window); the whole sweep runs in the normal and the
# Windows build.
ASAN_OPTIONS=detect_leaks=0 "${XVFB[@]}" ctest --test-dir build-asan --output-on-failure -j"$JOBS" -L display \
  -E '^RaceScenarios\.TheSweepIsIdenticalAtEveryRate' --no-tests=ignore || status=1
phase "thread-sanitizer build: network and multiplayer tests, audio device and launcher worker tests"
ctest --test-dir build-tsan --output-on-failure -j"$JOBS" -L '^net(_posix_only)?$' || status=1
ctest --test-dir build-tsan --output-on-failure -j"$JOBS" -L '^net_ui$' || status=1
ctest --test-dir build-tsan --output-on-failure -j"$JOBS" -R "$TSAN_AUDIO_TESTS" || status=1
SDL_VIDEO_DRIVER=dummy ctest --test-dir build-tsan --output-on-failure -j"$JOBS" -R "$TSAN_LAUNCHER_TESTS" || status=1
if [ "$WITH_WIN64" = 1 ]; then
  # Windows has no network namespaces: its network tests share the loopback;
  # its SDL has its own video driver ("windows"), which Wine draws on X.
  # A test that hangs under Wine (a process asleep for good) fails at the
  # timeout instead of holding the run: 1800 s leaves a machine five times
  # slower room for the longest test (the career scenario, about 340 s here).
  # The LAN search between it and the Linux torvex makes namespaces of its
  # own: as root, one it cannot make is a failure (TVX_REQUIRE_LINUX_NETNS).
  win64_ctest() {
    env -u TVX_REQUIRE_NETNS -u TVX_REQUIRE_PRIVATE_MOUNTS -u SDL_VIDEO_DRIVER \
      ${TVX_REQUIRE_NETNS:+TVX_REQUIRE_LINUX_NETNS=1} "${XVFB[@]}" tools/win64_session.sh build-win64 \
      ctest --test-dir build-win64 --output-on-failure --timeout 1800 "$@"
  }
  # The game runs that play scripted taps and clicks come last, one at a
  # time: under Wine the window manager gives the focus to every new window,
  # and a game that loses it lets go of what was held, so another test's
  # window opening amid a tap would swallow it.
  WIN64_SCRIPTED_TESTS='^BothBackEnds/GameProcess\.'
  phase "Windows build under Wine: all tests but the scripted game runs"
  win64_ctest -j"$JOBS" -E "$WIN64_SCRIPTED_TESTS" || status=1
  phase "Windows build under Wine: the scripted game runs, one at a time"
  win64_ctest -j1 -R "$WIN64_SCRIPTED_TESTS" || status=1
fi
phase "fuzz targets: 20 s each"
JOBS=$JOBS bash tools/fuzz.sh 20 || status=1
if [ "${TVX_PRUNE_OBJECTS:-0}" = 1 ]; then find build-fuzz -name '*.o' -delete; fi
phase "end: exit $status"
exit $status
