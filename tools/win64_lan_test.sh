#!/usr/bin/env bash
# win64_lan_test.sh [--search] LINUX-BUILD WINDOWS-BUILD SCENARIOS: a LAN race
# between the Linux and the Windows torvex. The host runs scenario
# two_host.json; once it logs "net: hosting" the joiner runs two_join.json,
# which joins by the typed address (loopback) and drives the race that the
# host starts. First a Linux host and a Windows joiner, then the other way
# round. Both must end with exit code 0 and agree on the winner and the prize
# (the judge's line "ALPHA wins $25" in the lobby) and on both elapsed times
# (one's "ET" is the other's "opp"). The Windows program is the package's
# (torvex-win64/).
#
# Without --search run it in a network namespace of its own (the Linux
# build's tvx-netns-run, as ctest does); either way under an X server (with a
# window manager). The Linux game gets an X server of its own, so that
# neither window takes the other's focus.
#
# With --search the two games share no loopback: the script makes two network
# namespaces of its own (its own one for the Wine side, a second one for the
# Linux game), as root or inside a user namespace, joined only by a veth pair
# on 10.250.1.0/24 (Linux 10.250.1.1, Windows 10.250.1.2) with no route
# anywhere else, and the joiner runs two_join_search.json, which finds the
# host by a search of the local network page. The searcher's only way to the
# other namespace is the broadcast address of its adapter's subnet. Where the
# namespaces cannot be made it exits with 77 (a skip) and the reason, or
# with 1 when TVX_REQUIRE_NETNS or TVX_REQUIRE_LINUX_NETNS is set.
set -euo pipefail
search=0
if [ "${1:-}" = --search ]; then search=1; shift; fi
no_namespaces() {
  echo "lan test: no network namespaces: $*" >&2
  [ -z "${TVX_REQUIRE_NETNS:-}${TVX_REQUIRE_LINUX_NETNS:-}" ] || exit 1
  exit 77
}
# The search runs in a network namespace of its own: the script starts again
# inside one.
if [ "$search" = 1 ] && [ -z "${TVX_LAN_OWN_NETNS:-}" ]; then
  enter=(unshare --net)
  unshare --net true 2>/dev/null || enter=(unshare --user --map-root-user --net)
  "${enter[@]}" true 2>/dev/null || no_namespaces "unshare --net fails, as root and in a user namespace"
  TVX_LAN_OWN_NETNS=1 exec "${enter[@]}" -- bash "$(realpath "$0")" --search "$@"
fi
linux=$(realpath "$1")
windows=$(realpath "$2")
scenarios=$(realpath "$3")
work=$(mktemp -d "${TMPDIR:-/tmp}/tvx-lan.XXXXXX")
pids=()
linuxNet=()    # runs a command in the Linux game's network namespace (--search)
linuxNetId=""  # that namespace, as /proc/<pid>/ns/net shows it
. "$(dirname "$0")/win64_prefix.sh"
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  end_prefix
  if [ -n "$linuxNetId" ]; then
    ip link del vw 2>/dev/null || true
    # whatever still runs in the Linux game's namespace keeps it alive
    for proc in /proc/[0-9]*; do
      [ "$(readlink "$proc/ns/net" 2>/dev/null)" != "$linuxNetId" ] || kill -9 "${proc#/proc/}" 2>/dev/null || true
    done
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "lan test: $*" >&2
  exit 1
}
# Two namespaces joined by a veth pair: vw in this one (the Wine side's), vl
# in the Linux game's, which a sleeping process holds (killed with this
# script, whatever ends it).
private_network() {
  ip link set lo up || no_namespaces "cannot bring up the loopback"
  setpriv --pdeathsig KILL -- unshare --net -- sleep 3600 &
  local holder=$! own waited=0
  pids+=("$holder")
  own=$(readlink /proc/$$/ns/net)
  until linuxNetId=$(readlink "/proc/$holder/ns/net" 2>/dev/null) && [ "$linuxNetId" != "$own" ]; do
    [ $((waited += 1)) -le 100 ] || { linuxNetId=""; no_namespaces "no second network namespace"; }
    sleep 0.05
  done
  linuxNet=(nsenter "--net=/proc/$holder/ns/net" --)
  ip link add vw type veth peer name vl netns "$holder" || no_namespaces "cannot make a veth pair"
  ip addr add 10.250.1.2/24 dev vw && ip link set vw up &&
    "${linuxNet[@]}" ip addr add 10.250.1.1/24 dev vl && "${linuxNet[@]}" ip link set vl up &&
    "${linuxNet[@]}" ip link set lo up || no_namespaces "cannot set up the veth pair"
}
[ "$search" = 0 ] || private_network
unset TVX_GAME_DIR
export SDL_AUDIO_DRIVER=dummy
fresh_prefix "$work/prefix" || fail "no Wine prefix"
"$linux/tools/sampledata/tvx-sampledata" "$work/game" >/dev/null || fail "cannot write the sample game"

