// orvandel's C++ API: header-only, over the four routines of liborvandel
// (orvandel.h) and, for more than one thread, liborvandel_parallel
// (orvandel_parallel.h).
//
//   orvandel::TableView x(data, rows, columns);            // column-major
//   orvandel::DistanceMatrix d = orvandel::gdm(x, orvandel::Scale::ordinal, weights);
//   double d01 = d(0, 1);
//   std::vector<double> pairs = d.condensed();           // scipy's pdist order
//
// Every argument is checked before the library is called, and a bad one
// throws orvandel::input_error (a std::invalid_argument) with the message the
// Python package gives. The results are the bits of the C routines: the
// matrix is what fngdm / fng3 write, with 0 on the diagonal.
//
// Threads: Options::threads = 1 (the default) calls fngdm / fng3 on the
// calling thread; 0 (one thread per core) or N threads call the threaded
// library, which needs linking orvandel::parallel (CMake) or
// orvandel_parallel (pkg-config): both define ORVANDEL_WITH_PARALLEL for
// their users. Without it, threads other than 1 throw input_error. Every
// translation unit of a program should see the same setting.
#ifndef ORVANDEL_HPP
#define ORVANDEL_HPP

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "orvandel.h"
#if defined(ORVANDEL_WITH_PARALLEL)
#  include "orvandel_parallel.h"
#endif

namespace orvandel {

// The scale of every variable of a call; the values are the library's codes.
enum class Scale : int { metric = 1, ordinal = 2, nominal = 3 };

// How the caller's table lies in memory: variables one after another
// (column-major, as the library takes it) or objects one after another.
enum class Layout { column_major, row_major };

// A bad argument, found before any call into the library.
class input_error : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

namespace detail {

inline constexpr long long kIntMax = std::numeric_limits<int>::max();
inline constexpr int kMaxThreads = 4096;

inline void check_product(std::ptrdiff_t a, std::ptrdiff_t b, const char *what) {
  const long long product = static_cast<long long>(a) * static_cast<long long>(b);
  if (product > kIntMax)
    throw input_error(std::string(what) + ": " + std::to_string(a) + " x " + std::to_string(b) +
                      " = " + std::to_string(product) + " is past the library's limit of " +
                      std::to_string(kIntMax));
}

inline void check_count(long long value, long long high, const char *name) {
  if (value < 0 || value > high)
    throw input_error(std::string(name) + " = " + std::to_string(value) + " is outside 0.." +
                      std::to_string(high));
}

}  // namespace detail

// The caller's table of rows (objects) by columns (variables), not copied
// and never changed. The data must outlive the view.
class TableView {
 public:
  TableView(const double *data, std::ptrdiff_t rows, std::ptrdiff_t columns,
            Layout layout = Layout::column_major)
      : data_(data), rows_(rows), columns_(columns), layout_(layout) {
    if (rows < 0) throw input_error("x has " + std::to_string(rows) + " rows");
    if (columns < 0) throw input_error("x has " + std::to_string(columns) + " columns");
    if (data == nullptr && rows > 0 && columns > 0) throw input_error("x is a null pointer");
  }

  const double *data() const { return data_; }
  std::ptrdiff_t rows() const { return rows_; }
  std::ptrdiff_t columns() const { return columns_; }
  Layout layout() const { return layout_; }

  // Row i's value of column j, both from 0.
  double operator()(std::ptrdiff_t i, std::ptrdiff_t j) const {
    return layout_ == Layout::column_major ? data_[j * rows_ + i] : data_[i * columns_ + j];
  }

 private:
  const double *data_;
  std::ptrdiff_t rows_;
  std::ptrdiff_t columns_;
  Layout layout_;
};

// An n x n matrix of distances that owns its doubles, stored column by
// column as the library writes it (the matrix is symmetric).
class DistanceMatrix {
 public:
  explicit DistanceMatrix(std::ptrdiff_t n = 0)
      : n_(n), cells_(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0) {}

  std::ptrdiff_t size() const { return n_; }
  double operator()(std::ptrdiff_t r, std::ptrdiff_t c) const { return cells_[index(r, c)]; }
  double &operator()(std::ptrdiff_t r, std::ptrdiff_t c) { return cells_[index(r, c)]; }
  const double *data() const { return cells_.data(); }
  double *data() { return cells_.data(); }

  // The pairs i < k, i outer and k inner: scipy's pdist order, n(n-1)/2 values.
  std::vector<double> condensed() const {
    std::vector<double> pairs;
    pairs.reserve(n_ > 1 ? static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_ - 1) / 2 : 0);
    for (std::ptrdiff_t i = 0; i < n_; ++i)
      for (std::ptrdiff_t k = i + 1; k < n_; ++k) pairs.push_back((*this)(i, k));
    return pairs;
  }

