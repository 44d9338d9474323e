#!/usr/bin/env bash
# Sets up what playing needs (tools/setup.sh without the Windows build's
# compilers, Wine and libraries, which only the test command sets up),
# builds torvex, writes the synthetic sample game folder and plays it: in a
# window when there is a display, else it runs the menu demo scenario
# scenarios/demo_menus.json under Xvfb on both back ends, which takes a
# screenshot of each screen it passes (their paths and the report's are
# printed at the end). The per-user folders are in build/sample-home/,
# never the player's own. Extra arguments go to torvex.
set -euo pipefail
cd "$(dirname "$0")/.."
WITH_WIN64=0 bash tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_PREFIX_PATH=/opt/sdl3 -DTVX_WERROR=ON >/dev/null
cmake --build build -j"${JOBS:-$(nproc)}" --target torvex tvx-sampledata
build/tools/sampledata/tvx-sampledata build/sample-game >/dev/null

home="$PWD/build/sample-home"
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
unset LOCALAPPDATA APPDATA TVX_GAME_DIR
torvex=(build/src/app/torvex --game-dir build/sample-game)

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "${torvex[@]}" "$@"
fi

# No display: the menu demo scenario on both back ends under Xvfb with silent
# sound, in build/sample-run/, where its screenshots (selftest-shots/) and
# its report land.
root="$PWD"
run="$root/build/sample-run"
rm -rf "$run"
mkdir -p "$run"
status=0
(cd "$run" && SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy xvfb-run -a -s '-screen 0 1280x1024x24' \
  "$root/build/src/app/torvex" --game-dir "$root/build/sample-game" \
  --self-test "$root/scenarios/demo_menus.json" --self-test-report "$run/report.json" "$@") || status=$?
echo "screenshots:"
ls -1 "$run"/selftest-shots/*.png 2>/dev/null || echo "  (none)"
echo "report: $run/report.json"
exit $status
