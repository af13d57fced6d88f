// The correctly rounded distance's kernels, one lane at a time.
#include "distance/rounded_lanes.h"

namespace orvandel {

const RoundedKernels kRoundedScalar = {
    rounded_lanes::pairs<rounded_lanes::SplitProducts, double, 4>};

}  // namespace orvandel