 private:
  std::size_t index(std::ptrdiff_t r, std::ptrdiff_t c) const {
    return static_cast<std::size_t>(c * n_ + r);
  }

  std::ptrdiff_t n_;
  std::vector<double> cells_;
};

struct Options {
  // Options{N} is N threads; not an aggregate, so that a braced list of
  // weights never reads as options.
  Options(int thread_count = 1) : threads(thread_count) {}  // NOLINT(google-explicit-constructor)

  // 1: the C routines on the calling thread; 0: one thread per core; N: N
  // threads (0 and N need the threaded library). The bits are the same.
  int threads;
  // The correctly rounded mode (needs the threaded library): each cell the
  // exact distance of the stored numbers rounded once, in O(m n^2); the last
  // bits may differ from the literal order of fngdm. The mismatch proportion
  // is rounded once already, so mismatch gives the same cells either way.
  bool rounded = false;
};

namespace detail {

// The table as the library takes it: the caller's doubles when they are
// column-major, else a column-major copy.
inline void check_table(const TableView &x) {
  check_product(x.rows(), x.columns(), "x has too many cells");
  check_product(x.rows(), x.rows(), "x has too many rows for an n x n matrix");
}

class ColumnMajor {
 public:
  explicit ColumnMajor(const TableView &x) : view_(x) {
    check_table(x);
    if (x.layout() == Layout::row_major) {
      copy_.resize(static_cast<std::size_t>(x.rows()) * static_cast<std::size_t>(x.columns()));
      for (std::ptrdiff_t j = 0; j < x.columns(); ++j)
        for (std::ptrdiff_t i = 0; i < x.rows(); ++i)
          copy_[static_cast<std::size_t>(j * x.rows() + i)] = x(i, j);
    }
  }
  const double *data() const {
    return view_.layout() == Layout::row_major ? copy_.data() : view_.data();
  }
  int n() const { return static_cast<int>(view_.rows()); }
  int m() const { return static_cast<int>(view_.columns()); }

 private:
  const TableView &view_;
  std::vector<double> copy_;
};

inline void check_threads(const Options &options) {
  check_count(options.threads, kMaxThreads, "threads");
#if !defined(ORVANDEL_WITH_PARALLEL)
  if (options.threads != 1)
    throw input_error("threads other than 1 need liborvandel_parallel: link orvandel::parallel "
                      "(CMake) or orvandel_parallel (pkg-config)");
  if (options.rounded)
    throw input_error("the rounded mode needs liborvandel_parallel: link orvandel::parallel "
                      "(CMake) or orvandel_parallel (pkg-config)");
#endif
}

// fngdm and fng3 report a failed allocation only through errno.
inline void throw_if_out_of_memory(int error) {
  if (error == ENOMEM) throw std::bad_alloc();
}

inline void throw_threaded_error(int status) {
  if (status == 0) return;
  throw_if_out_of_memory(status);
  throw std::system_error(status, std::generic_category(), "liborvandel_parallel");
}

inline void set_diagonal_zero(DistanceMatrix &d) {
  for (std::ptrdiff_t i = 0; i < d.size(); ++i) d(i, i) = 0.0;
}

inline const std::vector<double> &weights_for(const std::vector<double> &weights, std::ptrdiff_t m) {
  if (static_cast<std::ptrdiff_t>(weights.size()) != m)
    throw input_error("weights has " + std::to_string(weights.size()) + " entries for " +
                      std::to_string(m) + " variables (columns of x)");
  for (double w : weights)
    if (!std::isfinite(w)) throw input_error("weights must be finite numbers");
  return weights;
}

inline void check_scale(Scale scale) {
  if (scale != Scale::metric && scale != Scale::ordinal && scale != Scale::nominal)
    throw input_error("scale must be metric, ordinal or nominal, not the code " +
                      std::to_string(static_cast<int>(scale)));
}

// The doubles of an n x n matrix.
inline std::size_t cells_of(int n) { return static_cast<std::size_t>(n) * static_cast<std::size_t>(n); }

inline DistanceMatrix gdm_of(const TableView &x, Scale scale, const std::vector<double> &w,
                             const Options &options) {
  check_scale(scale);
  check_threads(options);
  const ColumnMajor table(x);
  DistanceMatrix d(x.rows());
  const int n = table.n(), m = table.m(), code = static_cast<int>(scale);
  if (options.rounded) {
#if defined(ORVANDEL_WITH_PARALLEL)
    throw_threaded_error(orvandel_compute(ORVANDEL_GDM_ROUNDED, table.data(), n, m, code,
                                          w.data(), ORVANDEL_SQUARE, d.data(), detail::cells_of(n),
                                          options.threads, nullptr, nullptr));
#endif
  } else if (options.threads == 1) {
    const int saved = errno;
    errno = 0;
    fngdm(table.data(), &n, &m, &code, w.data(), d.data());
    const int error = errno;
    throw_if_out_of_memory(error);
    if (error == 0) errno = saved;
  } else {
#if defined(ORVANDEL_WITH_PARALLEL)
    throw_threaded_error(orvandel_compute(ORVANDEL_GDM, table.data(), n, m, code, w.data(),
                                          ORVANDEL_SQUARE, d.data(), detail::cells_of(n), options.threads,
                                          nullptr, nullptr));
#endif
  }
  set_diagonal_zero(d);
  return d;
}

}  // namespace detail

