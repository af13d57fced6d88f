// Bytes the process heap has handed out and not yet taken back.
#pragma once

#include <malloc.h>

#include <cstddef>

#include "support/sanitizer_heap.h"

namespace testing_support {

inline std::size_t heap_bytes_in_use() {
#if defined(ORVANDEL_SANITIZER_HEAP)
  // glibc's counters stay at zero when its heap is not in use.
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace testing_support
