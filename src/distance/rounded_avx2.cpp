// The correctly rounded distance's kernels on AVX2 without fused
// multiply-add: four lanes a vector, exact products by splitting.
#include "distance/rounded_lanes.h"

#if defined(__x86_64__) || defined(__i386__)
namespace orvandel {

const RoundedKernels kRoundedAvx2 = {
    rounded_lanes::pairs<rounded_lanes::SplitProducts, rounded_lanes::v4d, 3>};

}  // namespace orvandel
#endif
