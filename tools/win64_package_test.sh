#!/usr/bin/env bash
# win64_package_test.sh ZIP QUICK-RACE-SCRIPT: the Windows package on a clean
# Windows, here a fresh Wine prefix with nothing else in it (no path to the
# build's libraries). Unzipped into C:\, its torvex.exe prints its version (a
# DLL missing from the package ends it there), its tvx-sampledata.exe writes
# the sample game into C:\Games\Torvex, where torvex.exe finds it without
# being told; then a plain game run plays the input script (the title video,
# the main menu, a quick race to the quick stats page, F12 screenshots, quit)
# and leaves its files in the prefix's own AppData\Local\torvex and
# AppData\Roaming\torvex; the launcher, driven by key presses, launches the
# game; the sample CD is imported from its disc folder, its ISO and its ZIP.
# Needs an X server (DISPLAY) with a window manager, and xdotool.
set -euo pipefail
zip=$(realpath "$1")
walk=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/tvx-package.XXXXXX")
. "$(dirname "$0")/win64_prefix.sh"
unset TVX_GAME_DIR SDL_VIDEO_DRIVER
cleanup() {
  end_prefix
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "package test: $*" >&2
  exit 1
}
fresh_prefix "$work/prefix" || fail "no clean Wine prefix"
drive=$WINEPREFIX/drive_c
(cd "$drive" && cmake -E tar xf "$zip") || fail "cannot unzip $zip"
for file in torvex.exe tvx-sampledata.exe README.txt; do
  [ -f "$drive/torvex-win64/$file" ] || fail "the package has no $file"
done
torvex() { wine 'C:\torvex-win64\torvex.exe' "$@"; }

version=$(torvex --version) || fail "torvex.exe --version ended with $? (a DLL missing from the package?)"
[[ $version == "torvex "* ]] || fail "torvex.exe --version printed: $version"
wine 'C:\torvex-win64\tvx-sampledata.exe' 'C:\Games\Torvex' >/dev/null ||
  fail "tvx-sampledata.exe C:\\Games\\Torvex ended with $?"
torvex --check-data >"$work/check.txt" 2>&1 || fail "--check-data ended with $?: $(cat "$work/check.txt")"
grep -qF 'C:\Games\Torvex' "$work/check.txt" || fail "--check-data did not find C:\\Games\\Torvex: $(cat "$work/check.txt")"

cp "$walk" "$drive/walk.txt"
torvex --windowed --width 320 --height 240 --input-script 'C:\walk.txt' >"$work/run.txt" 2>&1 ||
  fail "the game run ended with $?: $(cat "$work/run.txt")"
! grep -F '[error]' "$work/run.txt" || fail "the game run logged errors"
grep -qF 'shutdown rc=0' "$work/run.txt" || fail "the game run did not end normally: $(cat "$work/run.txt")"
saves=$appdata/Local/torvex/saves
for file in ScreenShots/shot0000.png ScreenShots/shot0001.png ScreenShots/shot0002.png SETTINGS.CFG \
  HiScores.cfg ProfileMaster.cfg; do
  [ -s "$saves/$file" ] || fail "the game run left no $file in AppData\\Local\\torvex\\saves: $(ls -R "$saves")"
done
[ -s "$appdata/Local/torvex/logs/torvex.log" ] || fail "no torvex.log in AppData\\Local\\torvex\\logs"
[ -s "$appdata/Roaming/torvex/settings.json" ] || fail "no settings.json in AppData\\Roaming\\torvex"

# The launcher, driven by real key presses through the X server: seven Tabs
# reach VSync, Right turns it off, eight Ups go back past the first row round
# to the last but one, LAUNCH, and Return presses it; the game then plays a
# script that quits.
printf '3 quit\n' >"$drive/quit.txt"
torvex --launcher --input-script 'C:\quit.txt' >"$work/launcher.txt" 2>&1 &
launcher=$!
window=
for _ in $(seq 120); do
  window=$(xdotool search --name '^Torvex: Velmorine - Launcher$' 2>/dev/null | tail -n 1) && [ -n "$window" ] && break
  sleep 0.5
done
[ -n "$window" ] || { kill "$launcher"; fail "no launcher window: $(cat "$work/launcher.txt")"; }
sleep 2
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key --delay 200 Tab Tab Tab Tab Tab Tab Tab Right Up Up Up Up Up Up Up Up Return
status=0
wait "$launcher" || status=$?
[ "$status" = 0 ] || fail "the launcher run ended with $status: $(cat "$work/launcher.txt")"
grep -qF 'launcher: launch' "$work/launcher.txt" || fail "LAUNCH was not pressed: $(cat "$work/launcher.txt")"
grep -qF 'shutdown rc=0' "$work/launcher.txt" || fail "the launched game did not end normally"
tr -d ' \r\n' <"$appdata/Roaming/torvex/settings.json" | grep -qF '"vsync":false' ||
  fail "the launcher did not store VSync off: $(cat "$appdata/Roaming/torvex/settings.json")"

# The sample CD imported from each kind of source into a new game folder,
# which then passes the check.
wine 'C:\torvex-win64\tvx-sampledata.exe' --cd 'C:\cd' >/dev/null || fail "tvx-sampledata.exe --cd ended with $?"
for source in disc torvex-cd.iso torvex-cd.zip; do
  torvex --import-game "C:\\cd\\$source" --game-dir "C:\\imported\\$source" >"$work/import.txt" 2>&1 ||
    fail "--import-game of $source ended with $?: $(cat "$work/import.txt")"
  torvex --check-data --game-dir "C:\\imported\\$source" >"$work/import.txt" 2>&1 ||
    fail "the game imported from $source fails the check: $(cat "$work/import.txt")"
done
echo "package test: torvex-win64.zip runs in a clean Wine prefix ($version)"