# game <linux|windows> <scenario> <name>: the run's standard error goes to
# $work/<name>.err, its report to $work/<name>.json. A game still running
# after 600 s has hung: on a busy machine the Windows side's takes 200 s.
game() {
  local side=$1 scenario=$2 name=$3 home=$work/$3
  mkdir -p "$home"
  if [ "$side" = linux ]; then
    "${linuxNet[@]}" env LOCALAPPDATA="$home/local" APPDATA="$home/roaming" SDL_VIDEO_DRIVER=x11 \
      xvfb-run -a -s '-screen 0 1280x1024x24' timeout 600 "$linux/src/app/torvex" --game-dir "$work/game" \
      --self-test "$scenarios/$scenario" --self-test-report "$work/$name.json" >"$work/$name.out" 2>"$work/$name.err"
  else
    rm -rf "$appdata/Local/torvex" "$appdata/Roaming/torvex"  # Wine sets these folders itself
    env -u SDL_VIDEO_DRIVER timeout 600 wine "$windows/torvex-win64/torvex.exe" --game-dir "Z:$work/game" \
      --self-test "Z:$scenarios/$scenario" --self-test-report "Z:$work/$name.json" >"$work/$name.out" 2>"$work/$name.err"
  fi
}
# The judge's line, and "ET <own> opp <other's>" of the race, from a report.
judged() { grep -o '[A-Z]\+ wins \$[0-9]\+' "$1" | head -n 1; }
times() { grep -o 'ET [0-9.]\+ opp [0-9.]\+' "$1" | head -n 1; }

# race <host side> <joiner side> <joiner's scenario> [again]
race() {
  local host=$1 joiner=$2 joinScenario=$3 h=$1-hosts j=$2-joins
  rm -rf "${work:?}/$h" "$work/$h".* "$work/$j" "$work/$j".*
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
  game "$joiner" "$joinScenario" "$j" || joinStatus=$?
  wait "$hostPid" || hostStatus=$?
  # A side that Wine's server killed as it ended (SIGKILL, see wine_run.sh)
  # lost its exit code: the race is run once more.
  local killed=$((128 + 9))
  if [ "${4:-}" != again ] && { [ "$hostStatus" = "$killed" ] || [ "$joinStatus" = "$killed" ]; }; then
    echo "lan test: $host host ended with $hostStatus, $joiner joiner with $joinStatus; the race once more" >&2
    race "$host" "$joiner" "$joinScenario" again
    return
  fi
  # either side's failure may come from the other's: both are shown
  [ "$hostStatus" = 0 ] && [ "$joinStatus" = 0 ] ||
    fail "the $host host ended with $hostStatus, the $joiner joiner with $joinStatus;" \
      "the host: $(cat "$work/$h.out" "$work/$h.err"); the joiner: $(cat "$work/$j.out" "$work/$j.err")"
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
joinScenario=two_join.json
[ "$search" = 0 ] || joinScenario=two_join_search.json
race linux windows "$joinScenario"
race windows linux "$joinScenario"
