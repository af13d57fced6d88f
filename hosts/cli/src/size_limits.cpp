#include "size_limits.h"

#include "input_error.h"

namespace orvandel_cli {

void check_cells(const std::string &source, const std::string &what, std::int64_t a,
                 std::int64_t b) {
  // Both factors are row or column counts of a table held in memory, so the
  // product cannot overflow 64 bits.
  const std::int64_t product = a * b;
  if (a > kMaxCells || b > kMaxCells || product > kMaxCells) {
    throw InputError(source + ": " + what + ": " + std::to_string(a) + " x " + std::to_string(b) +
                     " = " + std::to_string(product) + ", past the limit of " +
                     std::to_string(kMaxCells));
  }
}

}  // namespace orvandel_cli
