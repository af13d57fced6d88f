// The threaded library asks the processor once per process: its entries
// run often on small blocks, and the answer cannot change while it runs.
#pragma once

#include "dispatch/isa.h"

namespace orvandel {

inline Isa best_isa_once() {
  static const Isa isa = best_isa();  // initialized once, thread-safe
  return isa;
}

}  // namespace orvandel
