# Compiler settings shared by every target of the project.

add_library(tvx_options INTERFACE)
target_compile_options(tvx_options INTERFACE
  -Wall -Wextra -Werror
  # identical floating-point results on every machine and frame rate
  -ffp-contract=off)
target_compile_definitions(tvx_options INTERFACE TVX_VERSION="${PROJECT_VERSION}")

if(TVX_SANITIZE)
  set(TVX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${TVX_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

# Declares a component library: tvx_component(<name> SOURCES ... DEPS ...).
function(tvx_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(tvx_${name} STATIC ${ARG_SOURCES})
  target_include_directories(tvx_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tvx_${name} PUBLIC tvx_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# Declares the gtest executable of a component: tvx_test(<name> SOURCES ... DEPS ... [DISPLAY]).
# Tests of a DISPLAY suite need an X server and carry the ctest label "display".
function(tvx_test name)
  cmake_parse_arguments(ARG "DISPLAY" "" "SOURCES;DEPS" ${ARGN})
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
    DISCOVERY_TIMEOUT 60)
endfunction()
