// Every routine, through the exported entry and through each kernel
// variant, entered with the stack misaligned by 4, 8 or 12 bytes gives the
// bits of an ordinary call.
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "dispatch/isa.h"
#include "dispatch/kernel_table.h"
#include "distance/gdm_matrix.h"
#include "distance/nominal_matrix.h"
#include "orvandel.h"
#include "sample/dominance.h"
#include "stack_shift.h"
#include "support/random_data.h"
#include "support/variants.h"

namespace {

using testing_support::DataKind;
using testing_support::Variant;

// Shift 0 goes through the same assembly with the alignment GCC keeps, so a failure there points
// at the passing of arguments or results rather than at the misalignment.
constexpr int kShifts[] = {0, 4, 8, 12};

// Holds a whole address only where pointers are 32 bits wide, as on i686; a wider one would lose
// its upper half in the cast.
std::uint32_t word(const void *address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
}
// Takes the int arguments, while pointers go to the overload above. An argument must fit one stack
// word: a double would convert to int here without an error and reach the routine as the wrong
// bits.
std::uint32_t word(int value) { return static_cast<std::uint32_t>(value); }

// routine(args...) with the stack `shift` bytes off on entry; shift 0 is the
// alignment GCC itself keeps.
template <class Result, class... Parameters, class... Arguments>
Result shifted_call(Result (*routine)(Parameters...), int shift, Arguments... arguments) {
  // The arguments are not converted to the parameter types, so the count is all that is checked
  // here; order and kind are up to the caller. A reference parameter is given as a pointer, since
  // cdecl passes both as an address.
  static_assert(sizeof...(Parameters) == sizeof...(Arguments));
  // Braced initializers are evaluated left to right, and the words lie in parameter order, first
  // argument lowest, which is how the assembly copies them to the stack. At least one argument is
  // needed, as an array cannot be empty.
  const std::uint32_t words[] = {word(arguments)...};
  const void *target = reinterpret_cast<const void *>(routine);
  // A double comes back on the x87 stack and has to be taken off by a caller that knows of it. The
  // other branch returns nothing, so Result is either double or void.
  if constexpr (std::is_same_v<Result, double>)
    return call_with_stack_shift_double(target, words, sizeof...(Arguments), shift);
  else
    call_with_stack_shift(target, words, sizeof...(Arguments), shift);
}

// Compares representations, not values: 0.0 differs from -0.0, and a NaN equals only a NaN with
// the same sign and payload. The size test comes first so that memcmp stays inside both arrays.
bool same_bytes(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

class StackShift : public ::testing::Test {
 protected:
  static constexpr int kN = 37, kM = 5, kNy = 41;

  // Ties and special values, so that every branch of the kernels runs.
  const std::vector<double> x_ = testing_support::random_table(DataKind::specials, kN * kM, 11);
  const std::vector<double> y_ = testing_support::random_table(DataKind::small_integers, kNy, 12);
  const std::vector<double> w_ =
      testing_support::random_weights(testing_support::WeightKind::positive, kM, 13);
  // Small integers and unit weights: the whole-table shortcut.
  const std::vector<double> levels_ =
      testing_support::random_table(DataKind::small_integers, kN * kM, 14);
  const std::vector<double> ones_ = std::vector<double>(kM, 1.0);

  // Both sides of a comparison start from the same 0.25, so a cell that a routine leaves unwritten
  // compares equal.
  static std::vector<double> matrix() { return std::vector<double>(kN * kN, 0.25); }

  // Two matrices at the same place within a cache line, `place` cells past
  // its start: the walker begins its tiles on the lines of the cells it
  // writes, and which NaN a cell holds may follow the tiles (the compiler
  // orders the operands of a sum differently in the kernel's branches), so
  // only matrices placed alike compare byte for byte.
  struct TwoMatrices {
    std::vector<double> space;
    // From 0 to 7, as a 64-byte line holds eight doubles; the 16 spare cells of the space cover at
    // most 7 skipped to reach a line start plus at most 7 of place.
    int place;
    TwoMatrices(std::size_t cells, int place)
        : space(2 * ((cells + 7) / 8 * 8) + 16, 0.25), place(place) {}
    double *first() {
      // Skips to the next line start, or nothing if already on one. With the data 16 bytes into a
      // line, (64 - 16) / 8 = 6 cells are skipped, and place 3 makes the offset 9.
      const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(space.data());
      return space.data() + ((64 - at % 64) % 64) / sizeof(double) + place;
    }
    // The distance is the cell count rounded up to a multiple of eight, which keeps the place
    // within the line. For 37 * 37 = 1369 cells it is 1376, so the matrices do not overlap, and
    // the second ends at most at 14 + 1376 + 1369 = 2759 of 2768 cells.
    double *second() { return first() + (space.size() - 16) / 2; }
    std::vector<double> cells(double *m) const { return std::vector<double>(m, m + kN * kN); }
  };
};

// The call pushes a 4-byte return address below the argument area, so the routine sees -shift - 4
// modulo 16: 12 for shift 0, then 8, 4 and 0. With a count of 0 the null word pointer is never
// read.
TEST_F(StackShift, TrampolineMisalignsTheEntry) {
  for (int shift : kShifts)
    EXPECT_EQ(call_with_stack_shift_int(reinterpret_cast<const void *>(stack_alignment_at_entry),
                                        nullptr, 0, shift),
              (12 - shift) & 15)
        << "shift " << shift;
}

TEST_F(StackShift, ExportedRoutines) {
  const int n = kN, m = kM, ny = kNy;
  for (int shift : kShifts) {
    SCOPED_TRACE(::testing::Message() << "shift " << shift);
    for (int place = 0; place < 8; ++place) {
      for (int scale : {1, 2, 3}) {
        TwoMatrices d(kN * kN, place);
        fngdm(x_.data(), &n, &m, &scale, w_.data(), d.first());
        // A routine that used aligned SSE moves on its stack without realigning its frame would
        // fault here, ending the program instead of failing the comparison below.
        shifted_call(fngdm, shift, x_.data(), &n, &m, &scale, w_.data(), d.second());
        EXPECT_TRUE(same_bytes(d.cells(d.first()), d.cells(d.second())))
            << "fngdm, scale " << scale << ", place " << place;
      }
      for (int scale : {1, 2}) {
        TwoMatrices d(kN * kN, place);
        fngdm(levels_.data(), &n, &m, &scale, ones_.data(), d.first());
        shifted_call(fngdm, shift, levels_.data(), &n, &m, &scale, ones_.data(), d.second());
        EXPECT_TRUE(same_bytes(d.cells(d.first()), d.cells(d.second())))
            << "fngdm shortcut, scale " << scale << ", place " << place;
      }
    }
    // These two are allocated separately and may lie at different places within a line, so the
    // byte comparison also needs results that do not depend on placement.
    std::vector<double> aligned = matrix(), misaligned = matrix();
    fng3(x_.data(), &n, &m, aligned.data());
    shifted_call(fng3, shift, x_.data(), &n, &m, misaligned.data());
    EXPECT_TRUE(same_bytes(aligned, misaligned)) << "fng3";

    std::vector<double> aligned_out(1), misaligned_out(1);
    fng2(x_.data(), &n, y_.data(), &ny, aligned_out.data());
    shifted_call(fng2, shift, x_.data(), &n, y_.data(), &ny, misaligned_out.data());
    EXPECT_TRUE(same_bytes(aligned_out, misaligned_out)) << "fng2";

    // GDM_a is given a pointer to non-const, but x_ is a const object, so the cast holds only
    // while the routine just reads the table.
    double *x = const_cast<double *>(x_.data());
    for (int scale : {1, 2, 3, 4}) {
      const std::vector<double> direct{GDM_a(2, 9, 3, x, scale, n)};
      // Here the scalars are passed by value and the result returns through the x87 stack, unlike
      // the routines above, which take addresses and write to memory.
      const std::vector<double> through{shifted_call(GDM_a, shift, 2, 9, 3, x, scale, n)};
      EXPECT_TRUE(same_bytes(direct, through)) << "GDM_a, scale " << scale;
    }
  }
}

TEST_F(StackShift, EveryKernelVariant) {
  for (const Variant &variant : testing_support::all_variants()) {
    // The exported entries have their own test above; this one hands a kernel set straight to the
    // internal routines.
    if (variant.exported) continue;
    const orvandel::Isa isa = variant.isa;
    for (int shift : kShifts) {
      SCOPED_TRACE(::testing::Message() << orvandel::isa_name(isa) << ", shift " << shift);
      const orvandel::KernelSet &kernels = orvandel::kernel_set(isa);
      // Every place within a line: each sets the tiles apart differently.
      for (int place = 0; place < 8; ++place)
        for (int scale : {1, 2}) {
          TwoMatrices d(kN * kN, place);
          orvandel::gdm_matrix(kernels, x_.data(), kN, kM, scale, w_.data(), d.first());
          // The direct call passes the kernel set itself and this one its address, which is the
          // word that a reference parameter receives.
          shifted_call(orvandel::gdm_matrix, shift, &kernels, x_.data(), kN, kM, scale,
                       w_.data(), d.second());
          EXPECT_TRUE(same_bytes(d.cells(d.first()), d.cells(d.second())))
              << "gdm_matrix, scale " << scale << ", place " << place;
          TwoMatrices e(kN * kN, place);
          orvandel::gdm_matrix(kernels, levels_.data(), kN, kM, scale, ones_.data(), e.first());
          shifted_call(orvandel::gdm_matrix, shift, &kernels, levels_.data(), kN, kM, scale,
                       ones_.data(), e.second());
          EXPECT_TRUE(same_bytes(e.cells(e.first()), e.cells(e.second())))
              << "gdm_matrix shortcut, scale " << scale << ", place " << place;
        }
      std::vector<double> aligned = matrix(), misaligned = matrix();
      orvandel::nominal_gdm_matrix(orvandel::kernel_set(isa), x_.data(), kN, kM, aligned.data());
      shifted_call(orvandel::nominal_gdm_matrix, shift, &orvandel::kernel_set(isa), x_.data(), kN, kM,
                   misaligned.data());
      EXPECT_TRUE(same_bytes(aligned, misaligned)) << "nominal_gdm_matrix";

      // Both are filled anew so that no cell still holds a result of nominal_gdm_matrix.
      aligned = matrix(), misaligned = matrix();
      orvandel::mismatch_matrix(orvandel::kernel_set(isa), x_.data(), kN, kM, aligned.data());
      shifted_call(orvandel::mismatch_matrix, shift, &orvandel::kernel_set(isa), x_.data(), kN, kM, misaligned.data());
      EXPECT_TRUE(same_bytes(aligned, misaligned)) << "mismatch_matrix";

      std::vector<double> aligned_out(1), misaligned_out(1);
      orvandel::dominance(orvandel::kernel_set(isa), x_.data(), kN, y_.data(), kNy, aligned_out.data());
      shifted_call(orvandel::dominance, shift, &orvandel::kernel_set(isa), x_.data(), kN, y_.data(), kNy,
                   misaligned_out.data());
      EXPECT_TRUE(same_bytes(aligned_out, misaligned_out)) << "dominance";
    }
  }
}

}  // namespace
