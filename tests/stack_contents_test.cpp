// Whatever the stack held before a call never reaches its results: each
// routine, on every kernel set and through the exported entries, writes the
// same bytes into the same cells after the stack below the caller was filled
// with zeros as after it was filled with all-ones bytes (a NaN of every
// payload bit as a double, -1 as a count). A tile lane, a padding slot or a
// record read before it is written would show here as a changed value or a
// changed NaN.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dispatch/kernel_table.h"
#include "distance/gdm_matrix.h"
#include "distance/nominal_matrix.h"
#include "engine/gdm_rows.h"
#include "engine/methods.h"
#include "engine/rounded.h"
#include "engine/walker.h"
#include "orvandel.h"
#include "sample/dominance.h"
#include "support/bits.h"
#include "support/random_data.h"
#include "support/variants.h"

namespace {

using testing_support::DataKind;
using testing_support::Variant;
using testing_support::WeightKind;

// Deeper than the frames of any routine here (the walker's tile and the
// cross-sum kernel's accumulators take some 170 KiB together).
constexpr std::size_t kFilled = 320 * 1024;

// Leaves the kFilled bytes below its caller's frame holding `byte`.
__attribute__((noinline)) void fill_stack(unsigned char byte) {
  unsigned char space[kFilled];
  std::memset(space, byte, sizeof space);
  // The stores are kept: the array is seen to escape.
  __asm__ __volatile__("" : : "r"(space) : "memory");
}

// call() with the stack it runs on filled with `byte` first.
__attribute__((noinline)) void on_filled_stack(unsigned char byte,
                                               const std::function<void()> &call) {
  fill_stack(byte);
  call();
}

struct Case {
  std::string name;
  std::size_t cells;
  std::function<void(double *out)> run;
};

constexpr int kN = 203, kM = 4, kNy = 57;

struct Tables {
  // Ties and special values: every branch of the literal kernels, NaNs
  // meeting in sums.
  std::vector<double> specials = testing_support::random_table(DataKind::specials, kN * kM, 31);
  std::vector<double> uniform = testing_support::random_table(DataKind::uniform, kN * kM, 32);
  // Small integers with unit weights: the whole-table shortcut.
  std::vector<double> levels = testing_support::random_table(DataKind::small_integers, kN * kM, 33);
  std::vector<double> y = testing_support::random_table(DataKind::specials, kNy, 34);
  std::vector<double> w = testing_support::random_weights(WeightKind::with_negatives, kM, 35);
  std::vector<double> ones = std::vector<double>(kM, 1.0);
};

const Tables &tables() {
  static const Tables t;
  return t;
}

const std::size_t kMatrix = static_cast<std::size_t>(kN) * kN;

std::vector<Case> internal_cases(const orvandel::KernelSet &kernels) {
  const Tables &t = tables();
  std::vector<Case> cases;
  for (int scale : {1, 2, 3, 0}) {
    cases.push_back({"gdm_matrix specials, scale " + std::to_string(scale), kMatrix,
                     [&kernels, &t, scale](double *d) {
                       orvandel::gdm_matrix(kernels, t.specials.data(), kN, kM, scale, t.w.data(), d);
                     }});
  }
  for (int scale : {1, 2})
    cases.push_back({"gdm_matrix shortcut, scale " + std::to_string(scale), kMatrix,
                     [&kernels, &t, scale](double *d) {
                       orvandel::gdm_matrix(kernels, t.levels.data(), kN, kM, scale, t.ones.data(), d);
                     }});
  for (int scale : {1, 2})
    cases.push_back({"rounded matrix, scale " + std::to_string(scale), kMatrix,
                     [&kernels, &t, scale](double *d) {
                       const orvandel::GdmInput in{t.specials.data(), kN, kM, t.w.data(), scale};
                       bool domain_error = false;
                       orvandel::gdm_rounded_matrix(kernels.rounded, in, d, domain_error);
                     }});
  // The sink's streamed, transposed writes, which only a matrix past the
  // streaming size reaches through the driver.
  cases.push_back({"literal sweep, streamed", kMatrix, [&kernels, &t](double *d) {
                     const orvandel::GdmInput in{t.uniform.data(), kN, kM, t.w.data(), 1};
                     const orvandel::GdmKernels &literal = orvandel::gdm_kernels_for_scale(kernels, 1);
                     std::vector<double> self(kN);
                     literal.self_sums(in, 0, kN, self.data());
                     orvandel::sweep(orvandel::LiteralTiles::of_all(literal, in, self.data()),
                                     orvandel::rows_region(kN, 0, kN),
                                     orvandel::MatrixCells{kN, d, 0, 0});
                   }});
  cases.push_back({"nominal_gdm_matrix", kMatrix, [&kernels, &t](double *d) {
                     orvandel::nominal_gdm_matrix(kernels, t.specials.data(), kN, kM, d);
                   }});
  cases.push_back({"mismatch_matrix", kMatrix, [&kernels, &t](double *d) {
                     orvandel::mismatch_matrix(kernels, t.specials.data(), kN, kM, d);
                   }});
  cases.push_back({"dominance", 1, [&kernels, &t](double *out) {
                     orvandel::dominance(kernels, t.specials.data(), kN, t.y.data(), kNy, out);
                   }});
  return cases;
}

std::vector<Case> exported_cases() {
  const Tables &t = tables();
  static const int n = kN, m = kM, ny = kNy;
  std::vector<Case> cases;
  for (int scale : {1, 2, 3}) {
    cases.push_back({"fngdm, scale " + std::to_string(scale), kMatrix, [&t, scale](double *d) {
                       fngdm(t.specials.data(), &n, &m, &scale, t.w.data(), d);
                     }});
    cases.push_back({"fngdm shortcut, scale " + std::to_string(scale), kMatrix,
                     [&t, scale](double *d) {
                       fngdm(t.levels.data(), &n, &m, &scale, t.ones.data(), d);
                     }});
  }
  cases.push_back({"fng3", kMatrix, [&t](double *d) { fng3(t.specials.data(), &n, &m, d); }});
  cases.push_back({"fng2", 1, [&t](double *out) {
                     fng2(t.specials.data(), &n, t.y.data(), &ny, out);
                   }});
  return cases;
}

// One call into `out` (its storage kept: the same cells every time),
// prefilled with the marker, on a stack filled with `byte`.
void run_on(const Case &c, unsigned char byte, std::vector<double> &out) {
  out.assign(c.cells, testing_support::marker());
  double *d = out.data();
  on_filled_stack(byte, [&c, d] { c.run(d); });
}

::testing::AssertionResult same_bytes(const std::vector<double> &zeros,
                                      const std::vector<double> &ones) {
  for (std::size_t e = 0; e < zeros.size(); ++e)
    if (testing_support::bits_of(zeros[e]) != testing_support::bits_of(ones[e])) {
      char text[96];
      std::snprintf(text, sizeof text, "cell %zu: %016llx after zeros, %016llx after ones", e,
                    static_cast<unsigned long long>(testing_support::bits_of(zeros[e])),
                    static_cast<unsigned long long>(testing_support::bits_of(ones[e])));
      return ::testing::AssertionFailure() << text;
    }
  return ::testing::AssertionSuccess();
}

class StackContents : public ::testing::TestWithParam<Variant> {};

TEST_P(StackContents, NeverReachTheResults) {
  const Variant &v = GetParam();
  const std::vector<Case> cases =
      v.exported ? exported_cases() : internal_cases(orvandel::kernel_set(v.isa));
  // One buffer for both calls: which NaN a cell holds may follow where the
  // matrix lies, never what the stack held.
  std::vector<double> out, after_zeros;
  out.reserve(kMatrix);
  for (const Case &c : cases) {
    run_on(c, 0x00, out);
    after_zeros = out;
    run_on(c, 0xFF, out);
    EXPECT_TRUE(same_bytes(after_zeros, out)) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, StackContents,
                         ::testing::ValuesIn(testing_support::all_variants()),
                         testing_support::variant_param_name);

}  // namespace
