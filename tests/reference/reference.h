// Literal scalar transcription of the four routines: the oracle that every
// kernel variant is compared against. Slow on purpose: no coefficient is
// cached and every loop runs in the documented order.
#pragma once

namespace reference {

double GDM_a(int i, int l, int j, const double *x, int scale, int n);

// Arguments by value; errno behaves as the library's does.
void fngdm(const double *x, int n, int m, int scale, const double *w, double *d);
void fng3(const double *x, int n, int m, double *d);
void fng2(const double *x, int nx, const double *y, int ny, double *out);

}  // namespace reference
