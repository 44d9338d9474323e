#!/usr/bin/env bash
# Sets up the dependencies, builds torvex, writes the synthetic sample game
# folder and checks it with torvex: the game-folder search, the full check of
# the folder and the mounting of its data (the game run itself is not in this
# build yet). Extra arguments go to torvex.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_PREFIX_PATH=/opt/sdl3 -DTVX_WERROR=ON >/dev/null
cmake --build build -j"${JOBS:-$(nproc)}" --target torvex tvx-sampledata
build/tools/sampledata/tvx-sampledata build/sample-game
exec build/src/app/torvex --check-data --game-dir build/sample-game "$@"
