// Whether AddressSanitizer or ThreadSanitizer has replaced glibc's heap: the
// process's blocks then come from the sanitizer's allocator, whose malloc and
// free are weak aliases of its interceptors.
#pragma once

#include <cstddef>

#if defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#    define ORVANDEL_SANITIZER_HEAP 1
#  endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#  define ORVANDEL_SANITIZER_HEAP 1
#endif

#if defined(ORVANDEL_SANITIZER_HEAP)
extern "C" void *__interceptor_malloc(std::size_t size);
extern "C" void __interceptor_free(void *block);
extern "C" std::size_t __sanitizer_get_current_allocated_bytes(void);
#endif
