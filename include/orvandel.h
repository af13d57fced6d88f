/* orvandel: distance measures for data tables.
 *
 * Four routines. fngdm, fng2 and fng3 take every argument by address, in the
 * style of a foreign-function host; GDM_a takes plain values and returns its
 * result. Counts and codes are 32-bit signed integers, tables are arrays of
 * doubles stored column by column (the object index varies fastest).
 *
 * No routine validates its arguments: the caller keeps every address valid,
 * sizes every array, and keeps n*m and n*n (nx*ny for fng2) within
 * 2,147,483,647. No routine keeps state, allocates beyond its own call, starts
 * threads or prints anything; all of them may be called from several threads
 * at once, each call on its own output arrays.
 */
#ifndef ORVANDEL_H
#define ORVANDEL_H

#if defined(ORVANDEL_BUILDING_LIBRARY)
#  if defined(_WIN32)
#    define ORVANDEL_API
#  else
#    define ORVANDEL_API __attribute__((visibility("default")))
#  endif
#else
#  define ORVANDEL_API
#endif

/* Scale codes of fngdm and GDM_a. Any other code is accepted and gives
 * NaN (see fngdm). */
#define ORVANDEL_METRIC 1  /* comparison by difference */
#define ORVANDEL_ORDINAL 2 /* comparison by sign */
#define ORVANDEL_NOMINAL 3 /* comparison by equality */

#ifdef __cplusplus
extern "C" {
#endif

/* Generalized distance matrix of n objects by m variables.
 * x: n*m doubles, column by column. scale: ORVANDEL_METRIC, ORVANDEL_ORDINAL
 * or ORVANDEL_NOMINAL;
 * any other code gives NaN off the diagonal. w: m weights (not read for
 * scale 3). d: n*n doubles, written off the diagonal; scale 3 also writes
 * +0.0 on the diagonal, the other codes leave the diagonal untouched.
 * errno: EDOM when a pair's product of self-sums is negative or NaN, ENOMEM
 * when the self-sum array cannot be allocated (every off-diagonal cell is
 * then NaN); otherwise untouched.
 * Tables on which every term and partial sum of the sums is exact (ordinal
 * data with integer or power-of-two-multiple weights, metric tables of
 * integers or of multiples of one power of two, within bounds checked on
 * the bit patterns) take a closed form in O(m*n^2) with the same bits. As a
 * deliberate choice that path uses off-diagonal cells of d as working space
 * between writing them and writing their distances: it reads back only what
 * the same call wrote, never the caller's contents, never touches the
 * diagonal, and still takes no storage beyond the one block of n doubles
 * (and the stack). */
ORVANDEL_API void fngdm(const double *x, const int *n, const int *m,
                        const int *scale, const double *w, double *d);

/* Dominance coefficient of sample y over sample x, in [-1, +1], written to
 * *out: 2*G/(N - T) - 1 with G the pairs where y > x, T the tied pairs and N
 * all pairs. +0.0 when there are no untied pairs or a count is <= 0. */
ORVANDEL_API void fng2(const double *x, const int *nx, const double *y,
                       const int *ny, double *out);

/* Nominal mismatch proportion of every pair of objects: the share of the m
 * variables in which two objects differ (NaN differs from everything).
 * Writes every cell of d, +0.0 on the diagonal. m = 0 gives NaN off the
 * diagonal, m < 0 gives 1. */
ORVANDEL_API void fng3(const double *x, const int *n, const int *m, double *d);

#ifdef __cplusplus
} /* extern "C" */

/* Comparison coefficient of object i against object l (both from 1) in
 * variable j (from 1) of the n-row matrix x: x_i - x_l for scale 1, the sign
 * of the comparison for scale 2 (-1 when either is NaN), +1 for equal and -1
 * for unequal values for scale 3, and the quiet NaN 0x7FF8000000000000 for
 * any other scale. C++ linkage: the exported name encodes the parameters
 * (_Z5GDM_aiiiPdii), so a C host resolves it by that name. */
ORVANDEL_API double GDM_a(int i, int l, int j, double *x, int scale, int n);
#endif

#endif /* ORVANDEL_H */
