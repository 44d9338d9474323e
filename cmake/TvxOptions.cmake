# Compiler settings shared by every target of the project.

# The suffix of one platform's own sources: name_win.cpp on Windows,
# name_posix.cpp elsewhere.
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

# Declares a component library from every .cpp of its folder (and of the
# folders named in SUBDIRS): tvx_component(<name> [SUBDIRS ...] DEPS ... PRIVATE_DEPS ...).
function(tvx_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;SUBDIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS ARG_SUBDIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  # A platform's own sources (name_posix.cpp, name_win.cpp) are chosen by the
  # component's CMakeLists.
  list(FILTER sources EXCLUDE REGEX "_(posix|win)\\.cpp$")
  add_library(tvx_${name} STATIC ${sources} ${ARG_SOURCES})
  target_include_directories(tvx_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tvx_${name} PUBLIC tvx_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# Declares the gtest executable of a component from the *_test.cpp files of its
# folder: tvx_test(<name> DEPS ... [DISPLAY]). Tests of a DISPLAY suite need an
# X server and carry the ctest label "display"; a component with tests of both
# kinds declares two suites (the second with a distinct name).
function(tvx_test name)
  cmake_parse_arguments(ARG "DISPLAY" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  # The tests of one platform's sources (name_posix_test.cpp, name_win_test.cpp).
  if(WIN32)
    list(FILTER ARG_SOURCES EXCLUDE REGEX "_posix_test\\.cpp$")
  else()
    list(FILTER ARG_SOURCES EXCLUDE REGEX "_win_test\\.cpp$")
  endif()
  add_executable(tvx_${name}_tests ${ARG_SOURCES})
  target_link_libraries(tvx_${name}_tests PRIVATE tvx_options tvx_testsupport ${ARG_DEPS}
    GTest::gtest_main GTest::gmock)
  set(labels ${name})
  if(ARG_DISPLAY)
    list(APPEND labels display)
  endif()
  gtest_discover_tests(tvx_${name}_tests
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${labels}"
    ${TVX_TEST_DISCOVERY})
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
