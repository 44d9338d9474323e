#!/usr/bin/env bash
# Sets up the dependencies, builds torvex, writes the synthetic sample game
# folder and runs torvex on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_PREFIX_PATH=/opt/sdl3 >/dev/null
cmake --build build -j"${JOBS:-$(nproc)}" --target torvex tvx-sampledata
build/tools/sampledata/tvx-sampledata build/sample-game
run=(build/src/app/torvex --game-dir build/sample-game "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  run=(xvfb-run -a -s '-screen 0 1280x1024x24' "${run[@]}")
fi
exec "${run[@]}"
