#!/usr/bin/env bash
# setup.sh - installs every dependency of torvex on Debian 12 (bookworm).
#
# Installs from bookworm: compilers/cmake/ninja, FFmpeg dev libs, zlib, libdeflate, nlohmann-json, stb,
# libunshield, volk, Vulkan headers+loader, lavapipe/llvmpipe (Mesa), validation layers, fmt,
# GoogleTest, Xvfb, shader compilers, ffmpeg CLI, ISO tools, clang-15 with libFuzzer.
# Builds SDL3 (not packaged for bookworm) from Debian trixie's source package `libsdl3`
# and installs it to $SDL3_PREFIX (default /opt/sdl3).
#
# Idempotent: packages already installed are not touched (no apt-get at all when nothing is
# missing); the SDL3 build is skipped when $SDL3_PREFIX already holds the wanted version.
# Env knobs: SDL3_PREFIX (/opt/sdl3), SDL3_BUILD_ROOT (/tmp/sdl3-build), JOBS (8),
#            SDL3_DEB_VERSION (3.2.10+ds-1), FORCE_SDL3_REBUILD=1, CLEAN_BUILD=1 (delete the
#            SDL3 build tree afterwards), WITH_DIAG_TOOLS=0 (skip vulkan-tools/mesa-utils).
# Needs network access to Debian's package archive only (the mirror named in debian.sources).
set -euo pipefail

SDL3_DEB_VERSION=${SDL3_DEB_VERSION:-3.2.10+ds-1}     # trixie source package version
SDL3_PREFIX=${SDL3_PREFIX:-/opt/sdl3}
SDL3_BUILD_ROOT=${SDL3_BUILD_ROOT:-/tmp/sdl3-build}
JOBS=${JOBS:-8}
WITH_DIAG_TOOLS=${WITH_DIAG_TOOLS:-1}
TRIXIE_SRC_FILE=/etc/apt/sources.list.d/trixie-src.sources
export DEBIAN_FRONTEND=noninteractive

log() { printf '[toolchain-setup] %s\n' "$*" >&2; }
now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.1f", b-a}'; }
die() { log "ERROR: $*"; exit 1; }
SUDO=""
if [ "$(id -u)" -ne 0 ]; then command -v sudo >/dev/null || die "run as root (or install sudo)"; SUDO="sudo"; fi

APT_PKGS=(
  # build tools
  build-essential cmake ninja-build pkgconf dpkg-dev
  # SDL3 build dependencies available in bookworm
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxfixes-dev libxss-dev
  libxkbcommon-dev libwayland-dev wayland-protocols libdecor-0-dev
  libegl-dev libgl-dev libgles-dev libvulkan-dev
  libasound2-dev libpulse-dev libpipewire-0.3-dev libdbus-1-dev libudev-dev libdrm-dev libgbm-dev
  # project libraries
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev zlib1g-dev libdeflate-dev nlohmann-json3-dev
  libstb-dev libunshield-dev libvulkan-volk-dev libfmt-dev libgtest-dev libgmock-dev googletest
  libbenchmark-dev
  # the fuzz targets (tools/fuzz.sh): clang with libFuzzer
  clang-15 libfuzzer-15-dev
  # software GL 4.5 (llvmpipe) / Vulkan 1.3 (lavapipe), headless X, test tooling
  mesa-vulkan-drivers libgl1-mesa-dri libegl-mesa0 libglx-mesa0 vulkan-validationlayers
  xvfb xauth x11-utils cwm xdotool glslang-tools glslc spirv-tools ffmpeg genisoimage xorriso
  # network tests: veth pairs between throwaway network namespaces
  iproute2
)
[ "$WITH_DIAG_TOOLS" = 1 ] && APT_PKGS+=(vulkan-tools mesa-utils)

APT_UPDATED=0
apt_update() {
  if [ "$APT_UPDATED" = 0 ]; then
    local a; a=$(now); $SUDO apt-get update -qq; APT_UPDATED=1; log "apt-get update: $(secs "$a" "$(now)")s"
  fi
}

