# Fails unless the shared library's dynamic symbol table defines exactly the
# four routines (or the comma-separated names in EXPECTED). Run as:
# cmake -DNM=... -DLIBRARY=... [-DEXPECTED=a,b] -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" name "${line}")
  list(APPEND names "${name}")
endforeach()
list(SORT names)
if(DEFINED EXPECTED)  # another library's names, comma-separated
  string(REPLACE "," ";" expected "${EXPECTED}")
  list(SORT expected)
else()
  set(expected _Z5GDM_aiiiPdii fng2 fng3 fngdm)
endif()
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported: ${names}; expected: ${expected}")
endif()
message(STATUS "exports: ${names}")
