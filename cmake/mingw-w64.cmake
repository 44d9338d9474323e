# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers (POSIX
# threads), against the libraries that tools/setup.sh builds into one prefix
# (TVX_WIN64_PREFIX, default /opt/tvx-win64). Programs of the build (tests,
# test discovery) run under Wine, with a Wine prefix inside the build folder.
#   cmake -S . -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TVX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TVX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TVX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TVX_MINGW_TRIPLE}-windres)

if(NOT TVX_WIN64_PREFIX)
  if(DEFINED ENV{TVX_WIN64_PREFIX})
    set(TVX_WIN64_PREFIX $ENV{TVX_WIN64_PREFIX})
  else()
    set(TVX_WIN64_PREFIX /opt/tvx-win64)
  endif()
endif()
set(TVX_WIN64_PREFIX ${TVX_WIN64_PREFIX} CACHE PATH "Prefix of the Windows build's libraries")
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TVX_WIN64_PREFIX)

# Headers, libraries and package files only from the prefix and from the
# compiler's own Windows sysroot (zlib lives there): never from the Linux
# system. Programs (compilers of shaders, pkg-config) are the build machine's.
set(CMAKE_FIND_ROOT_PATH ${TVX_WIN64_PREFIX} /usr/${TVX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${TVX_WIN64_PREFIX}/lib/pkgconfig:/usr/${TVX_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The C and C++ runtimes and the thread library linked in, so that no
# compiler DLL has to travel with a program or a library.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine runs what the build made: quiet, in a prefix of the build's own (made
# on first use), finding the prefix's DLLs (SDL3, FFmpeg) through its PATH.
find_program(TVX_WINE NAMES wine wine64 PATHS /usr/lib/wine)
if(TVX_WINE AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEDEBUG=-all WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix "WINEPATH=Z:${TVX_WIN64_PREFIX}/bin"
    WINEDLLOVERRIDES=winemenubuilder.exe=d TVX_WINE=${TVX_WINE} ${CMAKE_CURRENT_LIST_DIR}/../tools/wine_run.sh)
endif()