# Binary packages must come from bookworm only: a "deb" line or stanza that
# names another suite is refused (source-only "deb-src" entries are fine).
foreign_binary_sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /:\/\//) { if ($i !~ /^bookworm/) print FILENAME": "$0; break } }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
      { types = ""; suites = ""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^Types:/) types = $i
          if ($i ~ /^Suites:/) suites = $i
        }
        sub(/^Types:[ \t]*/, "", types); sub(/^Suites:[ \t]*/, "", suites)
        if (types ~ /(^| )deb( |$)/) {
          n = split(suites, s, /[ \t]+/)
          for (j = 1; j <= n; j++) if (s[j] != "" && s[j] !~ /^bookworm/) { print FILENAME": "suites; break }
        } }' "$f"
  done
}
refuse_foreign_binaries() {
  local bad; bad=$(foreign_binary_sources)
  [ -z "$bad" ] || die "binary packages of another Debian release are configured; refusing to continue: $bad"
}
[ -r /etc/debian_version ] && grep -q '^12\.' /etc/debian_version || die "this script is for Debian 12 (bookworm)"
refuse_foreign_binaries

# ---------------------------------------------------------------- 1. bookworm packages
missing=()
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${APT_PKGS[@]}" 2>/dev/null | awk '/ install ok installed$/{print $1}' || true)
for p in "${APT_PKGS[@]}"; do
  grep -qx "$p" <<<"$installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  log "installing ${#missing[@]} missing packages: ${missing[*]}"
  apt_update
  tb=$(now)
  $SUDO apt-get install -y -q --no-install-recommends -t bookworm "${APT_PKGS[@]}"
  log "apt-get install: $(secs "$tb" "$(now)")s"
else
  log "all ${#APT_PKGS[@]} apt packages already installed"
fi

# ---------------------------------------------------------------- 2. SDL3 from trixie source
sdl3_upstream() { local v=${1%%-*}; v=${v%%+*}; echo "${v#*:}"; }   # 3.2.10+ds-1 -> 3.2.10
STAMP="$SDL3_PREFIX/share/sdl3-build-info/stamp"

sdl3_installed_ok() {
  local want; want=$(sdl3_upstream "$SDL3_DEB_VERSION")
  [ "${FORCE_SDL3_REBUILD:-0}" = 1 ] && return 1
  [ -e "$SDL3_PREFIX/lib/libSDL3.so.0" ] && [ -f "$SDL3_PREFIX/lib/cmake/SDL3/SDL3Config.cmake" ] || return 1
  [ "$(PKG_CONFIG_PATH="$SDL3_PREFIX/lib/pkgconfig" pkg-config --modversion sdl3 2>/dev/null)" = "$want" ] || return 1
  [ -f "$STAMP" ] && grep -qx "$SDL3_DEB_VERSION" "$STAMP"
}

ensure_trixie_src() {
  # deb-src only, URIs/Signed-By copied from the bookworm (non-security) stanza of debian.sources
  local uris="" key="/usr/share/keyrings/debian-archive-keyring.gpg"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    local u k
    u=$(awk 'BEGIN{RS="";FS="\n"} /Suites:[^\n]*bookworm( |$|\n)/ && !/security/ {for(i=1;i<=NF;i++) if($i ~ /^URIs:/){sub(/^URIs:[ \t]*/,"",$i); print $i; exit}}' /etc/apt/sources.list.d/debian.sources)
    k=$(awk 'BEGIN{RS="";FS="\n"} /Suites:[^\n]*bookworm( |$|\n)/ && !/security/ {for(i=1;i<=NF;i++) if($i ~ /^Signed-By:/){sub(/^Signed-By:[ \t]*/,"",$i); print $i; exit}}' /etc/apt/sources.list.d/debian.sources)
    [ -n "$u" ] && uris=$u
    [ -n "$k" ] && key=$k
  fi
  [ -n "$uris" ] || die "no bookworm stanza with URIs found in /etc/apt/sources.list.d/debian.sources"
  local want
  want=$(printf 'Types: deb-src\nURIs: %s\nSuites: trixie\nComponents: main\nSigned-By: %s\n' "$uris" "$key")
  if [ ! -f "$TRIXIE_SRC_FILE" ] || [ "$(cat "$TRIXIE_SRC_FILE")" != "$want" ]; then
    log "writing $TRIXIE_SRC_FILE (deb-src only)"
    printf '%s\n' "$want" | $SUDO tee "$TRIXIE_SRC_FILE" >/dev/null
    APT_UPDATED=0
  fi
  local srcs; srcs=$(apt-cache showsrc libsdl3 2>/dev/null || true)
  if [ "$APT_UPDATED" = 0 ] || [ -z "$srcs" ]; then
    APT_UPDATED=0; apt_update
  fi
  # safety: trixie must never provide *binary* candidates on this bookworm machine
  local pol; pol=$(apt-cache policy)
  if grep -Eq 'trixie/[a-z-]+ [a-z0-9]+ Packages' <<<"$pol"; then
    die "a trixie binary Packages index is configured; refusing to continue"
  fi
  pol=$(apt-cache policy libc6)
  grep -q 'Candidate: 2\.36' <<<"$pol" || die "libc6 candidate is not bookworm's 2.36"
}

if sdl3_installed_ok; then
  log "SDL3 $(sdl3_upstream "$SDL3_DEB_VERSION") already installed in $SDL3_PREFIX - skipping build"
else
  ensure_trixie_src
  srcinfo=$(apt-cache showsrc libsdl3)
  avail=$(awk '/^Version:/{print $2}' <<<"$srcinfo" | sort -V | tail -1)
  [ -n "$avail" ] || die "trixie source package libsdl3 not found"
  if ! grep -qx "Version: $SDL3_DEB_VERSION" <<<"$srcinfo"; then
    log "WARNING: libsdl3 $SDL3_DEB_VERSION is no longer in trixie; using $avail"
    SDL3_DEB_VERSION=$avail
  fi
  up=$(sdl3_upstream "$SDL3_DEB_VERSION")
  dl="$SDL3_BUILD_ROOT/dl-$SDL3_DEB_VERSION"
  $SUDO install -d "$SDL3_BUILD_ROOT"
  $SUDO install -d -o _apt -g root "$dl" 2>/dev/null || $SUDO install -d "$dl"   # lets apt download sandboxed as _apt
  t0=$(now)
  ( cd "$dl" && $SUDO apt-get source -q --download-only "libsdl3=$SDL3_DEB_VERSION" )
  t1=$(now)
  src="$SDL3_BUILD_ROOT/libsdl3-$SDL3_DEB_VERSION"
  $SUDO rm -rf "$src"
  # (.dsc signature can't be checked without debian-keyring: the tarballs were already verified by apt
  #  against the signed trixie Sources index)
  $SUDO dpkg-source -q -x "$dl/libsdl3_${SDL3_DEB_VERSION#*:}.dsc" "$src"
  bld="$src/build"
  $SUDO cmake -S "$src" -B "$bld" -G Ninja \
      -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$SDL3_PREFIX" \
      -DSDL_SHARED=ON -DSDL_STATIC=OFF \
      -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_INSTALL_DOCS=OFF \
      -DSDL_VENDOR_INFO="Debian trixie libsdl3 $SDL3_DEB_VERSION source, built on bookworm" \
      > "$SDL3_BUILD_ROOT/configure.log" 2>&1 || { tail -40 "$SDL3_BUILD_ROOT/configure.log"; die "SDL3 configure failed"; }
  t2=$(now)
  $SUDO cmake --build "$bld" -j"$JOBS" > "$SDL3_BUILD_ROOT/build.log" 2>&1 || { tail -40 "$SDL3_BUILD_ROOT/build.log"; die "SDL3 build failed"; }
  t3=$(now)
  # the backends the game needs must be compiled in
  cfg="$bld/include-config-release/build_config/SDL_build_config.h"
  for d in SDL_VIDEO_DRIVER_X11 SDL_VIDEO_OPENGL SDL_VIDEO_OPENGL_GLX SDL_VIDEO_OPENGL_EGL SDL_VIDEO_VULKAN \
           SDL_AUDIO_DRIVER_PULSEAUDIO SDL_AUDIO_DRIVER_ALSA SDL_AUDIO_DRIVER_PIPEWIRE \
           SDL_AUDIO_DRIVER_DUMMY SDL_AUDIO_DRIVER_DISK SDL_VIDEO_DRIVER_DUMMY SDL_VIDEO_DRIVER_OFFSCREEN; do
    grep -q "^#define $d 1" "$cfg" || die "SDL3 configured without $d (see $SDL3_BUILD_ROOT/configure.log)"
  done
  case "$SDL3_PREFIX" in /|/usr|/usr/local|/opt|"") die "SDL3_PREFIX=$SDL3_PREFIX must be a dedicated directory";; esac
  if [ -d "$SDL3_PREFIX" ] && [ -n "$(ls -A "$SDL3_PREFIX")" ] && [ ! -d "$SDL3_PREFIX/lib/cmake/SDL3" ]; then
    die "$SDL3_PREFIX exists and does not look like an SDL3 prefix; refusing to replace it"
  fi
  $SUDO rm -rf "$SDL3_PREFIX"   # replace any older/foreign SDL3 build completely
  $SUDO cmake --install "$bld" > "$SDL3_BUILD_ROOT/install.log" 2>&1 || die "SDL3 install failed"
  $SUDO install -d "$SDL3_PREFIX/share/sdl3-build-info"
  $SUDO cp "$cfg" "$SDL3_PREFIX/share/sdl3-build-info/"
  sed -n '/SDL3 was configured with the following options/,/Build Static Library/p' "$SDL3_BUILD_ROOT/configure.log" \
    | $SUDO tee "$SDL3_PREFIX/share/sdl3-build-info/configure-summary.txt" >/dev/null
  echo "$SDL3_DEB_VERSION" | $SUDO tee "$STAMP" >/dev/null
  [ "${CLEAN_BUILD:-0}" = 1 ] && $SUDO rm -rf "$src"
  log "SDL3 $up: source download $(secs "$t0" "$t1")s, configure $(secs "$t1" "$t2")s, build $(secs "$t2" "$t3")s (-j$JOBS)"
