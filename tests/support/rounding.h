// The four IEEE rounding modes, set for the length of a scope.
#pragma once

#include <cfenv>
#include <ostream>
#include <string>

namespace testing_support {

// Pairs the <cfenv> rounding constants with printable names for test parameters, and switches the
// floating-point mode through a guard that saves the mode in force and restores it on destruction,
// so nested guards must end in reverse order.
struct RoundingMode {
  int mode;
  const char *name;
};

inline constexpr RoundingMode kRoundingModes[] = {
    {FE_TONEAREST, "to_nearest"},
    {FE_UPWARD, "upward"},
    {FE_DOWNWARD, "downward"},
    {FE_TOWARDZERO, "toward_zero"},
};

inline void PrintTo(const RoundingMode &r, std::ostream *out) { *out << r.name; }

class ScopedRounding {
 public:
  explicit ScopedRounding(int mode) : saved_(std::fegetround()) { std::fesetround(mode); }
  ~ScopedRounding() { std::fesetround(saved_); }
  ScopedRounding(const ScopedRounding &) = delete;
  ScopedRounding &operator=(const ScopedRounding &) = delete;

 private:
  int saved_;
};

}  // namespace testing_support
