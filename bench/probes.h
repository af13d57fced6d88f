// Ceilings of this core measured in the same run as the kernels they bound:
// independent multiply-add pairs at each register width, the divider's
// square roots and divisions, and a streaming write of a matrix.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace probes {

// Register widths this processor and its operating system run (128, 256,
// 512 bits), narrowest first.
std::vector<int> widths();

// Terms per second, a term being one multiply and one add of one double
// lane, on `accumulators` independent chains of registers `bits` wide.
double multiply_add_rate(int bits);

// Pairs per second of a square root and a division per double lane.
double sqrt_divide_rate(int bits);

// Bytes per second written over `bytes` of memory already faulted in:
// plain stores (as std::fill) and non-temporal stores, each its best run.
struct WriteRates {
  double plain, streaming;
};
WriteRates write_rate(double *buffer, std::size_t count);

// One pass of each kind of write over count doubles.
void fill_plain(double *buffer, std::size_t count, double value);
void fill_streaming(double *buffer, std::size_t count, double value);

// The least time of `repeats` calls of fn, in seconds (wall clock).
double best_seconds(const std::function<void()> &fn, int repeats, double at_least = 0.0);

}  // namespace probes
