#include "input_error.h"

namespace orvandel_cli {

std::string at_cell(const std::string &source, long line, long column, const std::string &what) {
  return source + ": line " + std::to_string(line) + ", column " + std::to_string(column) +
         ": " + what;
}

}  // namespace orvandel_cli
