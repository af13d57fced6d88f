// AVX2 kernels of the whole-table shortcut (built with -mavx2). The plain
// serial version is shortcut_scalar.cpp.
#include "engine/shortcut_kernels.h"

#if defined(__AVX2__)
#  include "simd/shortcut_vector.h"
#  include "simd/tiles.h"
#  include "simd/vec_avx2.h"

namespace orvandel {

const ShortcutKernels kShortcutAvx2 = {
    shortcut_vector::ordinal_row<VecAvx2, tiles::kShortcutVecs>,
    shortcut_vector::metric_row<VecAvx2, tiles::kShortcutVecs>,
    shortcut_vector::close_row<VecAvx2>,
};

}  // namespace orvandel
#endif
