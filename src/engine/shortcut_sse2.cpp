// SSE2 kernels of the whole-table shortcut (built with -msse2). The plain
// serial version is shortcut_scalar.cpp.
#include "engine/shortcut_kernels.h"

#if defined(__SSE2__)
#  include "simd/shortcut_vector.h"
#  include "simd/tiles.h"
#  include "simd/vec_sse2.h"

namespace orvandel {

const ShortcutKernels kShortcutSse2 = {
    shortcut_vector::ordinal_row<VecSse2, tiles::kShortcutVecs>,
    shortcut_vector::metric_row<VecSse2, tiles::kShortcutVecs>,
    shortcut_vector::close_row<VecSse2>,
};

}  // namespace orvandel
#endif
