// Bad input: a message of one line that names where the fault is. The tool
// prints it after "orvandel: " and exits with status 2.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvandel_cli {

inline constexpr int kExitBadInput = 2;
inline constexpr int kExitFailure = 1;

struct InputError : std::runtime_error {
  explicit InputError(const std::string &message) : std::runtime_error(message) {}
};

// A failure that is not the input's fault (out of memory and the like).
struct RunError : std::runtime_error {
  explicit RunError(const std::string &message) : std::runtime_error(message) {}
};

// A status the library returned, thrown as a RunError unless it is 0:
// "out of memory" for ENOMEM, the errno's text otherwise.
void check_status(int status);

// "FILE: line L, column C: what"
std::string at_cell(const std::string &source, long line, long column, const std::string &what);

// Text from the input in double quotes, fit for a message of one line: a
// control byte (a quoted cell may hold line ends, a binary file anything) as
// \n, \r, \t or \xHH, and a long text cut after kQuotedBytes bytes with "...".
inline constexpr std::size_t kQuotedBytes = 40;
std::string quoted_text(std::string_view text);

}  // namespace orvandel_cli
