# cmake -DPACKAGE_DIR=... -DPACKAGE_ZIP=... -DPROGRAMS=a.exe;b.exe -DREADME=...
#       -DDLL_DIR=... -DOBJDUMP=... -P win64_package.cmake
# Copies the programs, every DLL of DLL_DIR they import (directly or through
# another such DLL) and the README into PACKAGE_DIR, and zips that folder.
# Imported DLLs not in DLL_DIR are the system's (KERNEL32.dll, WS2_32.dll,
# ...). Windows matches DLL names in any letter case; so does this.

cmake_minimum_required(VERSION 3.25)

# The DLLs of DLL_DIR by lower-case name.
file(GLOB available ${DLL_DIR}/*.dll)
foreach(dll IN LISTS available)
  cmake_path(GET dll FILENAME name)
  string(TOLOWER "${name}" key)
  set(dll_${key} ${dll})
endforeach()

set(pending ${PROGRAMS})
set(dlls)
while(pending)
  list(POP_FRONT pending file)
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE imports RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read the imports of ${file}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" names "${imports}")
  foreach(line IN LISTS names)
    string(REGEX REPLACE "DLL Name: " "" name "${line}")
    string(STRIP "${name}" name)
    string(TOLOWER "${name}" key)
    if(DEFINED dll_${key} AND NOT "${dll_${key}}" IN_LIST dlls)
      list(APPEND dlls ${dll_${key}})
      list(APPEND pending ${dll_${key}})
    endif()
  endforeach()
endwhile()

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
