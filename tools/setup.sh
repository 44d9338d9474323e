#!/usr/bin/env bash
# setup.sh - installs every dependency of torvex on Debian 12 (bookworm).
#
# Installs from bookworm: compilers/cmake/ninja, FFmpeg dev libs, zlib, libdeflate, nlohmann-json, stb,
# libunshield, volk, Vulkan headers+loader, lavapipe/llvmpipe (Mesa), validation layers, fmt,
# GoogleTest, Xvfb, shader compilers, ffmpeg CLI, ISO tools, clang-15 with libFuzzer.
# Builds SDL3 (not packaged for bookworm) from Debian trixie's source package `libsdl3`
# and installs it to $SDL3_PREFIX (default /opt/sdl3).
#
# For the Windows build: installs the MinGW-w64 cross compilers, Wine, the cross zlib and nasm,
# and builds the Windows libraries once from Debian source packages into $WIN64_PREFIX (default
# /opt/tvx-win64): SDL3 (the same trixie source), FFmpeg (trixie's, decoders of the title video
# only), and bookworm's libdeflate, fmt, GoogleTest and Google Benchmark (libunshield: trixie's,
# as the mirror no longer serves bookworm's tarball); nlohmann-json, stb, volk and the Vulkan
# headers are copied from the bookworm packages.
#
# Idempotent: packages already installed are not touched (no apt-get at all when nothing is
# missing); the SDL3 build is skipped when $SDL3_PREFIX already holds the wanted version, and each
# Windows library when its stamp in $WIN64_PREFIX/share/tvx-win64 names the same recipe.
# Env knobs: SDL3_PREFIX (/opt/sdl3), SDL3_BUILD_ROOT (/tmp/sdl3-build), JOBS (8),
#            SDL3_DEB_VERSION (3.2.10+ds-1), FORCE_SDL3_REBUILD=1, CLEAN_BUILD=1 (delete the
#            SDL3 build tree afterwards), WITH_DIAG_TOOLS=0 (skip vulkan-tools/mesa-utils),
#            WITH_WIN64=0 (no Windows build: tools/run_sample.sh sets it), WIN64_PREFIX (/opt/tvx-win64),
#            WIN64_BUILD_ROOT (/tmp/tvx-win64-build).
# Needs network access to Debian's package archive only (the mirror named in debian.sources).
set -euo pipefail

SDL3_DEB_VERSION=${SDL3_DEB_VERSION:-3.2.10+ds-1}     # trixie source package version
SDL3_PREFIX=${SDL3_PREFIX:-/opt/sdl3}
SDL3_BUILD_ROOT=${SDL3_BUILD_ROOT:-/tmp/sdl3-build}
JOBS=${JOBS:-8}
WITH_DIAG_TOOLS=${WITH_DIAG_TOOLS:-1}
WITH_WIN64=${WITH_WIN64:-1}
WIN64_PREFIX=${WIN64_PREFIX:-/opt/tvx-win64}
WIN64_BUILD_ROOT=${WIN64_BUILD_ROOT:-/tmp/tvx-win64-build}
TRIXIE_SRC_FILE=/etc/apt/sources.list.d/trixie-src.sources
BOOKWORM_SRC_FILE=/etc/apt/sources.list.d/bookworm-src.sources
REPO_DIR=$(cd "$(dirname "$0")/.." && pwd)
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
# the Windows build: cross compilers (POSIX threads), Wine to run its programs, the cross zlib,
# and the assembler FFmpeg's decoders need
[ "$WITH_WIN64" = 1 ] && APT_PKGS+=(g++-mingw-w64-x86-64-posix wine64 wine libz-mingw-w64-dev nasm)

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

