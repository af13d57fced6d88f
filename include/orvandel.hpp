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
//
// Size: n x m must stay within 2,147,483,647. With the threaded library n is
// bounded by memory alone (a matrix past n = 46,340 is computed there, on
// the calling thread when threads is 1, with the same bits); a result that
// cannot be allocated throws std::bad_alloc before any work. Without it,
// fngdm and fng3 bound n x n too (input_error).
//
// With the threaded library, orvandel::Plan holds a table prepared once
// (its own bytes, which may be sent and read back elsewhere) and sweeps it
// into the square, condensed or block layout, any region at a time; a
// Progress callable sees the cells done on the calling thread and stops a
// sweep by returning false (orvandel::stopped is thrown, the cells written
// by then stay). Options::progress gives gdm() and mismatch() the same.
#ifndef ORVANDEL_HPP
#define ORVANDEL_HPP

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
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

namespace detail {

// count doubles, or std::bad_alloc where a size_t of bytes cannot hold them
// (a 32-bit process past n = 16,383 square): never a count that wrapped.
inline std::size_t doubles(std::ptrdiff_t a, std::ptrdiff_t b) {
  const double bytes = static_cast<double>(a) * static_cast<double>(b) * sizeof(double);
  if (bytes > static_cast<double>(std::numeric_limits<std::size_t>::max() / 2)) throw std::bad_alloc();
  return static_cast<std::size_t>(a) * static_cast<std::size_t>(b);
}

}  // namespace detail

// An n x n matrix of distances that owns its doubles, stored column by
// column as the library writes it (the matrix is symmetric). Only memory
// bounds n: std::bad_alloc for a matrix that cannot be had.
class DistanceMatrix {
 public:
  explicit DistanceMatrix(std::ptrdiff_t n = 0) : n_(n), cells_(detail::doubles(n, n), 0.0) {}

  std::ptrdiff_t size() const { return n_; }
  double operator()(std::ptrdiff_t r, std::ptrdiff_t c) const { return cells_[index(r, c)]; }
  double &operator()(std::ptrdiff_t r, std::ptrdiff_t c) { return cells_[index(r, c)]; }
  const double *data() const { return cells_.data(); }
  double *data() { return cells_.data(); }

  // The pairs i < k, i outer and k inner: scipy's pdist order, n(n-1)/2 values.
  std::vector<double> condensed() const {
    std::vector<double> pairs;
    pairs.reserve(n_ > 1 ? detail::doubles(n_, n_ - 1) / 2 : 0);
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
  // Called on the calling thread with the cells done and the cells in all,
  // at least every 100 ms or so of work and once at the end; false stops
  // the call, which throws orvandel::stopped. Needs the threaded library
  // (whatever threads is).
  std::function<bool(long long done, long long total)> progress;
};

// A call that its progress callable stopped. What it had written stays
// written (a matrix the call returns is not returned).
class stopped : public std::runtime_error {
 public:
  stopped() : std::runtime_error("stopped by its progress callable") {}
};

namespace detail {

// The table as the library takes it: the caller's doubles when they are
// column-major, else a column-major copy. Only n x m is bounded: the
// threaded library's entries take any n within it.
inline void check_table(const TableView &x) {
  check_product(x.rows(), x.columns(), "x has too many cells");
}

// fngdm and fng3 form positions in their n x n matrix from 32-bit counts.
inline void check_export_rows(const TableView &x, const char *routine) {
  const long long n = static_cast<long long>(x.rows());
  if (n * n > kIntMax)
    throw input_error("x has too many rows for " + std::string(routine) +
                      ", the one-thread routine used without liborvandel_parallel: " +
                      std::to_string(n) + " x " + std::to_string(n) + " = " +
                      std::to_string(n * n) + " is past that routine's limit of " +
                      std::to_string(kIntMax) + " on n x n (liborvandel_parallel takes any n)");
}

// Whether a call goes to the threaded library: when the options need it,
// and, when it is linked, for tables past what fngdm and fng3 take (on the
// calling thread when threads is 1, with the same bits).
inline bool threaded(const TableView &x, bool needed, const char *routine) {
  if (needed) return true;
#if defined(ORVANDEL_WITH_PARALLEL)
  (void)routine;
  const long long n = static_cast<long long>(x.rows());
  return n * n > kIntMax;
#else
  check_export_rows(x, routine);
  return false;
#endif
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
  if (options.progress)
    throw input_error("progress needs liborvandel_parallel: link orvandel::parallel "
                      "(CMake) or orvandel_parallel (pkg-config)");
#endif
}

#if defined(ORVANDEL_WITH_PARALLEL)
// The C progress function over a callable: an exception thrown by the
// callable stops the sweep and is thrown again once the sweep has returned
// (no exception crosses the library).
struct ProgressCall {
  const std::function<bool(long long, long long)> *callable;
  std::exception_ptr error;

