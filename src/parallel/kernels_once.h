// The threaded library asks the processor once per process: its entries
// run often on small blocks, and the answer cannot change while it runs.
#pragma once

#include "dispatch/kernel_table.h"

namespace orvandel {

inline Isa best_isa_once() {
  static const Isa isa = best_isa();  // initialized once, thread-safe
  return isa;
}

inline const KernelSet &kernels_once() { return kernel_set(best_isa_once()); }

}  // namespace orvandel
