#!/usr/bin/env bash
# win64_files_test.sh LINUX-BUILD WINDOWS-BUILD: the save files and settings
# move between the Linux and the Windows torvex as they are. Both programs
# share one pair of per-user folders (LOCALAPPDATA and APPDATA, which the
# Linux build honours too). Each in turn makes a profile and ends a game
# run, which writes the profile, ProfileMaster.cfg, SETTINGS.CFG,
# HiScores.cfg and settings.json; the other then plays a game run on them:
# it must load that profile, and every file it writes back must be the same
# bytes. The Windows program is the package's (torvex-win64/, the DLLs
# beside it). Needs an X server.
set -euo pipefail
linux=$(realpath "$1")
windows=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/tvx-files.XXXXXX")
. "$(dirname "$0")/win64_prefix.sh"
trap 'end_prefix; rm -rf "$work"' EXIT
fail() {
  echo "files test: $*" >&2
  exit 1
}
fresh_prefix "$work/prefix" || fail "no Wine prefix"
unset TVX_GAME_DIR WINEPATH
export SDL_AUDIO_DRIVER=dummy
"$linux/tools/sampledata/tvx-sampledata" "$work/game" >/dev/null || fail "cannot write the sample game"

# play <linux|windows> <log> <torvex arguments...>
play() {
  local side=$1 log=$2
  shift 2
  if [ "$side" = linux ]; then
    LOCALAPPDATA=$appdata/Local APPDATA=$appdata/Roaming SDL_VIDEO_DRIVER=x11 \
      "$linux/src/app/torvex" --game-dir "$work/game" "$@" >"$log" 2>&1
  else
    env -u SDL_VIDEO_DRIVER wine "$windows/torvex-win64/torvex.exe" --game-dir "Z:$work/game" "$@" >"$log" 2>&1
  fi || fail "$side torvex $* ended with $?: $(cat "$log")"
}
# The bytes of every file the game writes, by name.
files() {
  (cd "$appdata" && find Local/torvex/saves Roaming/torvex -type f ! -name '*.png' | sort | xargs sha256sum)
}

# round <writer> <reader> <name>
round() {
  local writer=$1 reader=$2 name=$3
  play "$writer" "$work/$writer-new.txt" --new-profile "$name"
  play "$writer" "$work/$writer-run.txt" --renderer opengl --screenshot-after 5 "$work/$writer.png"
  grep -qF "\"$name\" loaded" "$work/$writer-run.txt" || fail "$writer did not load its own profile $name"
  local before
  before=$(files)
  for file in SETTINGS.CFG HiScores.cfg ProfileMaster.cfg; do
    [ -s "$appdata/Local/torvex/saves/$file" ] || fail "$writer wrote no $file"
  done
  play "$reader" "$work/$reader-run.txt" --renderer opengl --screenshot-after 5 "$work/$reader.png"
  grep -qF "\"$name\" loaded" "$work/$reader-run.txt" ||
    fail "$reader did not load the profile $name that $writer wrote: $(cat "$work/$reader-run.txt")"
  ! grep -F '[warn]' "$work/$reader-run.txt" | grep -i 'cfg\|profile\|settings' ||
    fail "$reader warned about files $writer wrote"
  [ "$(files)" = "$before" ] || fail "$reader wrote back other bytes than $writer wrote:
$before
--- after:
$(files)"
  echo "files test: $writer -> $reader: $(echo "$before" | wc -l) files loaded and written back byte for byte"
}
round windows linux WINNIE
round linux windows LINDA
