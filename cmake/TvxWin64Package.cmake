# The Windows package: build-win64/torvex-win64.zip holds a folder
# torvex-win64/ with torvex.exe, tvx-sampledata.exe, the DLLs they load from
# the libraries' prefix (found by reading the programs' imports, so that a
# new dependency travels without a change here) and README.txt for players.
# The runtimes are linked in (cmake/mingw-w64.cmake): nothing else is needed
# beside the programs. Written by every build.

set(tvx_package_dir ${CMAKE_BINARY_DIR}/torvex-win64)
set(tvx_package_zip ${CMAKE_BINARY_DIR}/torvex-win64.zip)
find_program(TVX_MINGW_OBJDUMP NAMES ${TVX_MINGW_TRIPLE}-objdump objdump REQUIRED)
add_custom_command(OUTPUT ${tvx_package_zip}
  COMMAND ${CMAKE_COMMAND} -DPACKAGE_DIR=${tvx_package_dir} -DPACKAGE_ZIP=${tvx_package_zip}
    "-DPROGRAMS=$<TARGET_FILE:torvex>;$<TARGET_FILE:tvx-sampledata>"
    -DREADME=${PROJECT_SOURCE_DIR}/packaging/win64/README.txt -DDLL_DIR=${TVX_WIN64_PREFIX}/bin
    -DOBJDUMP=${TVX_MINGW_OBJDUMP} -P ${PROJECT_SOURCE_DIR}/cmake/win64_package.cmake
  DEPENDS torvex tvx-sampledata ${PROJECT_SOURCE_DIR}/packaging/win64/README.txt
    ${PROJECT_SOURCE_DIR}/cmake/win64_package.cmake
  COMMENT "Packing torvex-win64.zip"
  VERBATIM)
add_custom_target(tvx_package_win64 ALL DEPENDS ${tvx_package_zip})

# The package on a clean Windows: a fresh Wine prefix holding nothing else.
if(TVX_BUILD_TESTS)
  add_test(NAME win64_package_runs_in_a_clean_prefix
    COMMAND bash ${PROJECT_SOURCE_DIR}/tools/win64_package_test.sh ${tvx_package_zip}
      ${PROJECT_SOURCE_DIR}/tests/race/quick_race_walk.txt)
  set_tests_properties(win64_package_runs_in_a_clean_prefix PROPERTIES LABELS "app;display" TIMEOUT 600)
endif()

# Save files and settings written by one platform's torvex load in the
# other's and are written back the same bytes: needs the Linux build
# (TVX_LINUX_BUILD_DIR, which tools/run_tests.sh passes).
set(TVX_LINUX_BUILD_DIR "" CACHE PATH "The Linux build beside this one, for the tests that run both programs")
if(TVX_BUILD_TESTS AND TVX_LINUX_BUILD_DIR)
  add_test(NAME win64_files_move_between_platforms
    COMMAND bash ${PROJECT_SOURCE_DIR}/tools/win64_files_test.sh ${TVX_LINUX_BUILD_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(win64_files_move_between_platforms PROPERTIES LABELS "app;display" TIMEOUT 600)
endif()
if(TVX_BUILD_TESTS AND TVX_LINUX_BUILD_DIR)
  # A LAN race between the two programs, each way, in a network namespace of
  # its own where this machine can make one (else on the shared loopback,
  # one test on the game's port at a time).
  add_test(NAME win64_lan_race_with_linux
    COMMAND ${TVX_LINUX_BUILD_DIR}/tests/net_ui/tvx-netns-run /bin/bash
      ${PROJECT_SOURCE_DIR}/tools/win64_lan_test.sh ${TVX_LINUX_BUILD_DIR} ${CMAKE_BINARY_DIR}
      ${PROJECT_SOURCE_DIR}/tests/net_ui/scenarios)
  set_tests_properties(win64_lan_race_with_linux PROPERTIES LABELS "net_ui;display" TIMEOUT 1800)
  execute_process(COMMAND unshare --net true RESULT_VARIABLE tvx_netns OUTPUT_QUIET ERROR_QUIET)
  if(NOT tvx_netns EQUAL 0)
    execute_process(COMMAND unshare --user --map-root-user --net true RESULT_VARIABLE tvx_netns OUTPUT_QUIET
      ERROR_QUIET)
  endif()
  if(NOT tvx_netns EQUAL 0)
    set_tests_properties(win64_lan_race_with_linux PROPERTIES RESOURCE_LOCK game_port_47630)
  endif()
  # The same race, each way, where the joiner finds the host by a search of
  # the local network: the two games in two network namespaces of the
  # script's own, joined only by a veth pair (skipped where none can be made).
  add_test(NAME win64_lan_search_with_linux
    COMMAND bash ${PROJECT_SOURCE_DIR}/tools/win64_lan_test.sh --search ${TVX_LINUX_BUILD_DIR} ${CMAKE_BINARY_DIR}
      ${PROJECT_SOURCE_DIR}/tests/net_ui/scenarios)
  set_tests_properties(win64_lan_search_with_linux PROPERTIES LABELS "net_ui;display" TIMEOUT 1800 SKIP_RETURN_CODE 77)
endif()
