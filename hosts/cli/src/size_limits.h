// Counts are 32-bit at the library's interface, and positions in its arrays
// are formed from them: every product of two counts must stay within
// 2,147,483,647. Checked before any allocation or call.
#pragma once

#include <cstdint>
#include <string>

namespace orvandel_cli {

inline constexpr std::int64_t kMaxCells = 2147483647;

// Throws InputError "SOURCE: WHAT: A x B = P, past the limit of 2147483647".
void check_cells(const std::string &source, const std::string &what, std::int64_t a,
                 std::int64_t b);

// The kernel grants an allocation past the memory it has and finds the
// pages short only as they are written, when it kills the process: a
// result of `bytes` past the memory available and the free swap
// (/proc/meminfo) throws RunError "out of memory: WHAT needs X GiB, and this
// machine has Y GiB of memory available ADVICE" before any work.
void check_memory(double bytes, const std::string &what, const std::string &advice = "");

}  // namespace orvandel_cli
