# Compiler settings shared by every target of the project.

# The suffix of one platform's own sources: name_win.cpp on Windows,
# name_posix.cpp elsewhere. Every CMakeLists names a pair's source as
# name_${TVX_PLATFORM}.cpp; if(WIN32) is left for what is not such a choice
# (system libraries, options, a unit only Windows has).
if(WIN32)
  set(TVX_PLATFORM win)
else()
  set(TVX_PLATFORM posix)
endif()

add_library(tvx_options INTERFACE)
target_compile_options(tvx_options INTERFACE
  -Wall -Wextra
  # identical floating-point results on every machine and frame rate
  -ffp-contract=off)
if(TVX_WERROR)
  target_compile_options(tvx_options INTERFACE -Werror)
endif()
target_compile_definitions(tvx_options INTERFACE TVX_VERSION="${PROJECT_VERSION}")

# The sanitizer builds are there to run the tests: -O1, which the sanitizers
# are made for, and line tables only build them about three times faster
# than -O2 with full debug information, and their reports still give the
# file and line of every frame.
if(TVX_SANITIZE OR TVX_SANITIZE_THREAD)
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-O1> $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
endif()

# Debug information is kept compressed in objects and programs: a build of
# every test with the sanitizers is several times smaller on disk, and gdb,
# addr2line and the sanitizers' own symboliser read it as before.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -gz)
set(CMAKE_REQUIRED_LINK_OPTIONS -gz)
check_cxx_source_compiles("int main() { return 0; }" TVX_HAS_COMPRESSED_DEBUG)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(TVX_HAS_COMPRESSED_DEBUG)
  add_compile_options(-gz)
  add_link_options(-gz)
elseif(WIN32)
  # Windows programs cannot keep it compressed, and every test program links
  # the whole game: line tables only (addresses to file and line, as a crash
  # report's module+offset lines need), a fifth of the size.
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
endif()

