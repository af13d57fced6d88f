/*
 * Turns failures into one-line messages: a cell's position, a nonzero library status thrown as an
 * exception, and input text made printable.
 */
#include "input_error.h"

#include <cerrno>
#include <cstring>

namespace orvandel_cli {

std::string at_cell(const std::string &source, long line, long column, const std::string &what) {
  return source + ": line " + std::to_string(line) + ", column " + std::to_string(column) +
         ": " + what;
}

void check_status(int status) {
  if (status == 0) return;
  if (status == ENOMEM) throw RunError("out of memory");
  throw RunError(std::string("the library refused the call: ") + std::strerror(status));
}

std::string quoted_text(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  // The cut counts input bytes, not the characters written: 40 control bytes may come out as 160
  // characters.
  const std::size_t shown = text.size() < kQuotedBytes ? text.size() : kQuotedBytes;
  for (std::size_t i = 0; i < shown; ++i) {
    // Unsigned, so that bytes from 0x80 up don't compare as below 0x20 and pass unchanged; 0x1B
    // becomes \x1b.
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') out += "\\n";
    else if (byte == '\r') out += "\\r";
    else if (byte == '\t') out += "\\t";
    else if (byte < 0x20 || byte == 0x7F) out += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
    else out += static_cast<char>(byte);
  }
  if (shown < text.size()) out += "...";
  return out + "\"";
}

}  // namespace orvandel_cli
