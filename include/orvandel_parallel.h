/* orvandel_parallel: the distance matrices of orvandel on many threads, a
 * region at a time, or from a plan prepared elsewhere, in a library of its
 * own (liborvandel_parallel). orvandel.dll / liborvandel.so keep their four
 * routines and start no threads.
 *
 * A measure and a layout are arguments, and a table goes through a plan:
 * prepared once into a flat buffer of bytes (the method chosen from the
 * data, the self-sums, a shortcut's records, the rounded mode's terms), it
 * can be copied, written, sent to another process or machine of the same
 * byte order and swept there, any region at a time, into any layout.
 * orvandel_compute does both at once for the whole matrix.
 *
 * Every cell written holds exactly the bits that fngdm / fng3 give for the
 * same input under the calling thread's rounding mode (the rounded measure:
 * the correctly rounded distance), whatever the number of threads, the
 * layout or the split into regions. Arguments are plain values. Each
 * function returns 0 on success or an errno code, and on EINVAL and ENOMEM
 * nothing has been written. On success, errno is set to EDOM when fngdm
 * would have set it for the cells computed, and left alone otherwise.
 */
#ifndef ORVANDEL_PARALLEL_H
#define ORVANDEL_PARALLEL_H

#if defined(ORVANDEL_BUILDING_PARALLEL) && !defined(_WIN32)
#  define ORVANDEL_PARALLEL_API __attribute__((visibility("default")))
#else
#  define ORVANDEL_PARALLEL_API
#endif

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Measures. */
#define ORVANDEL_GDM 1         /* fngdm's bits: literal order, or the exact shortcut where the table allows */
#define ORVANDEL_GDM_ROUNDED 2 /* the correctly rounded distance */
#define ORVANDEL_MISMATCH 3    /* fng3's mismatch proportion */

/* Layouts of a sweep's cells, 0-based rows and columns. */
#define ORVANDEL_SQUARE 1    /* pairs of rows [r0, r1) into an n x n matrix: for i in the range
                                and k > i, cells (i, k) and (k, i), and (i, i) = +0 for the
                                nominal scale and the mismatch, as fngdm and fng3 write it */
#define ORVANDEL_CONDENSED 2 /* pairs of rows [r0, r1) in scipy's condensed order: pair
                                (i, k), i < k, at out[i*n - i*(i+1)/2 + k - i - 1] */
#define ORVANDEL_BLOCK 3     /* cells (r, c) of rows [r0, r1) x columns [c0, c1), r != c, at
                                out[(c - c0)*ld + (r - r0)]; the diagonal is never written */

/* Methods a plan takes, told by orvandel_plan_info and orvandel_gdm_method. */
#define ORVANDEL_METHOD_LITERAL 0          /* the literal order, m n^3 / 2 coefficients */
#define ORVANDEL_METHOD_ORDINAL_SHORTCUT 1 /* the whole-table shortcut, O(m n^2), same bits */
#define ORVANDEL_METHOD_METRIC_SHORTCUT 2
#define ORVANDEL_METHOD_NOMINAL 3          /* scale 3 and the mismatch, O(m n^2) */
#define ORVANDEL_METHOD_ROUNDED 4          /* the correctly rounded distance, O(m n^2) */

/* Progress of a sweep: called on the calling thread only, with done and
 * total counted in cells (those off the diagonal that the sweep writes),
 * at least every 100 ms or so of work and once more when every cell is
 * written (done == total); never for a region with no cells. A non-zero
 * return stops the sweep within about that time: it returns ECANCELED,
 * and the cells written by then stay written (the result is partial; any
 * non-zero return gives ECANCELED, the last one included). */
typedef int (*orvandel_progress)(void *context, long long done, long long total);

/* bytes: the plan's own size, at most what orvandel_plan_size gave: the
 * bytes to copy, write or send. */
typedef struct {
  int measure, method, scale, n, m;
  size_t bytes;
} orvandel_plan_facts;

