// The value of a pair of the nominal measures from its exact mismatch count.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvandel {

// K/m off the diagonal: fngdm's scale code 3 gives 0 when m <= 0, fng3 gives
// (m - 0) / m, since with no variable compared its match count stays 0.
enum class NominalMeasure { gdm, mismatch };

inline double nominal_value(NominalMeasure measure, int m, std::int64_t mismatches) {
  const double divisor = m;
  if (m >= 1) return static_cast<double>(mismatches) / divisor;
  return measure == NominalMeasure::gdm ? 0.0 : divisor / divisor;
}

// For small m the m + 1 possible values are formed once, by the same
// division, and looked up; K is exact, so the lookup changes no bit.
class NominalQuotients {
 public:
  static constexpr std::ptrdiff_t kTabulated = 256;

  NominalQuotients(NominalMeasure measure, int m)
      : measure_(measure), m_(m), tabulated_(m < kTabulated) {
    if (tabulated_)
      for (std::ptrdiff_t k = 0; k <= (m > 0 ? m : 0); ++k)
        table_[k] = nominal_value(measure, m, k);
  }

  double operator()(std::int64_t mismatches) const {
    return tabulated_ ? table_[mismatches] : nominal_value(measure_, m_, mismatches);
  }

 private:
  NominalMeasure measure_;
  int m_;
  bool tabulated_;
  double table_[kTabulated + 1];
};

}  // namespace orvandel
