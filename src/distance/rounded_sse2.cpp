// The correctly rounded distance's kernels on SSE2: two lanes a vector,
// exact products by splitting.
#include "distance/rounded_lanes.h"

#if defined(__x86_64__) || defined(__i386__)
namespace orvandel {

const RoundedKernels kRoundedSse2 = {
    rounded_lanes::pairs<rounded_lanes::SplitProducts, rounded_lanes::v2d, 4>};

}  // namespace orvandel
#endif