/* Into *bytes, the size a plan of this measure may need for any table of n
 * objects, m variables and this scale code (not read for the mismatch).
 * EINVAL for an unknown measure, bytes NULL, a negative count or n*m past
 * 2,147,483,647. */
ORVANDEL_PARALLEL_API int orvandel_plan_size(int measure, int n, int m, int scale, size_t *bytes);

/* The plan of x (n*m doubles, column by column) and w (m weights; not read
 * for the nominal scale and the mismatch) into plan: at least
 * orvandel_plan_size bytes, 8-byte aligned as malloc gives. Scale codes as
 * for fngdm (any code is accepted; not read for the mismatch). The
 * shortcut's self-sums and the rounded terms are formed under the calling
 * thread's rounding mode; the literal order's are formed by each sweep.
 * threads is checked (>= 0) and otherwise not used. EINVAL as for
 * orvandel_plan_size, for threads < 0, a buffer too small, NULL or
 * misaligned. */
ORVANDEL_PARALLEL_API int orvandel_plan_prepare(int measure, const double *x, int n, int m,
                                                int scale, const double *w, void *plan,
                                                size_t bytes, int threads);

/* What a plan is: its measure, method (ORVANDEL_METHOD_*), scale code
 * (ORVANDEL_NOMINAL for the mismatch), n, m and size in bytes. EINVAL for
 * info NULL or a plan that orvandel_plan_sweep refuses. */
ORVANDEL_PARALLEL_API int orvandel_plan_info(const void *plan, size_t bytes,
                                             orvandel_plan_facts *info);

/* The cells of a region from the plan alone, into out in the layout asked
 * for. n is the caller's count of objects, checked against the plan's;
 * out_count the doubles out holds: the region's cells must lie within them
 * (square: n*n; condensed: the pairs of rows [0, row_end); block: (c1 -
 * c0 - 1)*ld + (r1 - r0)). col_begin, col_end and ld are read for the
 * block only (ld >= max(1, r1 - r0)). threads: 1 runs on the calling
 * thread, 0 on one thread per core this process may run on, N on N threads
 * (the calling thread one of them; each computes under the caller's
 * floating-point environment). progress may be NULL. Working space: the
 * literal order's self-sums of the objects the region reads (at most n
 * doubles), on the heap. EINVAL, nothing
 * written, for a plan of another n, a bad layout, range, ld or thread
 * count, a region past out_count, out NULL for a region with cells, and a
 * plan cut short, damaged, of another version or byte order, or whose
 * fields do not agree with each other (nothing past `bytes` is read);
 * ENOMEM when the working space cannot be had; ECANCELED as above. */
ORVANDEL_PARALLEL_API int orvandel_plan_sweep(const void *plan, size_t bytes, int n, int layout,
                                              int row_begin, int row_end, int col_begin,
                                              int col_end, double *out, long long ld,
                                              size_t out_count, int threads,
                                              orvandel_progress progress, void *context);

/* The k nearest other objects of each object i in [row_begin, row_end), by
 * the plan's distance: row i - row_begin of index and distance, k entries
 * each (index[(i - row_begin) * k + r], r < k), holds them 0-based, sorted
 * by distance (+0 and -0 alike, NaN after +inf), ties to the lower index.
 * The object itself is never listed; its duplicates are, at distance 0.
 * Every distance is bit for bit the cell orvandel_plan_sweep gives for the
 * pair from the same plan, whatever the thread count and the range; a
 * range's rows are those of the whole table's answer. n, threads,
 * progress and context as for orvandel_plan_sweep, progress counted in
 * the cells of the rows (n - 1 a row, one for each pair offered to a
 * row's list). Working space: the lists' own arrays, a schedule of tiles
 * (bounded, whatever n), a double a row, and a few doubles an object (the
 * literal order's self-sums, the estimates' factors); nothing of the size
 * of the matrix. EINVAL, nothing written,
 * for k < 1 or k > n - 1, a bad range or thread count, index or distance
 * NULL for a range with rows, and a plan orvandel_plan_sweep refuses or
 * whose n is not the caller's; ENOMEM, nothing written, when the working
 * space cannot be had; ECANCELED as for orvandel_plan_sweep, with index
 * and distance holding no answer. On success, errno is set to EDOM when
 * fngdm would have set it for a cell of the rows, and left alone
 * otherwise. */
