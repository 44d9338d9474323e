# Sourced by the tools/win64_*_test.sh scripts. fresh_prefix <folder> makes a
# new Wine prefix there that holds nothing but Wine's own files (no path to
# the build's libraries) and exports WINEPREFIX; its user's AppData folder
# (where the Windows torvex keeps its files, since Wine sets LOCALAPPDATA and
# APPDATA itself) is then in $appdata. end_prefix stops its server.
fresh_prefix() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
  unset WINEPATH
  wineboot --init >/dev/null 2>&1 || { echo "cannot make a Wine prefix in $WINEPREFIX" >&2; return 1; }
  appdata=$(echo "$WINEPREFIX"/drive_c/users/*/AppData)
  [ -d "$appdata" ] || { echo "no user AppData folder in $WINEPREFIX" >&2; return 1; }
}
end_prefix() {
  wineserver --kill 2>/dev/null || true
  wineserver --wait 2>/dev/null || true
}
