#!/usr/bin/env bash
# win64_lan_test.sh LINUX-BUILD WINDOWS-BUILD SCENARIOS: a LAN race between
# the Linux and the Windows torvex. The host runs scenario two_host.json; once
# it logs "net: hosting" the joiner runs two_join.json, which joins by the
# typed address (loopback) and drives the race that the host starts. First a
# Linux host and a Windows joiner, then the other way round. Both must end
# with exit code 0 and agree on the winner and the prize (the judge's line
# "ALPHA wins $25" in the lobby) and on both elapsed times (one's "ET" is the
# other's "opp"). The Windows program is the package's (torvex-win64/).
#
# Run it in a network namespace of its own (the Linux build's tvx-netns-run,
# as ctest does), under an X server (with a window manager); the Linux
# game gets an X server of its own, so that neither window takes the other's
# focus.
set -euo pipefail
linux=$(realpath "$1")
windows=$(realpath "$2")
scenarios=$(realpath "$3")
work=$(mktemp -d "${TMPDIR:-/tmp}/tvx-lan.XXXXXX")
pids=()
. "$(dirname "$0")/win64_prefix.sh"
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  end_prefix
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "lan test: $*" >&2
  exit 1
}
unset TVX_GAME_DIR
export SDL_AUDIO_DRIVER=dummy
fresh_prefix "$work/prefix" || fail "no Wine prefix"
"$linux/tools/sampledata/tvx-sampledata" "$work/game" >/dev/null || fail "cannot write the sample game"

# game <linux|windows> <scenario> <name>: the run's standard error goes to
# $work/<name>.err, its report to $work/<name>.json.
game() {
  local side=$1 scenario=$2 name=$3 home=$work/$3
  mkdir -p "$home"
  if [ "$side" = linux ]; then
    LOCALAPPDATA=$home/local APPDATA=$home/roaming SDL_VIDEO_DRIVER=x11 \
      xvfb-run -a -s '-screen 0 1280x1024x24' timeout 300 "$linux/src/app/torvex" --game-dir "$work/game" \
      --self-test "$scenarios/$scenario" --self-test-report "$work/$name.json" >"$work/$name.out" 2>"$work/$name.err"
  else
    rm -rf "$appdata/Local/torvex" "$appdata/Roaming/torvex"  # Wine sets these folders itself
    env -u SDL_VIDEO_DRIVER timeout 300 wine "$windows/torvex-win64/torvex.exe" --game-dir "Z:$work/game" \
      --self-test "Z:$scenarios/$scenario" --self-test-report "Z:$work/$name.json" >"$work/$name.out" 2>"$work/$name.err"
  fi
}
# The judge's line, and "ET <own> opp <other's>" of the race, from a report.
judged() { grep -o '[A-Z]\+ wins \$[0-9]\+' "$1" | head -n 1; }
times() { grep -o 'ET [0-9.]\+ opp [0-9.]\+' "$1" | head -n 1; }

# race <host side> <joiner side>
race() {
  local host=$1 joiner=$2 h=$1-hosts j=$2-joins
  game "$host" two_host.json "$h" &
  local hostPid=$!
  pids+=("$hostPid")
  local waited=0
  until grep -qF 'net: hosting' "$work/$h.err" 2>/dev/null; do
    kill -0 "$hostPid" 2>/dev/null || fail "the $host host ended before hosting: $(cat "$work/$h.err")"
    [ $((waited += 1)) -le 1200 ] || fail "the $host host never hosted: $(cat "$work/$h.err")"
    sleep 0.1
  done
  local joinStatus=0 hostStatus=0
  game "$joiner" two_join.json "$j" || joinStatus=$?
  wait "$hostPid" || hostStatus=$?
  [ "$hostStatus" = 0 ] || fail "the $host host ended with $hostStatus: $(cat "$work/$h.out" "$work/$h.err")"
  [ "$joinStatus" = 0 ] || fail "the $joiner joiner ended with $joinStatus: $(cat "$work/$j.out" "$work/$j.err")"
  local hostJudged joinJudged hostTimes joinTimes
  hostJudged=$(judged "$work/$h.json")
  joinJudged=$(judged "$work/$j.json")
  [ -n "$hostJudged" ] && [ "$hostJudged" = "$joinJudged" ] ||
    fail "$host host and $joiner joiner disagree on the winner: '$hostJudged' and '$joinJudged'"
  hostTimes=$(times "$work/$h.json")
  joinTimes=$(times "$work/$j.json")
  read -r _ hostOwn _ hostOther <<<"$hostTimes"
  read -r _ joinOwn _ joinOther <<<"$joinTimes"
  [ -n "$hostOwn" ] && [ "$hostOwn" = "$joinOther" ] && [ "$hostOther" = "$joinOwn" ] ||
    fail "$host host and $joiner joiner disagree on the times: '$hostTimes' and '$joinTimes'"
  echo "lan test: $host host, $joiner joiner: $hostJudged, $hostTimes"
}
race linux windows
race windows linux
