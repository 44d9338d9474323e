#!/usr/bin/env bash
# Builds the fuzz targets (clang-15, build-fuzz) and runs every one of them for
# the given number of seconds (default 60), $JOBS at a time, on its seed corpus
# (written by tvx-sampledata --fuzz-corpus) and the inputs earlier runs kept,
# with its dictionary from fuzz/dict/. Each input has $TVX_FUZZ_TIMEOUT seconds
# (default 1; more on a machine under heavy load, as the limit is the clock's)
# and the process $TVX_FUZZ_RSS_MB of memory (default 2048). A finding (crash,
# leak, timeout, out of memory) fails the run with the target's name and the
# reproducer, which the target replays when given it as its one argument:
#   build-fuzz/fuzz/tvx_fuzz_<target> <reproducer>
# TVX_FUZZ_ONLY=<regex> runs only the targets whose names match.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
JOBS=${JOBS:-$(nproc)}
BUILD=${TVX_FUZZ_BUILD:-build-fuzz}
RSS_MB=${TVX_FUZZ_RSS_MB:-2048}
TIMEOUT=${TVX_FUZZ_TIMEOUT:-1}
ONLY=${TVX_FUZZ_ONLY:-.}

if [ ! -f "$BUILD/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  CC=clang-15 CXX=clang++-15 cmake -S . -B "$BUILD" -G Ninja -DCMAKE_PREFIX_PATH=/opt/sdl3 -DTVX_FUZZ=ON \
    -DTVX_WERROR=ON -DTVX_BUILD_TESTS=OFF -DTVX_BUILD_BENCHMARKS=OFF "${launcher[@]}" >/dev/null
fi
cmake --build "$BUILD" -j"$JOBS" --target tvx_fuzz_targets tvx-sampledata

seeds=$BUILD/fuzz-seeds kept=$BUILD/fuzz-corpus findings=$BUILD/fuzz-findings logs=$BUILD/fuzz-logs
rm -rf "$seeds" "$logs"
"$BUILD/tools/sampledata/tvx-sampledata" --fuzz-corpus "$seeds" >/dev/null
mkdir -p "$kept" "$findings" "$logs"

targets=()
for binary in "$BUILD"/fuzz/tvx_fuzz_*; do
  name=${binary##*/tvx_fuzz_}
  [[ $name =~ $ONLY ]] && targets+=("$name")
done
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no target matches '$ONLY'" >&2; exit 2; }

run() {  # run <target>: its log and exit code go to $logs
  local name=$1 dict=fuzz/dict/$1.dict options=()
  mkdir -p "$kept/$name" "$findings/$name" "$seeds/$name"
  [ -f "$dict" ] && options+=(-dict="$dict")
  set +e
  "$BUILD/fuzz/tvx_fuzz_$name" -max_total_time="$SECONDS_EACH" -timeout="$TIMEOUT" -rss_limit_mb="$RSS_MB" \
    -print_final_stats=1 -artifact_prefix="$findings/$name/" "${options[@]}" "$kept/$name" "$seeds/$name" \
    >"$logs/$name.log" 2>&1
  echo $? >"$logs/$name.rc"
}

echo "fuzz: ${#targets[@]} targets, ${SECONDS_EACH} s each, $JOBS at a time, $TIMEOUT s an input"
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
  run "$name" &
done
wait

status=0
for name in "${targets[@]}"; do
  log=$logs/$name.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
  features=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
  if [ "$(cat "$logs/$name.rc")" = 0 ]; then
    printf 'fuzz: %-16s ok: %s runs, coverage %s, features %s\n' "$name" "${runs:-?}" "${cov:-?}" "${features:-?}"
    continue
  fi
  status=1
  reproducer=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -1)
  printf 'fuzz: %-16s FINDING: %s\n' "$name" "${reproducer:-(no reproducer; see $log)}"
  grep -m1 -E '^(FINDING|==[0-9]+==ERROR|.*runtime error|ALARM|==[0-9]+== ERROR)' "$log" | sed 's/^/fuzz:   /' || true
done
exit $status
