// Bad input: a message of one line that names where the fault is. The tool
// prints it after "orvandel: " and exits with status 2.
#pragma once

#include <stdexcept>
#include <string>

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

// "FILE: line L, column C: what"
std::string at_cell(const std::string &source, long line, long column, const std::string &what);

}  // namespace orvandel_cli
