#!/usr/bin/env bash
# win64_session.sh BUILD-DIR COMMAND [ARGS...]: runs the command (ctest over
# the Windows build, one of its programs through wine) with that build's Wine
# prefix ready: made on first use (about 10 s), its server kept running for
# the whole command, so that each test process starts in a fraction of a
# second, and an X window manager on the display, which Wine's windows need
# for their modes (fullscreen, minimised). Run it under the X server the
# tests use, e.g.
#   xvfb-run -a -s '-screen 0 1280x1024x24' tools/win64_session.sh build-win64 \
#     ctest --test-dir build-win64 -j8 --output-on-failure
set -euo pipefail
build=$(cd "$1" && pwd)
shift
export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1 || { echo "win64_session: cannot make the Wine prefix $WINEPREFIX" >&2; exit 1; }
fi
wineserver --persistent
manager=""
if [ -n "${DISPLAY:-}" ] && command -v cwm >/dev/null; then
  cwm >/dev/null 2>&1 &
  manager=$!
fi
status=0
"$@" || status=$?
[ -z "$manager" ] || kill "$manager" 2>/dev/null || true
wineserver --kill || true
exit $status