ORVANDEL_PARALLEL_API int orvandel_plan_neighbors(const void *plan, size_t bytes, int n,
                                                  int row_begin, int row_end, int k,
                                                  long long *index, double *distance, int threads,
                                                  orvandel_progress progress, void *context);

/* The whole matrix of the measure for x, w at once: the plan on the heap
 * (none for the literal order and the nominal count, which read x and w
 * where they are), then every row swept into out: square and block n*n
 * doubles (block: the diagonal left as it is), condensed n*(n-1)/2.
 * EINVAL as for orvandel_plan_size and orvandel_plan_sweep; ENOMEM when the
 * plan or the working space cannot be had; ECANCELED as above. */
ORVANDEL_PARALLEL_API int orvandel_compute(int measure, const double *x, int n, int m, int scale,
                                           const double *w, int layout, double *out,
                                           size_t out_count, int threads,
                                           orvandel_progress progress, void *context);

/* The threads a call given `threads` may run on: threads itself for N > 0,
 * for 0 the cores this process may run on (its CPU affinity), as the
 * entries above count them; 0 for threads < 0, which they refuse. A host
 * that runs work of its own beside the library's (formatting its output)
 * sizes it by this, not by its own count of the cores. */
ORVANDEL_PARALLEL_API int orvandel_team_size(int threads);

/* Degenerate values among the pairs of a result: NaN (of any sign or
 * payload), infinite, and finite outside [0, 1] (-0 is not). */
typedef struct {
  long long nan, infinite, outside;
} orvandel_degenerate;

/* Into *counts, the degenerate values among the pairs of the region of out
 * that orvandel_plan_sweep writes with the same n, layout, range, ld and
 * out_count, each pair read once: square, cell (i, k) of each pair i < k
 * of rows [r0, r1) (both cells hold the same bits once swept); condensed,
 * those pairs; block, the block's cells off the diagonal, a pair with both
 * cells in the block read at (r, c), r < c. One pass on `threads` threads
 * as for a sweep (1: the calling thread); out is only read, and a value
 * read raises no floating-point flag. EINVAL, counts untouched, for counts
 * NULL and whatever orvandel_plan_sweep refuses of these arguments (the
 * plan aside); ENOMEM when the team's working space cannot be had. */
ORVANDEL_PARALLEL_API int orvandel_count_degenerate(int n, int layout, int row_begin, int row_end,
                                                    int col_begin, int col_end,
                                                    const double *out, long long ld,
                                                    size_t out_count, int threads,
                                                    orvandel_degenerate *counts);

/* The method fngdm takes for the table x, w on this scale (the rounded
 * measure aside), told without computing it or taking storage, in O(m n)
 * on the calling thread, into *method: a host can tell a long literal run
 * from a short one before it starts. Tables of fewer than two objects and
 * scale codes other than 1, 2 and 3 are told literal. EINVAL for method
 * NULL, a negative count or n*m past 2,147,483,647. */
ORVANDEL_PARALLEL_API int orvandel_gdm_method(const double *x, int n, int m, int scale,
                                              const double *w, int *method);

/* The name of the instruction set whose kernels this process's calls run:
 * "scalar", "sse2", "avx2", "fma" or "avx512" (the sets this build has,
 * the widest the processor and operating system run), a string that lives
 * as long as the library. The exported routines take the same set for any
 * call worth asking the processor about, and for a tiny table the set the
 * build assumes (SSE2 on x86); every set gives the same bits. */
ORVANDEL_PARALLEL_API const char *orvandel_kernel_set(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ORVANDEL_PARALLEL_H */
