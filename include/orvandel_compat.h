/* orvandel_compat: the threaded library's entries of the release before,
 * kept for one more release as wrappers over the entries of
 * orvandel_parallel.h, each one a measure and a layout of orvandel_compute
 * or orvandel_plan_sweep. Deprecated: new code calls those. A program that
 * still calls these on purpose defines ORVANDEL_ALLOW_DEPRECATED before
 * including this header to be spared the compiler's warnings.
 *
 * They give the same bits and take the same arguments as before, with the
 * same errors: EINVAL, nothing written, for a negative count, threads < 0,
 * a bad row or column range, ld < max(1, rows), and n*n (the whole-matrix
 * and row entries) or n*m past 2,147,483,647; ENOMEM, nothing written, when
 * their working space cannot be had: now the table's plan on the heap (none
 * for the literal order and the nominal count) and, for the literal order
 * but in orvandel_gdm_block, the self-sums of the objects its region reads.
 * errno EDOM as for orvandel_parallel.h.
 *
 * Two entries of the release before changed their arguments under their
 * own names and are in orvandel_parallel.h: orvandel_plan_size and
 * orvandel_plan_prepare take the measure first. Plans of the release
 * before are refused (another version). */
#ifndef ORVANDEL_COMPAT_H
#define ORVANDEL_COMPAT_H

#include "orvandel_parallel.h"

#if defined(ORVANDEL_ALLOW_DEPRECATED) || defined(ORVANDEL_BUILDING_PARALLEL) || \
    !(defined(__GNUC__) || defined(__clang__))
#  define ORVANDEL_DEPRECATED
#else
#  define ORVANDEL_DEPRECATED __attribute__((deprecated("see orvandel_parallel.h")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The whole matrix d (n*n doubles) as fngdm / fng3 write it:
 * orvandel_compute with ORVANDEL_SQUARE. */
ORVANDEL_DEPRECATED ORVANDEL_PARALLEL_API int orvandel_gdm_threaded(const double *x, int n, int m,
                                                                    int scale, const double *w,
                                                                    double *d, int threads);
ORVANDEL_DEPRECATED ORVANDEL_PARALLEL_API int orvandel_mismatch_threaded(const double *x, int n,
                                                                         int m, double *d,
                                                                         int threads);
ORVANDEL_DEPRECATED ORVANDEL_PARALLEL_API int orvandel_gdm_rounded_threaded(
    const double *x, int n, int m, int scale, const double *w, double *d, int threads);

/* The pairs of rows [row_begin, row_end) into d (n*n doubles), on the
 * calling thread: ORVANDEL_SQUARE of those rows. */
ORVANDEL_DEPRECATED ORVANDEL_PARALLEL_API int orvandel_gdm_rows(const double *x, int n, int m,
                                                                int scale, const double *w,
                                                                int row_begin, int row_end,
                                                                double *d);
ORVANDEL_DEPRECATED ORVANDEL_PARALLEL_API int orvandel_mismatch_rows(const double *x, int n, int m,
                                                                     int row_begin, int row_end,
                                                                     double *d);
ORVANDEL_DEPRECATED ORVANDEL_PARALLEL_API int orvandel_gdm_rounded_rows(
    const double *x, int n, int m, int scale, const double *w, int row_begin, int row_end,
    double *d);

/* The n self-sums of fngdm's scale codes other than 3 into s (n doubles);
 * nothing for scale 3. */
ORVANDEL_DEPRECATED ORVANDEL_PARALLEL_API int orvandel_gdm_self_sums(const double *x, int n, int m,
                                                                     int scale, const double *w,
                                                                     double *s, int threads);

/* A block, on the calling thread: ORVANDEL_BLOCK of those rows and
 * columns. s: orvandel_gdm_self_sums of the same table (the literal order
 * reads the self-sums of the block's objects from it; nothing else does).
 * The literal order and the mismatch take no storage. */
ORVANDEL_DEPRECATED ORVANDEL_PARALLEL_API int orvandel_gdm_block(
    const double *x, int n, int m, int scale, const double *w, const double *s, int row_begin,
    int row_end, int col_begin, int col_end, double *block, int ld);
ORVANDEL_DEPRECATED ORVANDEL_PARALLEL_API int orvandel_mismatch_block(
    const double *x, int n, int m, int row_begin, int row_end, int col_begin, int col_end,
    double *block, int ld);
ORVANDEL_DEPRECATED ORVANDEL_PARALLEL_API int orvandel_gdm_rounded_block(
    const double *x, int n, int m, int scale, const double *w, int row_begin, int row_end,
    int col_begin, int col_end, double *block, int ld);

/* A block of a plan: orvandel_plan_sweep with ORVANDEL_BLOCK (the region
 * itself, which the caller sized, bounds what is written). */
ORVANDEL_DEPRECATED ORVANDEL_PARALLEL_API int orvandel_plan_block(const void *plan, size_t bytes,
                                                                  int row_begin, int row_end,
                                                                  int col_begin, int col_end,
                                                                  double *block, int ld);

/* orvandel_plan_size and orvandel_plan_prepare with ORVANDEL_GDM_ROUNDED. */
ORVANDEL_DEPRECATED ORVANDEL_PARALLEL_API int orvandel_rounded_plan_size(int n, int m, int scale,
                                                                         size_t *bytes);
ORVANDEL_DEPRECATED ORVANDEL_PARALLEL_API int orvandel_rounded_plan_prepare(
    const double *x, int n, int m, int scale, const double *w, void *plan, size_t bytes,
    int threads);

/* The pairs alone, n*(n-1)/2 doubles: orvandel_compute with
 * ORVANDEL_CONDENSED. */
ORVANDEL_DEPRECATED ORVANDEL_PARALLEL_API int orvandel_gdm_condensed(const double *x, int n, int m,
                                                                     int scale, const double *w,
                                                                     double *out, int threads);
ORVANDEL_DEPRECATED ORVANDEL_PARALLEL_API int orvandel_gdm_rounded_condensed(
    const double *x, int n, int m, int scale, const double *w, double *out, int threads);
ORVANDEL_DEPRECATED ORVANDEL_PARALLEL_API int orvandel_mismatch_condensed(const double *x, int n,
                                                                          int m, double *out,
                                                                          int threads);

/* The condensed pairs of rows [row_begin, row_end), on the calling thread.
 * orvandel_plan_condensed_rows cannot hold a plan's n against the caller's
 * buffer, so it refuses every plan with EINVAL: use orvandel_plan_sweep
 * with ORVANDEL_CONDENSED, which takes the caller's n and out_count. */
ORVANDEL_DEPRECATED ORVANDEL_PARALLEL_API int orvandel_plan_condensed_rows(const void *plan,
                                                                           size_t bytes,
                                                                           int row_begin,
                                                                           int row_end,
                                                                           double *out);
ORVANDEL_DEPRECATED ORVANDEL_PARALLEL_API int orvandel_mismatch_condensed_rows(
    const double *x, int n, int m, int row_begin, int row_end, double *out);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ORVANDEL_COMPAT_H */
