/* orvandel_parallel: the generalized distance and mismatch matrices on many
 * threads, or a range of rows at a time, in a library of its own
 * (liborvandel_parallel). orvandel.dll / liborvandel.so keep their four
 * routines and start no threads.
 *
 * Every cell written holds exactly the bits that fngdm / fng3 give for the
 * same input under the calling thread's rounding mode, whatever the number of
 * threads or the split into row ranges. Arguments are plain values. Each
 * function returns 0 on success or an errno code without writing anything:
 * EINVAL for a negative count, threads < 0, a bad row range or n*n or n*m
 * past 2,147,483,647; ENOMEM when the self-sum array (n doubles) cannot be
 * had. A thread that cannot be started is no error: the threads that run
 * take over its rows (EAGAIN is never returned). On success, errno is set
 * to EDOM when fngdm would have set it for the cells computed, and left
 * alone otherwise. threads = 0 means one thread per core this process may
 * run on; the calling thread is one of the team, and every thread computes
 * under the caller's floating-point environment (rounding mode included).
 * The row-range functions run on the calling thread alone.
 *
 * Tables that take fngdm's whole-table shortcut take it here too (every
 * entry, the blocks and plans below included). A row
 * range short of the whole matrix then keeps its working space in a heap
 * block of about n*17 doubles (n > 24); if that block cannot be had, the
 * range is computed by the literal-order kernels instead, with the same
 * bits and no error.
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

/* The whole matrix d (n*n doubles), as fngdm writes it. */
ORVANDEL_PARALLEL_API int orvandel_gdm_threaded(const double *x, int n, int m, int scale,
                                                const double *w, double *d, int threads);

/* Only the pairs (i, k) with row_begin <= i < row_end and i < k, 0-based,
 * written to cells (i, k) and (k, i) of d (n*n doubles), plus the diagonal
 * cells of those rows where fngdm writes the diagonal (scale 3). Row ranges
 * that cover 0..n once give, merged, the whole matrix. */
ORVANDEL_PARALLEL_API int orvandel_gdm_rows(const double *x, int n, int m, int scale,
                                            const double *w, int row_begin, int row_end,
                                            double *d);

/* The whole matrix d, as fng3 writes it. */
ORVANDEL_PARALLEL_API int orvandel_mismatch_threaded(const double *x, int n, int m,
                                                     double *d, int threads);

/* Rows [row_begin, row_end) as orvandel_gdm_rows describes, as fng3 gives them. */
ORVANDEL_PARALLEL_API int orvandel_mismatch_rows(const double *x, int n, int m,
                                                 int row_begin, int row_end, double *d);

/* Blocks of the matrix, for spreading one matrix over processes or machines
 * that each hold only x, w, the self-sums and their own block.
 *
 * orvandel_gdm_self_sums: the n self-sums S_i of fngdm's scale codes other
 * than 3 into s (n doubles), the same bits as fngdm forms; nothing is written
 * for scale 3, whose blocks need none. threads as for orvandel_gdm_threaded.
 *
 * orvandel_gdm_block / orvandel_mismatch_block: the cells (r, c) of the
 * fngdm / fng3 matrix with row_begin <= r < row_end and col_begin <= c <
 * col_end (0-based), r != c, into block[(c - col_begin) * ld + (r -
 * row_begin)], every cell the bits of fngdm / fng3. The block may lie
 * anywhere, on the diagonal or across it; a pair whose two cells both lie
 * in it is computed once. Diagonal cells and the rows past row_end -
 * row_begin of each column are not written. s is what
 * orvandel_gdm_self_sums gave for the same x, n, m, scale and w (not read
 * for scale 3). They run on the calling thread and take no storage. Besides
 * the errors above, EINVAL for a bad column range, ld < max(1, row_end -
 * row_begin) or ld * (col_end - col_begin) past 2,147,483,647. */
ORVANDEL_PARALLEL_API int orvandel_gdm_self_sums(const double *x, int n, int m, int scale,
                                                 const double *w, double *s, int threads);

ORVANDEL_PARALLEL_API int orvandel_gdm_block(const double *x, int n, int m, int scale,
                                             const double *w, const double *s, int row_begin,
                                             int row_end, int col_begin, int col_end,
                                             double *block, int ld);

