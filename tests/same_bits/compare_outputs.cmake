# Fails unless the two output files have the same SHA-256 digest.
#   cmake -DLINUX_OUTPUT=... -DWINDOWS_OUTPUT=... -P compare_outputs.cmake
cmake_minimum_required(VERSION 3.25)
foreach(file IN ITEMS LINUX_OUTPUT WINDOWS_OUTPUT)
  if(NOT EXISTS "${${file}}")
    message(FATAL_ERROR "missing ${${file}}")
  endif()
  file(SHA256 "${${file}}" ${file}_DIGEST)
  file(SIZE "${${file}}" ${file}_SIZE)
  message(STATUS "${${file}_DIGEST}  ${${file}_SIZE} bytes  ${${file}}")
endforeach()
if(NOT LINUX_OUTPUT_DIGEST STREQUAL WINDOWS_OUTPUT_DIGEST)
  message(FATAL_ERROR "the Linux and Windows outputs differ")
endif()
