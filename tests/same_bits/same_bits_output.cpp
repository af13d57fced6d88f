// Runs a fixed, seeded set of calls of the four exported routines and writes
// every result, as raw bytes, to the file named by its argument. Built for
// Linux and for Windows: the two files must be identical.
//
// The set runs under each rounding mode, and once more with the x87 unit set
// to single precision, which must change nothing: the library computes in
// SSE2 doubles.
//
// Every byte is written as computed but for one thing the library leaves
// open: the sign and payload of a NaN distance that fngdm computes with scale
// code 1 or 2. Where two NaNs meet in a sum or product, the processor keeps
// the first operand's, and compilers for the two platforms order the
// operands of such commutative operations differently; these cells are
// written as the standard quiet NaN.
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "orvandel.h"

namespace {

// Untouched output cells keep this quiet NaN.
constexpr std::uint64_t kMarkerBits = 0x7FF8C0FFEE000001ull;

double from_bits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Values made from integer draws only (the generator's sequence is fixed by
// the C++ standard), each exactly representable: no rounding in the inputs.
class Inputs {
 public:
  explicit Inputs(std::uint64_t seed) : draw_(seed) {}

  double small_integer() { return static_cast<double>(draw_() % 4); }
  double wide() {
    const auto mantissa = static_cast<std::int64_t>(draw_() >> 11) - (std::int64_t{1} << 52);
    return std::ldexp(static_cast<double>(mantissa), static_cast<int>(draw_() % 200) - 152);
  }
  double special() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    switch (draw_() % 14) {
      case 0: return std::numeric_limits<double>::quiet_NaN();
      case 1: return inf;
      case 2: return -inf;
      case 3: return 0.0;
      case 4: return -0.0;
      case 5: return std::numeric_limits<double>::denorm_min();
      case 6: return std::numeric_limits<double>::max();
      case 7: return 1.0;
      default: return wide();
    }
  }
  double weight(int kind) {
    switch (kind) {
      case 0: return 1.0;
      case 1: return std::ldexp(static_cast<double>(draw_() % 1000 + 1), -9);
      default: return std::ldexp(static_cast<double>(draw_() % 1000) - 500.0, -8);
    }
  }
  std::vector<double> table(int kind, int count) {
    std::vector<double> values(static_cast<std::size_t>(count > 0 ? count : 0));
    for (double &v : values) v = kind == 0 ? small_integer() : kind == 1 ? wide() : special();
    return values;
  }

 private:
  std::mt19937_64 draw_;
};

class Output {
 public:
  void add(const double *values, std::size_t count) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(values);
    bytes_.insert(bytes_.end(), bytes, bytes + count * sizeof(double));
  }
  void add(std::int32_t value) {
    unsigned char bytes[4];
    for (int b = 0; b < 4; ++b) bytes[b] = static_cast<unsigned char>(value >> (8 * b));
    bytes_.insert(bytes_.end(), bytes, bytes + 4);
  }
  bool write(const char *path) const {
    std::FILE *file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes_.data(), 1, bytes_.size(), file) == bytes_.size();
    return std::fclose(file) == 0 && written;
  }

 private:
  std::vector<unsigned char> bytes_;
};

std::vector<double> marked(int cells) {
  return std::vector<double>(static_cast<std::size_t>(cells > 0 ? cells : 1), from_bits(kMarkerBits));
}

bool is_nan_bits(std::uint64_t bits) { return (bits & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull; }

void standardize_computed_nans(std::vector<double> &d) {
  for (double &cell : d) {
    std::uint64_t bits;
    std::memcpy(&bits, &cell, sizeof bits);
    if (is_nan_bits(bits) && bits != kMarkerBits) cell = from_bits(0x7FF8000000000000ull);
  }
}

// errno after a call, as a code of its own: 0 untouched, 1 EDOM, 2 other.
std::int32_t errno_class() { return errno == 0 ? 0 : errno == EDOM ? 1 : 2; }

void run_set(Output &out) {
  Inputs in(20240611);
  for (int n : {1, 2, 3, 7, 16, 33})
    for (int m : {0, 1, 3, 8})
      for (int data_kind = 0; data_kind < 3; ++data_kind) {
        const std::vector<double> x = in.table(data_kind, n * m);
        std::vector<double> w(static_cast<std::size_t>(m));
        const int weight_kind = (n + m + data_kind) % 3;
        for (double &v : w) v = in.weight(weight_kind);
        for (int scale : {1, 2, 3, 0, 5}) {
          std::vector<double> d = marked(n * n);
          errno = 0;
          fngdm(x.data(), &n, &m, &scale, w.data(), d.data());
          if (scale == 1 || scale == 2) standardize_computed_nans(d);
          out.add(d.data(), d.size());
          out.add(errno_class());
        }
        std::vector<double> d = marked(n * n);
        fng3(x.data(), &n, &m, d.data());
        out.add(d.data(), d.size());
        if (m > 0) {
          double *cells = const_cast<double *>(x.data());
          for (int scale : {1, 2, 3, 4})
            for (int i = 1; i <= n && i <= 5; ++i)
              for (int l = 1; l <= n && l <= 5; ++l) {
                const double a = GDM_a(i, l, m, cells, scale, n);
                out.add(&a, 1);
              }
        }
      }
  const int sizes[][2] = {{0, 3}, {3, -1}, {1, 1}, {5, 9}, {17, 40}, {130, 67}};
  for (const auto &size : sizes)
    for (int data_kind = 0; data_kind < 3; ++data_kind) {
      const std::vector<double> x = in.table(data_kind, size[0]);
      const std::vector<double> y = in.table(data_kind, size[1]);
      double result = from_bits(kMarkerBits);
      fng2(x.data(), &size[0], y.data(), &size[1], &result);
      out.add(&result, 1);
    }
}

#if defined(__i386__) || defined(__x86_64__)
unsigned short x87_control() {
  unsigned short word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}
void set_x87_control(unsigned short word) { __asm__ volatile("fldcw %0" : : "m"(word)); }
#endif

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FILE\n", argv[0]);
    return 2;
  }
  Output out;
  const int saved_rounding = std::fegetround();
  for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    if (std::fesetround(mode) != 0 || std::fegetround() != mode) {
      std::fprintf(stderr, "cannot set rounding mode %d\n", mode);
      return 1;
    }
    run_set(out);
  }
  std::fesetround(saved_rounding);
#if defined(__i386__) || defined(__x86_64__)
  const unsigned short saved_x87 = x87_control();
  set_x87_control(static_cast<unsigned short>(saved_x87 & ~0x0300u));  // 24-bit significands
  run_set(out);
  set_x87_control(saved_x87);
#endif
  if (!out.write(argv[1])) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
