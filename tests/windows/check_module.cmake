# The module's headers as objdump shows them: the name, the four exports at
# ordinals 1 to 4, all of them code, imports from system DLLs only, no TLS
# directory and no writable data; and no library object that brings
# constructors or thread-local storage.
#
#   cmake -DOBJDUMP=... -DMODULE=orvandel.dll -DOBJECTS=a.obj|b.obj -P check_module.cmake

cmake_minimum_required(VERSION 3.25)

set(failures "")
macro(fail message)
  string(APPEND failures "  ${message}\n")
endmacro()

execute_process(COMMAND ${OBJDUMP} -p -h ${MODULE}
  OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p -h ${MODULE} failed")
endif()

# Export directory.
if(NOT dump MATCHES "\nName[ \t]+[0-9a-fA-F]+ orvandel\\.dll\n")
  fail("module name is not orvandel.dll")
endif()
if(NOT dump MATCHES "Ordinal Base[ \t]+1\n")
  fail("ordinal base is not 1")
endif()
if(NOT dump MATCHES "Export Address Table[ \t]+00000004\n"
   OR NOT dump MATCHES "\\[Name Pointer/Ordinal\\] Table[ \t]+00000004\n")
  fail("not exactly four exports, all named")
endif()
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" names "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" names "${names}")
set(expected "[   0] _Z5GDM_aiiiPdii;[   1] fng2;[   2] fng3;[   3] fngdm")
if(NOT names STREQUAL expected)
  fail("export names by ordinal: '${names}', expected '${expected}'")
endif()

# Every export is code: its address lies in .text.
string(REGEX MATCH "\n +[0-9]+ \\.text +([0-9a-f]+) +([0-9a-f]+)" text "${dump}")
math(EXPR text_size "0x${CMAKE_MATCH_1}")
math(EXPR text_vma "0x${CMAKE_MATCH_2}")
math(EXPR text_end "${text_vma} + ${text_size}")
string(REGEX MATCH "\nImageBase[ \t]+([0-9a-f]+)" base "${dump}")
math(EXPR image_base "0x${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\\+base\\[ *[0-9]+\\] +[0-9a-f]+ Export RVA" rvas "${dump}")
list(LENGTH rvas rva_count)
if(NOT rva_count EQUAL 4)
  fail("${rva_count} export addresses, expected 4 (forwarders or gaps?)")
endif()
foreach(entry IN LISTS rvas)
  string(REGEX REPLACE ".*\\] +([0-9a-f]+) Export RVA" "\\1" rva "${entry}")
  math(EXPR address "${image_base} + 0x${rva}")
  if(address LESS text_vma OR NOT address LESS text_end)
    fail("export at RVA ${rva} is not code")
  endif()
endforeach()

# Imports: system DLLs only, the C runtime being msvcrt's.
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
string(REPLACE "DLL Name: " "" imports "${imports}")
string(TOLOWER "${imports}" imports_lower)
foreach(dll IN LISTS imports_lower)
  if(NOT dll MATCHES "^(kernel32|msvcrt)\\.dll$")
    fail("imports ${dll}")
  endif()
endforeach()
if(NOT "msvcrt.dll" IN_LIST imports_lower)
  fail("does not import msvcrt.dll (imports: ${imports})")
endif()

# No TLS directory (hence no TLS callbacks) and no writable data at all.
if(NOT dump MATCHES "\nEntry 9 00000000 00000000 Thread Storage Directory")
  fail("has a TLS directory")
endif()
string(REGEX MATCHALL "\n +[0-9]+ [^ \n]+ +[0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +2\\*\\*[0-9]+\n +[^\n]+" sections "${dump}")
foreach(section IN LISTS sections)
  string(REGEX MATCH "^\n +[0-9]+ ([^ ]+)" name_match "${section}")
  set(name "${CMAKE_MATCH_1}")
  if(NOT section MATCHES "READONLY" AND NOT name STREQUAL ".idata")
    fail("writable section ${name}")
  endif()
endforeach()

# Library objects: no constructors, destructors or thread-local data.
string(REPLACE "|" ";" objects "${OBJECTS}")
foreach(object IN LISTS objects)
  execute_process(COMMAND ${OBJDUMP} -h ${object} OUTPUT_VARIABLE headers)
  if(headers MATCHES "\n +[0-9]+ (\\.ctors|\\.dtors|\\.init_array|\\.fini_array|\\.CRT|\\.tls)[^ ]*")
    get_filename_component(object_name ${object} NAME)
    fail("${object_name} has a ${CMAKE_MATCH_1} section")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${MODULE}:\n${failures}")
endif()
message(STATUS "${MODULE}: four exports at ordinals 1-4, imports ${imports}")