ORVANDEL_PARALLEL_API int orvandel_mismatch_block(const double *x, int n, int m, int row_begin,
                                                  int row_end, int col_begin, int col_end,
                                                  double *block, int ld);

/* Plans: a table prepared once (the method chosen from the data, the
 * self-sums, and the shortcut's per-object records or, for the literal
 * order, the table and weights themselves) into a flat buffer of bytes with
 * no pointers inside. It can be copied, written, sent to another process or
 * machine of the same byte order and swept there with nothing else: the
 * blocks it gives hold the bits of fngdm for the same input.
 *
 * orvandel_plan_size: into *bytes, the size a plan of any table of n
 * objects, m variables and this scale code may need. orvandel_plan_prepare
 * writes the plan of x, w into plan (bytes at least that size, 8-byte
 * aligned as malloc gives); threads as for orvandel_gdm_threaded. The
 * self-sums are formed under the preparing thread's rounding mode.
 * orvandel_plan_block: the cells of the block, exactly as
 * orvandel_gdm_block writes them, from the plan alone; errno EDOM as there.
 * A plan of another version, another byte order, cut short or damaged
 * anywhere is refused with EINVAL before anything is written, and nothing
 * past `bytes` is read. Counts and blocks as for orvandel_gdm_block. */
ORVANDEL_PARALLEL_API int orvandel_plan_size(int n, int m, int scale, size_t *bytes);

ORVANDEL_PARALLEL_API int orvandel_plan_prepare(const double *x, int n, int m, int scale,
                                                const double *w, void *plan, size_t bytes,
                                                int threads);

ORVANDEL_PARALLEL_API int orvandel_plan_block(const void *plan, size_t bytes, int row_begin,
                                              int row_end, int col_begin, int col_end,
                                              double *block, int ld);

/* The correctly rounded mode: for scale 1 and 2, every cell is the exact
 * distance of the stored numbers (0.5 - C / (2 sqrt(S_i S_k)) for the exact
 * sums of fngdm's definition) rounded once to the nearest double, in
 * O(m n^2) time: the last bits may differ from fngdm's literal order, which
 * these entries do not follow. Scale 3 gives fngdm's cells, which are rounded
 * once already. The edge cases come out as fngdm gives them: NaN and EDOM
 * for any NaN or infinity in metric data or any non-finite weight, NaN for
 * m = 0, nothing written for n <= 1, NaN and EDOM between self-sums of
 * opposite signs, an infinity or NaN beside a zero self-sum; the diagonal
 * is not written. Where fngdm overflows (values near 1e300) these give the
 * finite true value. With negative weights the error is bounded relative
 * to the sum of the terms' magnitudes rather than to the result. Under a
 * directed rounding mode each cell is within one unit in the last place of
 * the exact value (faithful), not rounded in that direction. Working space:
 * a heap block of about (9m + 12) n doubles (metric) or (2m + 15) n
 * (ordinal); ENOMEM, with nothing written, when it cannot be had. Same bits
 * for any number of threads and any block.
 *
 * orvandel_gdm_rounded_threaded: the whole matrix d (n*n doubles), threads
 * as for orvandel_gdm_threaded.
 * orvandel_gdm_rounded_rows: the pairs of rows [row_begin, row_end) as
 * orvandel_gdm_rows writes them, on the calling thread.
 * orvandel_gdm_rounded_block: the cells of a block as orvandel_gdm_block
 * lays them out, on the calling thread; each row or block call prepares the table's
 * terms afresh (O(m n) work, a sort per variable for scale 2), so blocks
 * should be large enough to be worth it, or swept from a rounded plan.
 *
 * Rounded plans: orvandel_rounded_plan_size and orvandel_rounded_plan_prepare
 * are orvandel_plan_size and orvandel_plan_prepare for the rounded mode (the
 * terms above, formed once on the calling thread; threads is checked as
 * there). The plan is swept by orvandel_plan_block like any other, its
 * blocks the cells of orvandel_gdm_rounded_block, from the plan alone. For
 * scale 3 the plan is the default plan. */
ORVANDEL_PARALLEL_API int orvandel_gdm_rounded_threaded(const double *x, int n, int m,
                                                        int scale, const double *w, double *d,
                                                        int threads);

