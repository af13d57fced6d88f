# Install rules: the libraries, their headers, the tool and its manual page,
# and the files by which other projects find the library: a CMake package
# (orvandel::orvandel, orvandel::parallel) and pkg-config files.
include(CMakePackageConfigHelpers)

set(ORVANDEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/orvandel)

install(TARGETS orvandel EXPORT orvandelTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/orvandel.h include/orvandel.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(TARGET orvandel_parallel)
  install(TARGETS orvandel_parallel EXPORT orvandelTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development)
  install(FILES include/orvandel_parallel.h include/orvandel_compat.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()

if(WIN32)
  # orvandel.dll's exports as the module-definition file names them, for
  # linkers that make their own import library.
  install(FILES src/exports/orvandel.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
else()
  # pkg-config files that find their prefix from where they lie, so an
  # installed tree may be moved (or unpacked anywhere) as a whole.
  file(RELATIVE_PATH ORVANDEL_PC_TO_PREFIX
    /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" ORVANDEL_PC_TO_PREFIX "${ORVANDEL_PC_TO_PREFIX}")
  foreach(name orvandel orvandel_parallel)
    if(name STREQUAL "orvandel" OR TARGET orvandel_parallel)
      configure_file(cmake/${name}.pc.in ${PROJECT_BINARY_DIR}/${name}.pc @ONLY)
      install(FILES ${PROJECT_BINARY_DIR}/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
    endif()
  endforeach()
endif()

if(TARGET orvandel_cli)
  install(TARGETS orvandel_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The tool finds the installed library beside its own bin directory, in a
  # prefix of any name.
  file(RELATIVE_PATH ORVANDEL_BIN_TO_LIB
    /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(orvandel_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${ORVANDEL_BIN_TO_LIB}")
  if(TARGET orvandel_man_page)
    get_target_property(man_page orvandel_man_page ORVANDEL_FILE)
    install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()

install(EXPORT orvandelTargets NAMESPACE orvandel:: DESTINATION ${ORVANDEL_CMAKE_DIR})
configure_package_config_file(cmake/orvandelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/orvandelConfig.cmake INSTALL_DESTINATION ${ORVANDEL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/orvandelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/orvandelConfig.cmake ${PROJECT_BINARY_DIR}/orvandelConfigVersion.cmake
  DESTINATION ${ORVANDEL_CMAKE_DIR})
