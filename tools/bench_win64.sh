#!/usr/bin/env bash
# bench_win64.sh [LINUX-BUILD] [WINDOWS-BUILD]: runs the computing benchmarks
# (archive reads, model and level parsing, the race simulation, profiles) of
# the Linux build and of the Windows build under Wine, one after the other on
# the same machine, and prints each benchmark's time on both and the ratio
# Linux time / Windows time (1.0: as fast; below 1: Windows slower). Run it
# under the X server the tests use, e.g.
#   xvfb-run -a -s '-screen 0 1280x1024x24' tools/bench_win64.sh build build-win64
set -euo pipefail
cd "$(dirname "$0")/.."
linux=${1:-build}
windows=${2:-build-win64}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# program and the benchmarks of it that compute without a window
benches=(
  "core:^BM_(ZipReadStored|ZipReadDeflated|DirectInflate|ZipOpen10000Entries|GameCheckArchiveCrc32)"
  "assets:^BM_(ParseAndBuild|ParseBuildAndGroup|ReadLevel)/"
  "race:^BM_(QuarterMileRace|RaceFrameCpu)"
  "save:^BM_(SerializeLargeCareer|ParseLargeCareer|SaveAndLoadProfile)/?"
)
for entry in "${benches[@]}"; do
  "$linux/bench/tvx_bench_${entry%%:*}" --benchmark_filter="${entry#*:}" \
    --benchmark_out="$out/linux-${entry%%:*}.json" --benchmark_out_format=json >/dev/null
done
# The Windows half in one Wine session (its server kept for every program).
env -u SDL_VIDEO_DRIVER WINEPATH="Z:${TVX_WIN64_PREFIX:-/opt/tvx-win64}/bin" tools/win64_session.sh "$windows" \
  bash -c 'windows=$1 out=$2; shift 2
    for entry in "$@"; do
      wine "$windows/bench/tvx_bench_${entry%%:*}.exe" --benchmark_filter="${entry#*:}" \
        --benchmark_out="$(winepath -w "$out/win-${entry%%:*}.json")" --benchmark_out_format=json >/dev/null
    done' bench "$windows" "$out" "${benches[@]}"
python3 - "$out" <<'EOF'
import json, pathlib, sys
out = pathlib.Path(sys.argv[1])
print(f"{'benchmark':58} {'linux':>12} {'windows':>12} {'ratio':>6}")
for linux_file in sorted(out.glob("linux-*.json")):
    win_file = out / linux_file.name.replace("linux-", "win-")
    times = {b["name"]: b["real_time"] for b in json.loads(win_file.read_text())["benchmarks"]}
    for b in json.loads(linux_file.read_text())["benchmarks"]:
        w = times.get(b["name"])
        if w is None: continue
        unit = b["time_unit"]
        print(f"{b['name']:58} {b['real_time']:10.1f}{unit:>2} {w:10.1f}{unit:>2} {b['real_time'] / w:6.2f}")
EOF