ORVANDEL_PARALLEL_API int orvandel_gdm_rounded_rows(const double *x, int n, int m, int scale,
                                                    const double *w, int row_begin, int row_end,
                                                    double *d);

ORVANDEL_PARALLEL_API int orvandel_gdm_rounded_block(const double *x, int n, int m, int scale,
                                                     const double *w, int row_begin,
                                                     int row_end, int col_begin, int col_end,
                                                     double *block, int ld);

ORVANDEL_PARALLEL_API int orvandel_rounded_plan_size(int n, int m, int scale, size_t *bytes);

ORVANDEL_PARALLEL_API int orvandel_rounded_plan_prepare(const double *x, int n, int m, int scale,
                                                        const double *w, void *plan,
                                                        size_t bytes, int threads);

/* The pairs i < k alone, for hosts that keep only them: cell (i, k) of the
 * fngdm / fng3 matrix (0-based, i < k) into out[i*n - i*(i+1)/2 + k - i - 1],
 * row by row, n*(n-1)/2 doubles in all (scipy's condensed order, which is
 * also the column-by-column lower triangle of R's "dist"). Every value has
 * the bits of fngdm / fng3. The table's plan once, on the heap (ENOMEM,
 * nothing written, when it cannot be had), then one band of rows at a time
 * on each of the threads (as for orvandel_gdm_threaded), straight into out.
 * errno as for orvandel_gdm_threaded.
 * orvandel_gdm_rounded_condensed: the same pairs in the rounded mode, the
 * cells of orvandel_gdm_rounded_threaded, from one rounded plan. */
ORVANDEL_PARALLEL_API int orvandel_gdm_condensed(const double *x, int n, int m, int scale,
                                                 const double *w, double *out, int threads);

ORVANDEL_PARALLEL_API int orvandel_gdm_rounded_condensed(const double *x, int n, int m,
                                                         int scale, const double *w,
                                                         double *out, int threads);

ORVANDEL_PARALLEL_API int orvandel_mismatch_condensed(const double *x, int n, int m,
                                                      double *out, int threads);

/* The same pairs a range of rows at a time, on the calling thread, for a
 * host that shows its progress band by band: the pairs (i, k) with
 * row_begin <= i < row_end and i < k into their places in out (all the
 * n*(n-1)/2 doubles; nothing else is written), from a plan of either kind
 * (orvandel_plan_prepare or orvandel_rounded_plan_prepare: the bits of
 * orvandel_gdm_condensed or orvandel_gdm_rounded_condensed), or from the
 * table for the mismatch. They take no storage. EINVAL for a damaged plan
 * or a bad row range, and as for the block entries; errno EDOM as for
 * orvandel_plan_block. */
ORVANDEL_PARALLEL_API int orvandel_plan_condensed_rows(const void *plan, size_t bytes,
                                                       int row_begin, int row_end, double *out);

ORVANDEL_PARALLEL_API int orvandel_mismatch_condensed_rows(const double *x, int n, int m,
                                                           int row_begin, int row_end,
                                                           double *out);

/* The way fngdm and every entry above (the rounded ones aside) compute the
 * table x, w on this scale, told without computing it, into *method:
 * ORVANDEL_METHOD_LITERAL, the literal order, m n^3 / 2 coefficient
 * evaluations; ORVANDEL_METHOD_ORDINAL_SHORTCUT or
 * ORVANDEL_METHOD_METRIC_SHORTCUT, the whole-table shortcut of integer and
 * dyadic tables, O(m n^2) with the literal bits; ORVANDEL_METHOD_NOMINAL for
 * scale 3, O(m n^2). Tables of fewer than two objects and scale codes other
 * than 1, 2 and 3 are told literal. x and w as for fngdm (w is not read for
 * scale 3); the data is read, O(m n) work on the calling thread, nothing is
 * allocated. EINVAL for method NULL, a negative count or n*m past
 * 2,147,483,647. */
#define ORVANDEL_METHOD_LITERAL 0
#define ORVANDEL_METHOD_ORDINAL_SHORTCUT 1
#define ORVANDEL_METHOD_METRIC_SHORTCUT 2
#define ORVANDEL_METHOD_NOMINAL 3

ORVANDEL_PARALLEL_API int orvandel_gdm_method(const double *x, int n, int m, int scale,
                                              const double *w, int *method);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ORVANDEL_PARALLEL_H */
