#!/usr/bin/env bash
# win64_package_test.sh ZIP QUICK-RACE-SCRIPT: the Windows package on a clean
# Windows, here a fresh Wine prefix with nothing else in it (no path to the
# build's libraries). Unzipped into C:\, its torvex.exe prints its version (a
# DLL missing from the package ends it there), its tvx-sampledata.exe writes
# the sample game into C:\Games\Torvex, where torvex.exe finds it without
# being told; then a plain game run plays the input script (the title video,
# the main menu, a quick race to the quick stats page, F12 screenshots, quit)
# and leaves its files in the prefix's own AppData\Local\torvex and
# AppData\Roaming\torvex. Needs an X server (DISPLAY).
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
echo "package test: torvex-win64.zip runs in a clean Wine prefix ($version)"
