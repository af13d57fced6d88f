// Which kernels this process's calls run, for hosts to show beside their
// version (the exported routines choose the same set for every call worth
// asking about; a tiny one takes the set the build assumes).
#include "orvandel_parallel.h"
#include "parallel/kernels_once.h"

extern "C" const char *orvandel_kernel_set(void) {
  return orvandel::isa_name(orvandel::best_isa_once());
}
