/* Example host: loads liborvandel by file name, resolves the four routines
 * and prints the distance matrices of a small built-in table.
 *
 *   orvandel_example [path/to/liborvandel.so]
 */
#include <dlfcn.h>
#include <stdio.h>

typedef void (*fngdm_fn)(const double *, const int *, const int *, const int *,
                         const double *, double *);
typedef void (*fng2_fn)(const double *, const int *, const double *, const int *,
                        double *);
typedef void (*fng3_fn)(const double *, const int *, const int *, double *);
typedef double (*gdm_a_fn)(int, int, int, double *, int, int);

enum { N = 5, M = 3 };

/* Five objects by three variables, stored column by column. */
static double sample[N * M] = {
    /* variable 1 */ 1.0, 2.0, 4.0, 4.0, 7.0,
    /* variable 2 */ 3.0, 1.0, 1.0, 2.0, 5.0,
    /* variable 3 */ 2.0, 2.0, 3.0, 1.0, 2.0,
};
static const double weights[M] = {1.0, 1.0, 1.0};
static const char *const names[N] = {"A", "B", "C", "D", "E"};

static void print_matrix(const char *title, const double *d) {
  int r, c;
  printf("%s\n     ", title);
  for (c = 0; c < N; ++c) printf("%10s", names[c]);
  printf("\n");
  for (r = 0; r < N; ++r) {
    printf("%5s", names[r]);
    for (c = 0; c < N; ++c) printf("%10.6f", d[c * N + r]);
    printf("\n");
  }
  printf("\n");
}

int main(int argc, char **argv) {
  const char *path = argc > 1 ? argv[1] : ORVANDEL_DEFAULT_LIBRARY;
  void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return 1;
  }
  fngdm_fn fngdm = (fngdm_fn)dlsym(library, "fngdm");
  fng2_fn fng2 = (fng2_fn)dlsym(library, "fng2");
  fng3_fn fng3 = (fng3_fn)dlsym(library, "fng3");
  gdm_a_fn gdm_a = (gdm_a_fn)dlsym(library, "_Z5GDM_aiiiPdii");
  if (!fngdm || !fng2 || !fng3 || !gdm_a) {
    fprintf(stderr, "%s lacks an orvandel routine\n", path);
    return 1;
  }

  const int n = N, m = M;
  const char *titles[3] = {"GDM, metric scale", "GDM, ordinal scale", "GDM, nominal scale"};
  double d[N * N];
  int scale, i;
  for (scale = 1; scale <= 3; ++scale) {
    /* The metric and ordinal paths leave the diagonal as set here. */
    for (i = 0; i < N * N; ++i) d[i] = 0.0;
    fngdm(sample, &n, &m, &scale, weights, d);
    print_matrix(titles[scale - 1], d);
  }
  fng3(sample, &n, &m, d);
  print_matrix("Mismatch proportion (fng3)", d);

  /* Variable 1 against variable 2 as two samples. */
  double dominance;
  fng2(sample, &n, sample + N, &n, &dominance);
  printf("Dominance of variable 2 over variable 1 (fng2): %.6f\n", dominance);
  printf("Coefficient of A against E in variable 1 (GDM_a): %.6f\n",
         gdm_a(1, 5, 1, sample, 1, N));

  dlclose(library);
  return 0;
}