if(TVX_SANITIZE)
  set(TVX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${TVX_SANITIZER_FLAGS})
  # GCC 12 reports false "may be used uninitialized" warnings in the standard
  # library (std::regex, std::function) once the sanitizers instrument it.
  target_compile_options(tvx_options INTERFACE -Wno-maybe-uninitialized)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TVX_SANITIZE_THREAD)
  if(TVX_SANITIZE)
    message(FATAL_ERROR "TVX_SANITIZE and TVX_SANITIZE_THREAD cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  target_compile_options(tvx_options INTERFACE -Wno-maybe-uninitialized)
  add_link_options(-fsanitize=thread)
endif()

if(TVX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TVX_FUZZ needs clang (clang-15 with libfuzzer-15-dev): configure with CMAKE_CXX_COMPILER=clang++-15")
  endif()
  if(TVX_SANITIZE OR TVX_SANITIZE_THREAD)
    message(FATAL_ERROR "TVX_FUZZ brings its own sanitizers: leave TVX_SANITIZE and TVX_SANITIZE_THREAD off")
  endif()
  # Everything is built with the coverage hooks and the sanitizers; only the
  # fuzz targets link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Declares a component library from every .cpp of its folder (and of the
# folders named in SUBDIRS): tvx_component(<name> [SUBDIRS ...] DEPS ... PRIVATE_DEPS ...).
function(tvx_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;SUBDIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS ARG_SUBDIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  # A platform's own sources (name_posix.cpp, name_win.cpp) are named by the
  # component's CMakeLists as name_${TVX_PLATFORM}.cpp.
  list(FILTER sources EXCLUDE REGEX "_(posix|win)\\.cpp$")
  add_library(tvx_${name} STATIC ${sources} ${ARG_SOURCES})
  target_include_directories(tvx_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tvx_${name} PUBLIC tvx_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# Declares the gtest executable of a component from the *_test.cpp files of its
# folder: tvx_test(<name> DEPS ... [DISPLAY] [LONG <test> <seconds> ...]).
# Tests of a DISPLAY suite need an X server and carry the ctest label
# "display"; a component with tests of both kinds declares two suites (the
# second with a distinct name). LONG names the suite's slowest tests with
# about how long each takes, so that ctest starts them first.
function(tvx_test name)
  cmake_parse_arguments(ARG "DISPLAY" "" "SOURCES;DEPS;LONG" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  # The tests of one platform's sources (name_posix_test.cpp,
  # name_win_test.cpp): only this platform's are built.
  set(other_platform ${ARG_SOURCES})
  list(FILTER other_platform INCLUDE REGEX "_(posix|win)_test\\.cpp$")
  list(FILTER other_platform EXCLUDE REGEX "_${TVX_PLATFORM}_test\\.cpp$")
  if(other_platform)
    list(REMOVE_ITEM ARG_SOURCES ${other_platform})
  endif()
  set(posix_only ${ARG_SOURCES})
  list(FILTER posix_only INCLUDE REGEX "_posix_test\\.cpp$")
  add_executable(tvx_${name}_tests ${ARG_SOURCES})
  target_link_libraries(tvx_${name}_tests PRIVATE tvx_options tvx_testsupport ${ARG_DEPS}
    GTest::gtest_main GTest::gmock)
  set(labels ${name})
  if(ARG_DISPLAY)
    list(APPEND labels display)
  endif()
  # The suites of the POSIX-only sources (behaviour that Windows does not
  # have: signals, network and mount namespaces, forked processes, POSIX
  # permissions and devices) carry the label "<name>_posix_only" instead (a
  # discovered test keeps only the first of its labels; ctest -L matches a
  # part of a label, so -L posix_only and -L <name> both find them).
  set(filter "*")
  if(posix_only)
    set(suites)
    foreach(source IN LISTS posix_only)
      file(STRINGS ${source} declarations REGEX "^TEST(_F|_P)?\\(")
      foreach(declaration IN LISTS declarations)
        string(REGEX REPLACE "^TEST(_F|_P)?\\(([A-Za-z0-9_]+),.*" "*\\2.*" suite "${declaration}")
        list(APPEND suites ${suite})
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES suites)
    list(JOIN suites ":" suites)
    gtest_discover_tests(tvx_${name}_tests
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      TEST_FILTER "${suites}"
      PROPERTIES LABELS "${name}_posix_only"
      ${TVX_TEST_DISCOVERY})
    set(filter "-${suites}")
  endif()
  gtest_discover_tests(tvx_${name}_tests
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    TEST_FILTER "${filter}"
    PROPERTIES LABELS "${labels}"
    ${TVX_TEST_DISCOVERY})
  if(ARG_LONG)
    tvx_start_first(${ARG_LONG})
  endif()
endfunction()

# Gives tests their ctest COST, the seconds they take, so that a run with
# many jobs starts the longest first instead of ending on one started late:
# tvx_start_first(<test> <seconds> ...). A discovered test exists only once
# its suite's discovery file has run, so the costs are set from a file that
# ctest reads after it; a name that a run does not have is passed over.
function(tvx_start_first)
  string(MAKE_C_IDENTIFIER "${ARGV0}" id)
  set(file "${CMAKE_CURRENT_BINARY_DIR}/tvx_start_first_${id}.cmake")
  set(lines)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs test seconds)
    string(APPEND lines "set_tests_properties([==[${test}]==] PROPERTIES COST ${seconds})\n")
  endwhile()
  file(WRITE "${file}" "${lines}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# The environment that gives a program started by a test its own per-user
# folders below `home`: tvx_user_folders_env(<variable> <home>).
function(tvx_user_folders_env variable home)
  if(WIN32)
    set(${variable} "LOCALAPPDATA=${home}/data" "APPDATA=${home}/config" PARENT_SCOPE)
  else()
    set(${variable} "XDG_DATA_HOME=${home}/data" "XDG_CONFIG_HOME=${home}/config" PARENT_SCOPE)
  endif()
endfunction()

# Tests are listed by running their executable: at build time natively; in a
# cross build (under the emulator) when ctest starts, so that the build never
# starts the emulator.
set(TVX_TEST_DISCOVERY DISCOVERY_TIMEOUT 60)
if(CMAKE_CROSSCOMPILING)
  list(APPEND TVX_TEST_DISCOVERY DISCOVERY_MODE PRE_TEST)
endif()
