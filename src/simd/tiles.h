// Register tile shapes of the vector kernels. x86-64 has 16 vector
// registers, 32-bit x86 only 8, so its tiles are smaller.
#pragma once

namespace orvandel {
namespace tiles {

#if defined(__x86_64__)
inline constexpr int kGdmRows = 6, kGdmVecs = 2, kSelfSumVecs = 4;
inline constexpr int kMismatchRows = 4, kMismatchVecs = 2;
inline constexpr int kDominanceXs = 4;
inline constexpr int kShortcutVecs = 4;
#else
inline constexpr int kGdmRows = 3, kGdmVecs = 1, kSelfSumVecs = 2;
inline constexpr int kMismatchRows = 2, kMismatchVecs = 2;
inline constexpr int kDominanceXs = 2;
inline constexpr int kShortcutVecs = 2;
#endif

}  // namespace tiles
}  // namespace orvandel
