#!/usr/bin/env bash
# Sets up the dependencies, builds torvex, writes the synthetic sample game
# folder and plays it: in a window when there is a display, else under Xvfb
# driven by tools/sample_walk.txt, which takes a screenshot of each screen it
# passes (their paths are printed at the end). The per-user folders are in
# build/sample-home/, never the player's own. Extra arguments go to torvex.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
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

# No display: the walk, in an 800x600 window (the script's mouse positions
# are window coordinates), under Xvfb with silent sound.
shots="$XDG_DATA_HOME/torvex/saves/ScreenShots"
rm -rf "$shots"
status=0
SDL_VIDEO_DRIVER=x11 SDL_AUDIO_DRIVER=dummy xvfb-run -a -s '-screen 0 1280x1024x24' \
  "${torvex[@]}" --windowed --width 800 --height 600 --input-script tools/sample_walk.txt "$@" || status=$?
echo "screenshots:"
ls -1 "$shots"/shot*.png 2>/dev/null || echo "  (none)"
exit $status