# ensure_src_suite <suite> <file> <package>: a deb-src-only stanza for <suite> in <file>, and an
# index that knows <package>'s sources.
ensure_src_suite() {
  local suite=$1 file=$2 probe=$3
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
  want=$(printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' "$uris" "$suite" "$key")
  if [ ! -f "$file" ] || [ "$(cat "$file")" != "$want" ]; then
    log "writing $file (deb-src only)"
    printf '%s\n' "$want" | $SUDO tee "$file" >/dev/null
    APT_UPDATED=0
  fi
  local srcs; srcs=$(apt-cache showsrc "$probe" 2>/dev/null || true)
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
  ensure_src_suite trixie "$TRIXIE_SRC_FILE" libsdl3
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

# ---------------------------------------------------------------- 3. the Windows build's libraries
# Cross-built once from Debian source packages into $WIN64_PREFIX with cmake/mingw-w64.cmake; a
# stamp per library (share/tvx-win64/<name>) names the recipe it was built from, and a library
# whose stamp matches is not built again.
WIN64_TRIPLE=x86_64-w64-mingw32
WIN64_STAMPS="$WIN64_PREFIX/share/tvx-win64"
WIN64_TOOLCHAIN="$REPO_DIR/cmake/mingw-w64.cmake"
WIN64_SUITES_READY=0
WIN64_SRC=""

win64_stamp_ok() { [ -f "$WIN64_STAMPS/$1" ] && [ "$(cat "$WIN64_STAMPS/$1")" = "$2" ]; }
win64_stamp() { $SUDO install -d "$WIN64_STAMPS"; printf '%s\n' "$2" | $SUDO tee "$WIN64_STAMPS/$1" >/dev/null; }

win64_suites() {
  [ "$WIN64_SUITES_READY" = 1 ] && return 0
  ensure_src_suite trixie "$TRIXIE_SRC_FILE" libsdl3
  ensure_src_suite bookworm "$BOOKWORM_SRC_FILE" libdeflate
  WIN64_SUITES_READY=1
}

# win64_source <package> <version>...: unpacks the first of the versions that the archive serves
# into $WIN64_BUILD_ROOT and sets WIN64_SRC (the folder) and WIN64_SRC_VERSION.
win64_source() {
  local pkg=$1; shift
  local dl="$WIN64_BUILD_ROOT/dl" ver dsc
  $SUDO install -d "$WIN64_BUILD_ROOT"
  $SUDO install -d -o _apt -g root "$dl" 2>/dev/null || $SUDO install -d "$dl"
  for ver in "$@"; do
    dsc="$dl/${pkg}_${ver#*:}.dsc"
    if [ ! -f "$dsc.ok" ]; then
      win64_suites
      ( cd "$dl" && $SUDO apt-get source -q --download-only "$pkg=$ver" ) >"$WIN64_BUILD_ROOT/$pkg-download.log" 2>&1 \
        || { log "$pkg $ver: not served by the archive"; continue; }
      $SUDO touch "$dsc.ok"
    fi
    WIN64_SRC="$WIN64_BUILD_ROOT/$pkg-${ver#*:}"
    WIN64_SRC_VERSION=$ver
    $SUDO rm -rf "$WIN64_SRC"
    $SUDO dpkg-source -q -x "$dsc" "$WIN64_SRC" >/dev/null
    return 0
  done
  die "no source of $pkg ($*) could be fetched"
}

# win64_cmake <name> <recipe> [cmake options...]: configures, builds and installs $WIN64_SRC.
win64_cmake() {
  local name=$1 recipe=$2; shift 2
  local bld="$WIN64_SRC/build-win64" t0; t0=$(now)
  $SUDO cmake -S "$WIN64_SRC" -B "$bld" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$WIN64_TOOLCHAIN" \
      -DTVX_WIN64_PREFIX="$WIN64_PREFIX" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$WIN64_PREFIX" \
      "$@" > "$WIN64_BUILD_ROOT/$name-configure.log" 2>&1 \
    || { tail -30 "$WIN64_BUILD_ROOT/$name-configure.log"; die "$name (Windows) configure failed"; }
  $SUDO cmake --build "$bld" -j"$JOBS" > "$WIN64_BUILD_ROOT/$name-build.log" 2>&1 \
    || { tail -30 "$WIN64_BUILD_ROOT/$name-build.log"; die "$name (Windows) build failed"; }
  $SUDO cmake --install "$bld" > "$WIN64_BUILD_ROOT/$name-install.log" 2>&1 || die "$name (Windows) install failed"
  win64_done "$name" "$recipe" "$t0"
}

win64_done() {  # win64_done <name> <recipe> <start time>
  win64_stamp "$1" "$2"
  [ "${CLEAN_BUILD:-0}" = 1 ] && $SUDO rm -rf "$WIN64_SRC"
  log "Windows $1 ($WIN64_SRC_VERSION): $(secs "$3" "$(now)")s (-j$JOBS)"
}

# Each recipe: its name, the source package and versions to try, the recipe text of its stamp.
win64_sdl3() {
  local recipe="libsdl3 $SDL3_DEB_VERSION r1"
  win64_stamp_ok sdl3 "$recipe" && return 0
  win64_source libsdl3 "$SDL3_DEB_VERSION"
  # Debian's source comes without the precompiled Direct3D shaders; torvex draws with OpenGL or
  # Vulkan only.
  win64_cmake sdl3 "$recipe" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF \
    -DSDL_INSTALL_DOCS=OFF -DSDL_RENDER_D3D=OFF -DSDL_RENDER_D3D11=OFF -DSDL_RENDER_D3D12=OFF -DSDL_GPU=OFF \
    -DSDL_VENDOR_INFO="Debian trixie libsdl3 $SDL3_DEB_VERSION source, cross-built"
}

win64_ffmpeg() {
  local recipe="ffmpeg 7.1 r2"
  win64_stamp_ok ffmpeg "$recipe" && return 0
  # the version checked here, else the newest 7.1 that trixie's index names
  win64_suites
  local newest; newest=$(apt-cache showsrc ffmpeg | awk '/^Version: 7:7\.1\./{print $2}' | sort -V | tail -1)
  win64_source ffmpeg 7:7.1.5-0+deb13u1 $newest
  local bld="$WIN64_SRC/build-win64" t0; t0=$(now)
  $SUDO mkdir -p "$bld"
  # What the title video needs, and nothing else: the AVI demuxer, the H.263 and MS-MPEG4
  # decoders with the H.263 parser, the scaler, reading files.
  ( cd "$bld" && $SUDO "$WIN64_SRC/configure" --prefix="$WIN64_PREFIX" --enable-cross-compile \
      --target-os=mingw32 --arch=x86_64 --cross-prefix=$WIN64_TRIPLE- --cc=$WIN64_TRIPLE-gcc-posix \
      --cxx=$WIN64_TRIPLE-g++-posix --disable-everything --disable-programs --disable-doc \
      --disable-network --disable-autodetect --disable-debug --enable-shared --disable-static \
      --disable-avdevice --disable-avfilter --disable-swresample --enable-w32threads \
      --enable-demuxer=avi --enable-decoder=h263,msmpeg4v1,msmpeg4v2,msmpeg4v3 --enable-parser=h263 \
      --enable-protocol=file --extra-ldflags=-static ) > "$WIN64_BUILD_ROOT/ffmpeg-configure.log" 2>&1 \
    || { tail -30 "$WIN64_BUILD_ROOT/ffmpeg-configure.log"; die "FFmpeg (Windows) configure failed"; }
  ( cd "$bld" && $SUDO make -j"$JOBS" && $SUDO make install ) > "$WIN64_BUILD_ROOT/ffmpeg-build.log" 2>&1 \
    || { tail -30 "$WIN64_BUILD_ROOT/ffmpeg-build.log"; die "FFmpeg (Windows) build failed"; }
  win64_done ffmpeg "$recipe" "$t0"
}

win64_libdeflate() {
  local recipe="libdeflate 1.14-1 r1"
  win64_stamp_ok libdeflate "$recipe" && return 0
  win64_source libdeflate 1.14-1
  local t0; t0=$(now)
  # the static library only (its programs and DLL are not needed)
  ( cd "$WIN64_SRC" && $SUDO make -j"$JOBS" CC=$WIN64_TRIPLE-gcc-posix AR=$WIN64_TRIPLE-ar libdeflatestatic.lib ) \
    > "$WIN64_BUILD_ROOT/libdeflate-build.log" 2>&1 \
    || { tail -30 "$WIN64_BUILD_ROOT/libdeflate-build.log"; die "libdeflate (Windows) build failed"; }
  $SUDO install -d "$WIN64_PREFIX/include" "$WIN64_PREFIX/lib/pkgconfig"
  $SUDO install -m644 "$WIN64_SRC/libdeflatestatic.lib" "$WIN64_PREFIX/lib/libdeflate.a"
  $SUDO install -m644 "$WIN64_SRC/libdeflate.h" "$WIN64_PREFIX/include/"
  printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\nName: libdeflate\nDescription: Fast implementation of DEFLATE, zlib, and gzip\nVersion: %s\nLibs: -L${libdir} -ldeflate\nCflags: -I${includedir}\n' \
    "$WIN64_PREFIX" 1.14 | $SUDO tee "$WIN64_PREFIX/lib/pkgconfig/libdeflate.pc" >/dev/null
  win64_done libdeflate "$recipe" "$t0"
}

win64_unshield() {
  local recipe="unshield 1.4.2-1|1.5.1-1 r2"
  win64_stamp_ok unshield "$recipe" && return 0
  win64_source unshield 1.4.2-1 1.5.1-1
  # a DLL with zlib linked in but not exported (the program links its own); the command-line
  # programs are built but not needed
  win64_cmake unshield "$recipe" -DBUILD_STATIC=OFF -DZLIB_USE_STATIC_LIBS=ON -DCMAKE_DISABLE_FIND_PACKAGE_OpenSSL=ON \
    -DCMAKE_SHARED_LINKER_FLAGS="-static -static-libgcc -Wl,--exclude-libs,ALL"
}

win64_fmt() {
  local recipe="fmtlib 9.1.0+ds1-2 r1"
  win64_stamp_ok fmt "$recipe" && return 0
  win64_source fmtlib 9.1.0+ds1-2
  win64_cmake fmt "$recipe" -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON
}

win64_googletest() {
  local recipe="googletest 1.12.1-0.2 r1"
  win64_stamp_ok googletest "$recipe" && return 0
  win64_source googletest 1.12.1-0.2
  win64_cmake googletest "$recipe" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

win64_benchmark() {
  local recipe="benchmark 1.7.1-1 r1"
  win64_stamp_ok benchmark "$recipe" && return 0
  win64_source benchmark 1.7.1-1
  win64_cmake benchmark "$recipe" -DGIT_VERSION=1.7.1 -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
    -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON -DBENCHMARK_INSTALL_DOCS=OFF
}

# Header-only libraries, copied from the bookworm packages installed above.
win64_headers() {
  local recipe; recipe="headers $(dpkg-query -W -f='${Package}=${Version} ' nlohmann-json3-dev libstb-dev libvulkan-volk-dev libvulkan-dev) r1"
  win64_stamp_ok headers "$recipe" && return 0
  local inc="$WIN64_PREFIX/include"
  $SUDO install -d "$inc" "$WIN64_PREFIX/share/cmake"
  $SUDO rm -rf "$inc/nlohmann" "$inc/stb" "$inc/vulkan" "$inc/vk_video" "$WIN64_PREFIX/share/cmake/nlohmann_json"
  $SUDO cp -r /usr/include/nlohmann /usr/include/stb /usr/include/vulkan /usr/include/vk_video "$inc/"
  $SUDO cp /usr/include/volk.h /usr/include/volk.c "$inc/"
  # nlohmann-json's package configuration finds its headers relative to itself
  $SUDO cp -r /usr/share/cmake/nlohmann_json "$WIN64_PREFIX/share/cmake/"
  win64_stamp headers "$recipe"
  log "Windows headers copied: nlohmann-json, stb, volk, Vulkan"
}

if [ "$WITH_WIN64" = 1 ]; then
  case "$WIN64_PREFIX" in /|/usr|/usr/local|/opt|"") die "WIN64_PREFIX=$WIN64_PREFIX must be a dedicated directory";; esac
  tw=$(now)
  win64_headers
  win64_sdl3
  win64_ffmpeg
  win64_libdeflate
  win64_unshield
  win64_fmt
  win64_googletest
  win64_benchmark
  for f in bin/SDL3.dll lib/cmake/SDL3/SDL3Config.cmake bin/avcodec-61.dll bin/libunshield.dll lib/libdeflate.a \
           lib/cmake/fmt/fmt-config.cmake lib/cmake/GTest/GTestConfig.cmake lib/cmake/benchmark/benchmarkConfig.cmake \
           include/volk.c include/vulkan/vulkan.h include/stb/stb_image.h; do
    [ -e "$WIN64_PREFIX/$f" ] || die "missing $WIN64_PREFIX/$f"
  done
  log "Windows libraries in $WIN64_PREFIX: $(secs "$tw" "$(now)")s"
fi

# ---------------------------------------------------------------- 4. quick verification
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
