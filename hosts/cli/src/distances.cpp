/*
 * Maps and unmaps the allocator's large blocks as private anonymous pages, bypassing the heap.
 */
#include "distances.h"

#include <sys/mman.h>

namespace orvandel_cli {

void *large_block(std::size_t bytes) {
  void *block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  ::madvise(block, bytes, MADV_HUGEPAGE);  // a hint: without huge pages, small ones
#endif
  return block;
}

// A size smaller than was mapped would leave the tail mapped.
void release_large_block(void *block, std::size_t bytes) noexcept { ::munmap(block, bytes); }

}  // namespace orvandel_cli