  static int report(void *context, long long done, long long total) {
    ProgressCall &call = *static_cast<ProgressCall *>(context);
    try {
      return (*call.callable)(done, total) ? 0 : 1;
    } catch (...) {
      call.error = std::current_exception();
      return 1;
    }
  }
  orvandel_progress function() const { return *callable ? report : nullptr; }
  void *context() { return *callable ? this : nullptr; }
};
#endif

// fngdm and fng3 report a failed allocation only through errno.
inline void throw_if_out_of_memory(int error) {
  if (error == ENOMEM) throw std::bad_alloc();
}

inline void throw_threaded_error(int status) {
  if (status == 0) return;
  throw_if_out_of_memory(status);
  if (status == ECANCELED) throw stopped();
  throw std::system_error(status, std::generic_category(), "liborvandel_parallel");
}

#if defined(ORVANDEL_WITH_PARALLEL)
// A threaded call with a progress callable: the callable's own exception
// is thrown again, else the library's status is returned.
template <typename Call>
int threaded_call(const std::function<bool(long long, long long)> &callable, const Call &call) {
  ProgressCall progress{&callable, nullptr};
  const int status = call(progress.function(), progress.context());
  if (progress.error) std::rethrow_exception(progress.error);
  return status;
}
#endif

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
inline std::size_t cells_of(int n) { return doubles(n, n); }

inline DistanceMatrix gdm_of(const TableView &x, Scale scale, const std::vector<double> &w,
                             const Options &options) {
  check_scale(scale);
  check_threads(options);
  check_table(x);
  const bool on_team =
      threaded(x, options.rounded || options.threads != 1 || bool(options.progress), "fngdm");
  const ColumnMajor table(x);
  DistanceMatrix d(x.rows());
  const int n = table.n(), m = table.m(), code = static_cast<int>(scale);
  if (on_team) {
#if defined(ORVANDEL_WITH_PARALLEL)
    const int measure = options.rounded ? ORVANDEL_GDM_ROUNDED : ORVANDEL_GDM;
    throw_threaded_error(threaded_call(
        options.progress, [&](orvandel_progress progress, void *context) {
          return orvandel_compute(measure, table.data(), n, m, code, w.data(), ORVANDEL_SQUARE,
                                  d.data(), cells_of(n), options.threads, progress, context);
        }));
#endif
  } else {
    const int saved = errno;
    errno = 0;
    fngdm(table.data(), &n, &m, &code, w.data(), d.data());
    const int error = errno;
    throw_if_out_of_memory(error);
    if (error == 0) errno = saved;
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
  detail::check_table(x);
  const bool on_team = detail::threaded(x, options.threads != 1 || bool(options.progress), "fng3");
  const detail::ColumnMajor table(x);
  DistanceMatrix d(x.rows());
  const int n = table.n(), m = table.m();
  if (!on_team) {
    fng3(table.data(), &n, &m, d.data());
  } else {
#if defined(ORVANDEL_WITH_PARALLEL)
    detail::throw_threaded_error(detail::threaded_call(
        options.progress, [&](orvandel_progress progress, void *context) {
          return orvandel_compute(ORVANDEL_MISMATCH, table.data(), n, m, ORVANDEL_NOMINAL,
                                  nullptr, ORVANDEL_SQUARE, d.data(), detail::cells_of(n),
                                  options.threads, progress, context);
        }));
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

#if defined(ORVANDEL_WITH_PARALLEL)

// What a plan's cells are (the library's codes).
enum class Measure : int {
  gdm = ORVANDEL_GDM,                  // fngdm's bits
  gdm_rounded = ORVANDEL_GDM_ROUNDED,  // the correctly rounded distance
  mismatch = ORVANDEL_MISMATCH,        // fng3's mismatch proportions
};

// How a plan computes its cells (the library's codes).
enum class Method : int {
  literal = ORVANDEL_METHOD_LITERAL,
  ordinal_shortcut = ORVANDEL_METHOD_ORDINAL_SHORTCUT,
  metric_shortcut = ORVANDEL_METHOD_METRIC_SHORTCUT,
  nominal = ORVANDEL_METHOD_NOMINAL,
  rounded = ORVANDEL_METHOD_ROUNDED,
};

struct PlanInfo {
  Measure measure;
  Method method;
  int scale;  // the library's scale code (ORVANDEL_NOMINAL for the mismatch)
  std::ptrdiff_t n, m;
};

// How a plan is swept: threads as in Options (the threaded library's team,
// 1 on the calling thread), and the progress callable.
struct SweepOptions {
  SweepOptions(int thread_count = 1) : threads(thread_count) {}  // NOLINT(google-explicit-constructor)
  int threads;
  std::function<bool(long long done, long long total)> progress;
};

// Each object's k nearest others (Plan::neighbors): row i of rows [r0, r1)
// lists its k at [(i - r0) * k, (i - r0 + 1) * k) of index (rows of the
// table from 0) and distance, nearest first, ties to the lower index.
struct Neighbors {
  std::ptrdiff_t r0 = 0, r1 = 0, k = 0;
  std::vector<long long> index;
  std::vector<double> distance;

  long long neighbor(std::ptrdiff_t i, std::ptrdiff_t rank) const {
    return index[static_cast<std::size_t>((i - r0) * k + rank)];
  }
  double d(std::ptrdiff_t i, std::ptrdiff_t rank) const {
    return distance[static_cast<std::size_t>((i - r0) * k + rank)];
  }
};

// A table prepared once: its plan's bytes, owned, which may be written,
// sent and read back elsewhere (Plan::from_bytes), and swept any region at
// a time into the square, condensed or block layout. Every cell holds the
// bits of the matrix the plan was prepared for.
class Plan {
 public:
  // The generalized distance of the rows of x (Measure::gdm or
  // gdm_rounded), one finite weight per column; the nominal scale takes no
  // weights.
  Plan(const TableView &x, Scale scale, const std::vector<double> &weights,
       Measure measure = Measure::gdm) {
    detail::check_scale(scale);
    if (measure == Measure::mismatch) throw input_error("the mismatch takes no scale: Plan::mismatch");
    if (scale == Scale::nominal && !weights.empty())
      throw input_error("weights do not apply to the nominal scale");
    const std::vector<double> ones(static_cast<std::size_t>(x.columns()), 1.0);
    prepare(x, static_cast<int>(measure), static_cast<int>(scale),
            scale == Scale::nominal ? ones : detail::weights_for(weights, x.columns()));
  }

  // The mismatch proportions of the rows of x.
  static Plan mismatch(const TableView &x) {
    Plan plan;
    plan.prepare(x, ORVANDEL_MISMATCH, ORVANDEL_NOMINAL, {});
    return plan;
  }

  // A plan's bytes from elsewhere, copied and checked: input_error for bytes
  // the library refuses (cut short, damaged, another version or byte order,
  // fields that do not agree).
  static Plan from_bytes(const void *bytes, std::size_t size) {
    Plan plan;
    plan.words_.assign(size / 8 + 1, 0);
    if (size > 0 && bytes != nullptr) std::memcpy(plan.words_.data(), bytes, size);
    plan.size_ = size;
    plan.read_info();
    return plan;
  }

  // The bytes, to write or send.
  const void *data() const { return words_.data(); }
  std::size_t size() const { return size_; }

  const PlanInfo &info() const { return info_; }
  std::ptrdiff_t n() const { return info_.n; }

  // The whole matrix, 0 on the diagonal as gdm() and mismatch() give it.
  DistanceMatrix square(const SweepOptions &options = {}) const {
    DistanceMatrix d(info_.n);
    sweep_square(d.data(), detail::cells_of(static_cast<int>(info_.n)), 0, info_.n, options);
    detail::set_diagonal_zero(d);
    return d;
  }

  // The pairs i < k in scipy's condensed order, n(n-1)/2 values.
  std::vector<double> condensed(const SweepOptions &options = {}) const {
    std::vector<double> pairs(info_.n > 1 ? detail::doubles(info_.n, info_.n - 1) / 2 : 0);
    sweep_condensed(pairs.data(), pairs.size(), 0, info_.n, options);
    return pairs;
  }

  // Rows [r0, r1) by columns [c0, c1), column by column (ld = r1 - r0);
  // the diagonal cells stay 0.
  std::vector<double> block(std::ptrdiff_t r0, std::ptrdiff_t r1, std::ptrdiff_t c0,
                            std::ptrdiff_t c1, const SweepOptions &options = {}) const {
    check_range(r0, r1, "rows");
    check_range(c0, c1, "columns");
    const std::ptrdiff_t ld = r1 - r0 > 1 ? r1 - r0 : 1;
    std::vector<double> cells(static_cast<std::size_t>(ld) * static_cast<std::size_t>(c1 - c0), 0.0);
    sweep_block(cells.data(), cells.size(), ld, r0, r1, c0, c1, options);
    return cells;
  }

  // Each object's k nearest others, from the plan without its matrix: the
  // distances the cells of square() hold, bit for bit (orvandel_plan_neighbors).
  // input_error for k outside 1..n-1; rows [r0, r1) alone with the second form.
  Neighbors neighbors(std::ptrdiff_t k, const SweepOptions &options = {}) const {
    return neighbors(k, 0, info_.n, options);
  }
  Neighbors neighbors(std::ptrdiff_t k, std::ptrdiff_t r0, std::ptrdiff_t r1,
                      const SweepOptions &options = {}) const {
    check_range(r0, r1, "rows");
    detail::check_count(options.threads, detail::kMaxThreads, "threads");
    if (info_.n < 2)
      throw input_error("k = " + std::to_string(k) + ": a table of " + std::to_string(info_.n) +
                        (info_.n == 1 ? " object has" : " objects has") + " no neighbours to list");
    if (k < 1 || k > info_.n - 1)
      throw input_error("k = " + std::to_string(k) + " is outside 1.." +
                        std::to_string(info_.n - 1) + ": each of the " + std::to_string(info_.n) +
                        " objects has " + std::to_string(info_.n - 1) + " others");
    Neighbors lists;
    lists.r0 = r0, lists.r1 = r1, lists.k = k;
    lists.index.resize(static_cast<std::size_t>(r1 - r0) * static_cast<std::size_t>(k));
    lists.distance.resize(lists.index.size());
    detail::throw_threaded_error(detail::threaded_call(
        options.progress, [&](orvandel_progress progress, void *context) {
          return orvandel_plan_neighbors(words_.data(), size_, static_cast<int>(info_.n),
                                         static_cast<int>(r0), static_cast<int>(r1),
                                         static_cast<int>(k), lists.index.data(),
                                         lists.distance.data(), options.threads, progress,
                                         context);
        }));
    return lists;
  }

  // The same into the caller's doubles (count of them): the pairs of rows
  // [r0, r1) into an n x n matrix (square) or the condensed pairs, or a
  // block with its leading dimension ld; cells outside the region are left
  // as they are.
  void sweep_square(double *out, std::size_t count, std::ptrdiff_t r0, std::ptrdiff_t r1,
                    const SweepOptions &options = {}) const {
    check_range(r0, r1, "rows");
    sweep(ORVANDEL_SQUARE, r0, r1, 0, 0, out, 0, count, options);
  }
  void sweep_condensed(double *out, std::size_t count, std::ptrdiff_t r0, std::ptrdiff_t r1,
                       const SweepOptions &options = {}) const {
    check_range(r0, r1, "rows");
    sweep(ORVANDEL_CONDENSED, r0, r1, 0, 0, out, 0, count, options);
  }
  void sweep_block(double *out, std::size_t count, std::ptrdiff_t ld, std::ptrdiff_t r0,
                   std::ptrdiff_t r1, std::ptrdiff_t c0, std::ptrdiff_t c1,
                   const SweepOptions &options = {}) const {
    check_range(r0, r1, "rows");
    check_range(c0, c1, "columns");
    if (ld < (r1 - r0 > 1 ? r1 - r0 : 1))
      throw input_error("ld = " + std::to_string(ld) + " is less than the block's " +
                        std::to_string(r1 - r0) + " rows");
    sweep(ORVANDEL_BLOCK, r0, r1, c0, c1, out, ld, count, options);
  }

 private:
  Plan() = default;

  void prepare(const TableView &x, int measure, int scale, const std::vector<double> &w) {
    const detail::ColumnMajor table(x);
    std::size_t bytes = 0;
    detail::throw_threaded_error(orvandel_plan_size(measure, table.n(), table.m(), scale, &bytes));
    words_.assign(bytes / 8 + 1, 0);
    size_ = bytes;
    detail::throw_threaded_error(orvandel_plan_prepare(measure, table.data(), table.n(), table.m(),
                                                       scale, w.empty() ? nullptr : w.data(),
                                                       words_.data(), size_, 1));
    read_info();
  }

  void read_info() {
    orvandel_plan_facts facts;
    if (orvandel_plan_info(words_.data(), size_, &facts) != 0)
      throw input_error("the bytes are no plan of this library (cut short, damaged, of another "
                        "version or byte order, or with fields that do not agree)");
    info_ = PlanInfo{static_cast<Measure>(facts.measure), static_cast<Method>(facts.method),
                     facts.scale, facts.n, facts.m};
    // The plan's own bytes, past which the buffer held working space.
    size_ = facts.bytes;
    words_.resize(size_ / 8 + 1);
  }

  void check_range(std::ptrdiff_t begin, std::ptrdiff_t end, const char *what) const {
    if (begin < 0 || end < begin || end > info_.n)
      throw input_error(std::string(what) + " " + std::to_string(begin) + ".." +
                        std::to_string(end) + " are not within 0.." + std::to_string(info_.n));
  }

  void sweep(int layout, std::ptrdiff_t r0, std::ptrdiff_t r1, std::ptrdiff_t c0,
             std::ptrdiff_t c1, double *out, std::ptrdiff_t ld, std::size_t count,
             const SweepOptions &options) const {
    detail::check_count(options.threads, detail::kMaxThreads, "threads");
    const int status = detail::threaded_call(
        options.progress, [&](orvandel_progress progress, void *context) {
          return orvandel_plan_sweep(words_.data(), size_, static_cast<int>(info_.n), layout,
                                     static_cast<int>(r0), static_cast<int>(r1),
                                     static_cast<int>(c0), static_cast<int>(c1), out, ld, count,
                                     options.threads, progress, context);
        });
    if (status == EINVAL)
      throw input_error("the region needs more than the " + std::to_string(count) +
                        " doubles given");
    detail::throw_threaded_error(status);
  }

  std::vector<std::uint64_t> words_;  // 8-byte aligned
  std::size_t size_ = 0;
  PlanInfo info_{};
};

#endif  // ORVANDEL_WITH_PARALLEL

}  // namespace orvandel

#endif  // ORVANDEL_HPP
