# cmake -DPACKAGE_DIR=... -DPACKAGE_ZIP=... -DPROGRAMS=a.exe;b.exe -DREADME=...
#       -DDLL_DIR=... -DOBJDUMP=... -P win64_package.cmake
# Copies the programs, every DLL of DLL_DIR they load (directly or through
# another such DLL) and the README into PACKAGE_DIR, and zips that folder.
# DLLs not in DLL_DIR are the system's (KERNEL32.dll, WS2_32.dll, ...).

set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND ${OBJDUMP})
file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES ${PROGRAMS}
  DIRECTORIES ${DLL_DIR}
  RESOLVED_DEPENDENCIES_VAR dlls
  UNRESOLVED_DEPENDENCIES_VAR system_dlls)

file(REMOVE_RECURSE ${PACKAGE_DIR} ${PACKAGE_ZIP})
file(MAKE_DIRECTORY ${PACKAGE_DIR})
file(COPY ${PROGRAMS} ${dlls} DESTINATION ${PACKAGE_DIR})
# Windows players' editors expect CRLF line ends.
file(READ ${README} text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${PACKAGE_DIR}/README.txt "${text}")

cmake_path(GET PACKAGE_DIR PARENT_PATH parent)
cmake_path(GET PACKAGE_DIR FILENAME folder)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${PACKAGE_ZIP} --format=zip ${folder}
  WORKING_DIRECTORY ${parent} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot write ${PACKAGE_ZIP}")
endif()
list(TRANSFORM dlls REPLACE ".*/" "")
message(STATUS "torvex-win64.zip: DLLs beside the programs: ${dlls}")
