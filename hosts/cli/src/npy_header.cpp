/*
 * Composes the dictionary text first, pads it, and only then builds the preamble, which has to
 * state the padded length.
 */
#include "npy_header.h"

namespace orvandel_cli {

std::string npy_header(const std::vector<std::int64_t> &shape, bool fortran_order,
                       const char *kind) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  const std::string descr = std::string(">") + kind;
#else
  const std::string descr = std::string("<") + kind;
#endif
  // (n,) for one dimension, (n, n) for two, as Python writes tuples.
  std::string dims;
  for (std::size_t i = 0; i < shape.size(); ++i)
    dims += (i > 0 ? ", " : "") + std::to_string(shape[i]);
  if (shape.size() == 1) dims += ",";
  std::string dictionary = std::string("{'descr': '") + descr + "', 'fortran_order': " +
                           (fortran_order ? "True" : "False") + ", 'shape': (" + dims + "), }";
  constexpr std::size_t kPreamble = 10;  // magic (6), version (2), length (2)
  // The 1 is the closing newline. Shape (100, 5) of "i8" gives 10 + 61 + 1 = 72, so 56 spaces
  // bring it to 128.
  const std::size_t unpadded = kPreamble + dictionary.size() + 1;
  dictionary.append((64 - unpadded % 64) % 64, ' ');
  dictionary += '\n';
  const std::size_t length = dictionary.size();
  // The explicit 8 keeps the zero byte, which would otherwise end the string.
  std::string header("\x93NUMPY\x01\x00", 8);
  header += static_cast<char>(length & 0xFF);
  header += static_cast<char>((length >> 8) & 0xFF);
  return header + dictionary;
}

}  // namespace orvandel_cli