// The generalized distance matrix of the rows of x, all columns on one
// scale, weighted by one finite weight per column.
inline DistanceMatrix gdm(const TableView &x, Scale scale, const std::vector<double> &weights,
                          const Options &options = {}) {
  if (scale == Scale::nominal)
    throw input_error("weights do not apply to the nominal scale");
  return detail::gdm_of(x, scale, detail::weights_for(weights, x.columns()), options);
}

// The same with every weight 1 (the nominal scale takes no weights).
inline DistanceMatrix gdm(const TableView &x, Scale scale = Scale::metric,
                          const Options &options = {}) {
  detail::check_table(x);
  return detail::gdm_of(x, scale, std::vector<double>(static_cast<std::size_t>(x.columns()), 1.0),
                        options);
}

// The share of the columns in which two rows differ (a NaN differs from
// everything), for every pair of rows.
inline DistanceMatrix mismatch(const TableView &x, const Options &options = {}) {
  detail::check_threads(options);
  const detail::ColumnMajor table(x);
  DistanceMatrix d(x.rows());
  const int n = table.n(), m = table.m();
  if (options.threads == 1) {
    fng3(table.data(), &n, &m, d.data());
  } else {
#if defined(ORVANDEL_WITH_PARALLEL)
    detail::throw_threaded_error(orvandel_compute(ORVANDEL_MISMATCH, table.data(), n, m,
                                                  ORVANDEL_NOMINAL, nullptr, ORVANDEL_SQUARE,
                                                  d.data(), detail::cells_of(n), options.threads, nullptr,
                                                  nullptr));
#endif
  }
  detail::set_diagonal_zero(d);
  return d;
}

// The dominance of sample y over sample x, in [-1, +1].
inline double dominance(const double *x, std::ptrdiff_t nx, const double *y, std::ptrdiff_t ny) {
  for (const auto &[values, count, name] : {std::tuple{x, nx, "x"}, std::tuple{y, ny, "y"}}) {
    if (count < 0) throw input_error(std::string(name) + " has " + std::to_string(count) + " values");
    if (count > detail::kIntMax)
      throw input_error(std::string(name) + " has " + std::to_string(count) +
                        " values, past the library's limit of " + std::to_string(detail::kIntMax));
    if (values == nullptr && count > 0) throw input_error(std::string(name) + " is a null pointer");
  }
  const int cx = static_cast<int>(nx), cy = static_cast<int>(ny);
  double out = 0.0;
  fng2(x, &cx, y, &cy, &out);
  return out;
}

inline double dominance(const std::vector<double> &x, const std::vector<double> &y) {
  return dominance(x.data(), static_cast<std::ptrdiff_t>(x.size()), y.data(),
                   static_cast<std::ptrdiff_t>(y.size()));
}

// The comparison coefficient a(i, l, j) of row i against row l in column j,
// all counted from 0: GDM_a of the library.
inline double coefficient(const TableView &x, std::ptrdiff_t i, std::ptrdiff_t l, std::ptrdiff_t j,
                          Scale scale) {
  detail::check_scale(scale);
  detail::check_count(i, x.rows() - 1, "i");
  detail::check_count(l, x.rows() - 1, "l");
  detail::check_count(j, x.columns() - 1, "j");
  // GDM_a reads only the two cells: handed a column of those two, it gives
  // the coefficient whatever the layout of the caller's table.
  double pair[2] = {x(i, j), x(l, j)};
  return GDM_a(1, i == l ? 1 : 2, 1, pair, static_cast<int>(scale), 2);
}

}  // namespace orvandel

#endif  // ORVANDEL_HPP