fi

# let binaries that did not get an RPATH (e.g. installed without CMAKE_INSTALL_RPATH) find libSDL3
if [ ! -f /etc/ld.so.conf.d/sdl3.conf ] || ! grep -qx "$SDL3_PREFIX/lib" /etc/ld.so.conf.d/sdl3.conf; then
  echo "$SDL3_PREFIX/lib" | $SUDO tee /etc/ld.so.conf.d/sdl3.conf >/dev/null
  $SUDO ldconfig
fi

# ---------------------------------------------------------------- 3. quick verification
v() { PKG_CONFIG_PATH="$SDL3_PREFIX/lib/pkgconfig" pkg-config --modversion "$1" 2>/dev/null || echo MISSING; }
for m in sdl3 libavformat libavcodec libswscale libavutil zlib libdeflate nlohmann_json stb libunshield vulkan fmt gtest gmock; do
  printf '  %-13s %s\n' "$m" "$(v "$m")" >&2
done
for f in /usr/include/volk.h /usr/include/volk.c /usr/include/stb/stb_image.h /usr/include/stb/stb_image_write.h \
         /usr/include/stb/stb_vorbis.h /usr/include/libunshield.h /usr/share/vulkan/icd.d/lvp_icd.x86_64.json \
         /usr/share/vulkan/explicit_layer.d/VkLayer_khronos_validation.json; do
  [ -e "$f" ] || die "missing $f"
done
for m in sdl3 libavformat libavcodec libswscale libavutil zlib libdeflate nlohmann_json stb libunshield vulkan fmt gtest; do
  [ "$(v "$m")" != MISSING ] || die "pkg-config module $m missing"
done
log "done. Use: cmake -DCMAKE_PREFIX_PATH=$SDL3_PREFIX ...   (pkg-config: PKG_CONFIG_PATH=$SDL3_PREFIX/lib/pkgconfig)"
