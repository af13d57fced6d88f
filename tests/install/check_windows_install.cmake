# `cmake --install` of the Windows build into a scratch prefix: the DLL, its
# import library and module-definition file, the headers, the CMake package.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P check_windows_install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(file bin/orvandel.dll lib/liborvandel.dll.a lib/orvandel.def include/orvandel.h
             include/orvandel.hpp lib/cmake/orvandel/orvandelConfig.cmake
             lib/cmake/orvandel/orvandelConfigVersion.cmake lib/cmake/orvandel/orvandelTargets.cmake)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "no ${file} in the installed tree")
  endif()
endforeach()
file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
list(FILTER installed INCLUDE REGEX "parallel|\\.so")
if(installed)
  message(FATAL_ERROR "the Windows build installs Linux-only files: ${installed}")
endif()
file(REMOVE_RECURSE ${PREFIX})
