# Every dependency comes from Debian packages (SDL3 from the prefix that
# tools/setup.sh builds; for Windows every library from the prefix of the
# cross build, see cmake/mingw-w64.cmake). Nothing is downloaded here.

if(WIN32)
  # Header-only libraries (stb, volk) copied into the Windows prefix.
  set(TVX_HEADER_DIR ${TVX_WIN64_PREFIX}/include)
  # zlib linked in, like the C and C++ runtimes: no zlib1.dll beside the program.
  set(ZLIB_USE_STATIC_LIBS ON)
else()
  set(TVX_HEADER_DIR /usr/include)
  list(APPEND CMAKE_PREFIX_PATH /opt/sdl3)
endif()
find_package(PkgConfig REQUIRED)
# zlib where data is streamed or written; libdeflate for whole-buffer inflate
# and CRC-32 (the archive reader, the game-folder check).
find_package(ZLIB REQUIRED)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(SDL3 3.2 REQUIRED CONFIG COMPONENTS SDL3-shared)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
pkg_check_modules(UNSHIELD REQUIRED IMPORTED_TARGET libunshield)
if(TVX_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TVX_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

# stb ships headers only; its implementations are compiled once, in core.
set(TVX_STB_INCLUDE_DIR ${TVX_HEADER_DIR}/stb)
