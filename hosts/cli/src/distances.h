// The doubles a command's distances are computed into. Allocated without
// being set: the library writes every cell off the diagonal of an n x n
// matrix with n >= 2, and every condensed pair, so a zero-fill pass would
// only touch a few gigabytes twice (once single-threaded) for nothing. The
// runners set the cells the library leaves alone themselves (the diagonal).
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace orvandel_cli {

inline constexpr std::size_t kLargeBytes = std::size_t{64} << 20;

// Anonymous memory of `bytes` (past kLargeBytes), throwing std::bad_alloc
// when there is none; and its release.
void *large_block(std::size_t bytes);
void release_large_block(void *block, std::size_t bytes) noexcept;

// An allocator whose value-initialisation leaves doubles as they come.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <typename U>
  UnsetAllocator(const UnsetAllocator<U> &) noexcept {}

  // Large blocks come straight from the kernel, in huge pages where it has
  // them: the library's threads then fault a gigabyte matrix in with a few
  // hundred faults instead of a quarter of a million, and it is given back
  // as fast.
  T *allocate(std::size_t count) {
    if (count > kLargeBytes / sizeof(T)) return static_cast<T *>(large_block(count * sizeof(T)));
    return std::allocator<T>::allocate(count);
  }
  void deallocate(T *block, std::size_t count) noexcept {
    if (count > kLargeBytes / sizeof(T)) release_large_block(block, count * sizeof(T));
    else std::allocator<T>::deallocate(block, count);
  }

  template <typename U>
  void construct(U *place) noexcept {
    ::new (static_cast<void *>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U *place, Args &&...args) {
    ::new (static_cast<void *>(place)) U(std::forward<Args>(args)...);
  }
};

using Distances = std::vector<double, UnsetAllocator<double>>;

}  // namespace orvandel_cli
