// The doubles a command's distances are computed into. Allocated without
// being set: the library writes every cell off the diagonal of an n x n
// matrix with n >= 2, and every condensed pair, so a zero-fill pass would
// only touch a few gigabytes twice (once single-threaded) for nothing. The
// runners set the cells the library leaves alone themselves (the diagonal).
#pragma once

#include <memory>
#include <vector>

namespace orvandel_cli {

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
