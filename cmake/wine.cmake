# Windows test programs of a cross build run under Wine, in a prefix of this
# build tree's own that the first run creates.
if(NOT (CMAKE_CROSSCOMPILING AND WIN32) OR CMAKE_CROSSCOMPILING_EMULATOR)
  return()
endif()

find_program(ORVANDEL_WINE wine REQUIRED)
find_program(ORVANDEL_WINESERVER wineserver REQUIRED)
set(ORVANDEL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in
  ${CMAKE_BINARY_DIR}/wine-run.sh
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                   WORLD_READ WORLD_EXECUTE
  @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)

# Create the prefix while building, so that no test, and no listing of a
# test program's cases, waits for it.
add_custom_command(OUTPUT ${ORVANDEL_WINEPREFIX}/.ready
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} cmd.exe /c exit
  COMMENT "Creating the Wine prefix")
add_custom_target(orvandel_wine_prefix ALL DEPENDS ${ORVANDEL_WINEPREFIX}/.ready)
