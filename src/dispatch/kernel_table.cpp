#include "dispatch/kernel_table.h"

// The vector kernels exist where the compiler targets x86 (x86-64 or i686);
// elsewhere every set falls back to the plain serial kernels.
#if defined(__x86_64__) || defined(__i386__)
#  define ORVANDEL_X86_KERNELS 1
#endif

namespace orvandel {

const KernelSet &kernel_set(Isa isa) {
#if defined(ORVANDEL_X86_KERNELS)
#  define ORVANDEL_SET(name, flags) \
    if (isa == Isa::name) return kKernels_##name;
  ORVANDEL_VECTOR_ISAS(ORVANDEL_SET)
#  undef ORVANDEL_SET
#endif
  (void)isa;
  return kKernelsScalar;
}

}  // namespace orvandel
