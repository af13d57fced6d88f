// The header of a NumPy .npy file (format version 1.0) for doubles (or
// 64-bit integers) in this machine's byte order: magic, version, the length
// of the header dictionary, and the dictionary padded with spaces to a
// multiple of 64 bytes, so that the data that follows is aligned for
// memory mapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel_cli {

// shape: the array's dimensions; fortran_order: the data lists the first
// index fastest (column by column).
// kind: "f8" for doubles, "i8" for signed 64-bit integers.
std::string npy_header(const std::vector<std::int64_t> &shape, bool fortran_order,
                       const char *kind = "f8");

// The data that follows the header: count values as they lie in memory.
template <typename T>
std::string_view bytes_of(const T *values, std::size_t count) {
  return std::string_view(reinterpret_cast<const char *>(values), count * sizeof(T));
}

}  // namespace orvandel_cli
