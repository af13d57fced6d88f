# The Debian package, made by CPack from the install rules:
#   cpack -G DEB (in a build directory)  ->  orvandel_<version>_<arch>.deb
# holding the libraries, the headers, the CMake and pkg-config files, the
# tool and its manual page. Its dependencies come from dpkg-shlibdeps (the
# C and C++ runtimes, libcsv for the tool).
set(CPACK_PACKAGE_NAME orvandel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "orvandel")
set(CPACK_PACKAGE_CONTACT "orvandel developers <orvandel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "generalized distance measure, mismatch and dominance of data tables")
set(CPACK_PACKAGE_DESCRIPTION
  "liborvandel computes the generalized distance measure (GDM) matrix of metric,
ordinal and nominal data, a nominal mismatch-proportion matrix and a dominance
coefficient of two samples, in pure IEEE double arithmetic in one fixed order.
The package holds the library, its threaded companion liborvandel_parallel,
the C and C++ headers, CMake and pkg-config files, and the command-line tool
orvandel.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ldconfig runs on install and removal, for the library's versioned name.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
