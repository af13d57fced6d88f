/*
 * Measures the rates the CPU reaches on this machine: multiply-add terms, square-root-and-divide
 * pairs and memory writes, along with a general best-of timer. Callers first ask widths() which
 * vector widths the CPU supports, then pass one of them to the rate functions, which pick a probe
 * built for that width. Each arithmetic probe is a tight loop over an iteration count, and
 * rate_of() lengthens that count until a run is long enough to time, then keeps the fastest. Probe
 * results end in a volatile sink so that the work stays in the program. The write probes time
 * whole fills of a buffer supplied by the caller and overwrite its contents.
 */
#include "probes.h"

#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace probes {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The factor is read from memory the compiler cannot see through, so that
// no product folds away; 1.0 keeps every value finite and normal.
volatile double g_factor = 1.0;
// The assembly probes load this through its address at run time, so their factor is 1.0 and each
// product adds exactly 1.0 to a lane.
const double g_one = 1.0;
// Written with each probe's result; a volatile store has to happen, so the compiler must keep the
// call that produced the value.
volatile double g_sink;

// Sets every lane to v. The lane count comes from the size of T, for example 32 / 8 = 4 for v4d.
// Forced inlining gives the code the instruction set of the calling probe and avoids passing a
// wide vector across a call.
template <class T>
inline __attribute__((always_inline)) T splat(double v) {
  T t;
  for (std::size_t i = 0; i < sizeof(T) / sizeof(double); ++i) t[i] = v;
  return t;
}

// Adds the lanes of one vector into a scalar, inlined for the same reason as splat.
template <class T>
inline __attribute__((always_inline)) double lane_sum(const T &t) {
  double s = 0.0;
  for (std::size_t i = 0; i < sizeof(T) / sizeof(double); ++i) s += t[i];
  return s;
}

// Terms in the kernels' pattern: a product of two registers (no chain), added
// into one of K independent accumulators. Written in assembly so that the
// compiler neither folds nor reorders it; 128- and 256-bit forms are VEX
// encoded, as the kernels' are.
__attribute__((target("sse2"))) double madd_128(long iterations) {
  alignas(16) double out[2];
  asm volatile(
      "xorpd %%xmm0, %%xmm0\n\t"
      "movapd %%xmm0, %%xmm1\n\tmovapd %%xmm0, %%xmm2\n\tmovapd %%xmm0, %%xmm3\n\t"
      "movapd %%xmm0, %%xmm4\n\tmovapd %%xmm0, %%xmm5\n\t"
      "movsd (%1), %%xmm15\n\tunpcklpd %%xmm15, %%xmm15\n\tmovapd %%xmm15, %%xmm14\n\t"
      "1:\n\t"
        "movapd %%xmm15, %%xmm6\n\t"
        "mulpd %%xmm14, %%xmm6\n\t"
        "addpd %%xmm6, %%xmm0\n\t"
        "movapd %%xmm15, %%xmm7\n\t"
        "mulpd %%xmm14, %%xmm7\n\t"
        "addpd %%xmm7, %%xmm1\n\t"
        "movapd %%xmm15, %%xmm8\n\t"
        "mulpd %%xmm14, %%xmm8\n\t"
        "addpd %%xmm8, %%xmm2\n\t"
        "movapd %%xmm15, %%xmm9\n\t"
        "mulpd %%xmm14, %%xmm9\n\t"
        "addpd %%xmm9, %%xmm3\n\t"
        "movapd %%xmm15, %%xmm10\n\t"
        "mulpd %%xmm14, %%xmm10\n\t"
        "addpd %%xmm10, %%xmm4\n\t"
        "movapd %%xmm15, %%xmm11\n\t"
        "mulpd %%xmm14, %%xmm11\n\t"
        "addpd %%xmm11, %%xmm5\n\t"
        "movapd %%xmm15, %%xmm6\n\t"
        "mulpd %%xmm14, %%xmm6\n\t"
        "addpd %%xmm6, %%xmm0\n\t"
        "movapd %%xmm15, %%xmm7\n\t"
        "mulpd %%xmm14, %%xmm7\n\t"
        "addpd %%xmm7, %%xmm1\n\t"
        "movapd %%xmm15, %%xmm8\n\t"
        "mulpd %%xmm14, %%xmm8\n\t"
        "addpd %%xmm8, %%xmm2\n\t"
        "movapd %%xmm15, %%xmm9\n\t"
        "mulpd %%xmm14, %%xmm9\n\t"
        "addpd %%xmm9, %%xmm3\n\t"
        "movapd %%xmm15, %%xmm10\n\t"
        "mulpd %%xmm14, %%xmm10\n\t"
        "addpd %%xmm10, %%xmm4\n\t"
        "movapd %%xmm15, %%xmm11\n\t"
        "mulpd %%xmm14, %%xmm11\n\t"
        "addpd %%xmm11, %%xmm5\n\t"
        "movapd %%xmm15, %%xmm6\n\t"
        "mulpd %%xmm14, %%xmm6\n\t"
        "addpd %%xmm6, %%xmm0\n\t"
        "movapd %%xmm15, %%xmm7\n\t"
        "mulpd %%xmm14, %%xmm7\n\t"
        "addpd %%xmm7, %%xmm1\n\t"
        "movapd %%xmm15, %%xmm8\n\t"
        "mulpd %%xmm14, %%xmm8\n\t"
        "addpd %%xmm8, %%xmm2\n\t"
        "movapd %%xmm15, %%xmm9\n\t"
        "mulpd %%xmm14, %%xmm9\n\t"
        "addpd %%xmm9, %%xmm3\n\t"
        "movapd %%xmm15, %%xmm10\n\t"
        "mulpd %%xmm14, %%xmm10\n\t"
        "addpd %%xmm10, %%xmm4\n\t"
        "movapd %%xmm15, %%xmm11\n\t"
        "mulpd %%xmm14, %%xmm11\n\t"
        "addpd %%xmm11, %%xmm5\n\t"
        "movapd %%xmm15, %%xmm6\n\t"
        "mulpd %%xmm14, %%xmm6\n\t"
        "addpd %%xmm6, %%xmm0\n\t"
        "movapd %%xmm15, %%xmm7\n\t"
        "mulpd %%xmm14, %%xmm7\n\t"
        "addpd %%xmm7, %%xmm1\n\t"
        "movapd %%xmm15, %%xmm8\n\t"
        "mulpd %%xmm14, %%xmm8\n\t"
        "addpd %%xmm8, %%xmm2\n\t"
        "movapd %%xmm15, %%xmm9\n\t"
        "mulpd %%xmm14, %%xmm9\n\t"
        "addpd %%xmm9, %%xmm3\n\t"
        "movapd %%xmm15, %%xmm10\n\t"
        "mulpd %%xmm14, %%xmm10\n\t"
        "addpd %%xmm10, %%xmm4\n\t"
        "movapd %%xmm15, %%xmm11\n\t"
        "mulpd %%xmm14, %%xmm11\n\t"
        "addpd %%xmm11, %%xmm5\n\t"
      "dec %0\n\tjnz 1b\n\t"
      "addpd %%xmm1, %%xmm0\n\tmovupd %%xmm0, (%2)\n\t"
      : "+r"(iterations)
      : "r"(&g_one), "r"(out)
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
        "xmm10", "xmm11", "xmm14", "xmm15", "memory", "cc");
  // Only the first two accumulators are folded into the result, which serves as a sink and not as
  // a total; the volatile assembly does the other additions regardless. One iteration gives 4 + 4
  // = 8 per lane, so 16 here.
  return out[0] + out[1];
}
// The same four rounds over six accumulators as madd_128, with four lanes: 96 terms per iteration.
// The three-operand form needs no register copy before each multiply. The sum is stored before
// vzeroupper, which clears the upper halves of the registers and spares later SSE code a
// transition penalty. The count must be at least 1 here too.
__attribute__((target("avx2"))) double madd_256(long iterations) {
  alignas(32) double out[4];
  asm volatile(
      "vxorpd %%ymm0, %%ymm0, %%ymm0\n\t"
      "vmovapd %%ymm0, %%ymm1\n\tvmovapd %%ymm0, %%ymm2\n\tvmovapd %%ymm0, %%ymm3\n\t"
      "vmovapd %%ymm0, %%ymm4\n\tvmovapd %%ymm0, %%ymm5\n\t"
      "vbroadcastsd (%1), %%ymm15\n\tvbroadcastsd (%1), %%ymm14\n\t"
      "1:\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm6\n\t"
        "vaddpd %%ymm6, %%ymm0, %%ymm0\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm7\n\t"
        "vaddpd %%ymm7, %%ymm1, %%ymm1\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm8\n\t"
        "vaddpd %%ymm8, %%ymm2, %%ymm2\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm9\n\t"
        "vaddpd %%ymm9, %%ymm3, %%ymm3\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm10\n\t"
        "vaddpd %%ymm10, %%ymm4, %%ymm4\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm11\n\t"
        "vaddpd %%ymm11, %%ymm5, %%ymm5\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm6\n\t"
        "vaddpd %%ymm6, %%ymm0, %%ymm0\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm7\n\t"
        "vaddpd %%ymm7, %%ymm1, %%ymm1\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm8\n\t"
        "vaddpd %%ymm8, %%ymm2, %%ymm2\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm9\n\t"
        "vaddpd %%ymm9, %%ymm3, %%ymm3\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm10\n\t"
        "vaddpd %%ymm10, %%ymm4, %%ymm4\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm11\n\t"
        "vaddpd %%ymm11, %%ymm5, %%ymm5\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm6\n\t"
        "vaddpd %%ymm6, %%ymm0, %%ymm0\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm7\n\t"
        "vaddpd %%ymm7, %%ymm1, %%ymm1\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm8\n\t"
        "vaddpd %%ymm8, %%ymm2, %%ymm2\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm9\n\t"
        "vaddpd %%ymm9, %%ymm3, %%ymm3\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm10\n\t"
        "vaddpd %%ymm10, %%ymm4, %%ymm4\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm11\n\t"
        "vaddpd %%ymm11, %%ymm5, %%ymm5\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm6\n\t"
        "vaddpd %%ymm6, %%ymm0, %%ymm0\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm7\n\t"
        "vaddpd %%ymm7, %%ymm1, %%ymm1\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm8\n\t"
        "vaddpd %%ymm8, %%ymm2, %%ymm2\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm9\n\t"
        "vaddpd %%ymm9, %%ymm3, %%ymm3\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm10\n\t"
        "vaddpd %%ymm10, %%ymm4, %%ymm4\n\t"
        "vmulpd %%ymm15, %%ymm14, %%ymm11\n\t"
        "vaddpd %%ymm11, %%ymm5, %%ymm5\n\t"
      "dec %0\n\tjnz 1b\n\t"
      "vaddpd %%ymm1, %%ymm0, %%ymm0\n\tvmovupd %%ymm0, (%2)\n\t"
      "vzeroupper\n\t"
      : "+r"(iterations)
      : "r"(&g_one), "r"(out)
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
        "xmm10", "xmm11", "xmm14", "xmm15", "memory", "cc");
  return out[0] + out[1] + out[2] + out[3];
}
// With 32 registers available, this width keeps twelve accumulators and twelve product registers
// and goes round them twice, so an iteration is 24 products of eight lanes, 192 terms. The larger
// set leaves more independent adds between two uses of one accumulator. As in the narrower forms,
// the count must be at least 1.
__attribute__((target("avx512f"))) double madd_512(long iterations) {
  alignas(64) double out[8];
  asm volatile(
      "vpxorq %%zmm0, %%zmm0, %%zmm0\n\t"
      "vmovapd %%zmm0, %%zmm1\n\t"
      "vmovapd %%zmm0, %%zmm2\n\t"
      "vmovapd %%zmm0, %%zmm3\n\t"
      "vmovapd %%zmm0, %%zmm4\n\t"
      "vmovapd %%zmm0, %%zmm5\n\t"
      "vmovapd %%zmm0, %%zmm6\n\t"
      "vmovapd %%zmm0, %%zmm7\n\t"
      "vmovapd %%zmm0, %%zmm8\n\t"
      "vmovapd %%zmm0, %%zmm9\n\t"
      "vmovapd %%zmm0, %%zmm10\n\t"
      "vmovapd %%zmm0, %%zmm11\n\t"
      "vbroadcastsd (%1), %%zmm30\n\tvbroadcastsd (%1), %%zmm29\n\t"
      "1:\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm12\n\t"
        "vaddpd %%zmm12, %%zmm0, %%zmm0\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm13\n\t"
        "vaddpd %%zmm13, %%zmm1, %%zmm1\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm14\n\t"
        "vaddpd %%zmm14, %%zmm2, %%zmm2\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm15\n\t"
        "vaddpd %%zmm15, %%zmm3, %%zmm3\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm16\n\t"
        "vaddpd %%zmm16, %%zmm4, %%zmm4\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm17\n\t"
        "vaddpd %%zmm17, %%zmm5, %%zmm5\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm18\n\t"
        "vaddpd %%zmm18, %%zmm6, %%zmm6\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm19\n\t"
        "vaddpd %%zmm19, %%zmm7, %%zmm7\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm20\n\t"
        "vaddpd %%zmm20, %%zmm8, %%zmm8\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm21\n\t"
        "vaddpd %%zmm21, %%zmm9, %%zmm9\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm22\n\t"
        "vaddpd %%zmm22, %%zmm10, %%zmm10\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm23\n\t"
        "vaddpd %%zmm23, %%zmm11, %%zmm11\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm12\n\t"
        "vaddpd %%zmm12, %%zmm0, %%zmm0\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm13\n\t"
        "vaddpd %%zmm13, %%zmm1, %%zmm1\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm14\n\t"
        "vaddpd %%zmm14, %%zmm2, %%zmm2\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm15\n\t"
        "vaddpd %%zmm15, %%zmm3, %%zmm3\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm16\n\t"
        "vaddpd %%zmm16, %%zmm4, %%zmm4\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm17\n\t"
        "vaddpd %%zmm17, %%zmm5, %%zmm5\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm18\n\t"
        "vaddpd %%zmm18, %%zmm6, %%zmm6\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm19\n\t"
        "vaddpd %%zmm19, %%zmm7, %%zmm7\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm20\n\t"
        "vaddpd %%zmm20, %%zmm8, %%zmm8\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm21\n\t"
        "vaddpd %%zmm21, %%zmm9, %%zmm9\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm22\n\t"
        "vaddpd %%zmm22, %%zmm10, %%zmm10\n\t"
        "vmulpd %%zmm30, %%zmm29, %%zmm23\n\t"
        "vaddpd %%zmm23, %%zmm11, %%zmm11\n\t"
      "dec %0\n\tjnz 1b\n\t"
      "vaddpd %%zmm1, %%zmm0, %%zmm0\n\tvmovupd %%zmm0, (%2)\n\t"
      "vzeroupper\n\t"
      : "+r"(iterations)
      : "r"(&g_one), "r"(out)
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
        "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "xmm16", "xmm17", "xmm18",
        "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24", "xmm25", "xmm26", "xmm27",
        "xmm28", "xmm29", "xmm30", "memory", "cc");
  // As in the narrower probes, these lanes hold just the first two accumulators: one iteration
  // leaves 2 + 2 = 4 in each of the eight lanes, 32 in all.
  double s = 0.0;
  for (double v : out) s += v;
  return s;
}

// Compiler vector types of two, four and eight doubles. They allow subscripts and plain
// arithmetic, so one template can serve every width, and they convert to the intrinsics' own types
// of the same size.
typedef double v2d __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef double v8d __attribute__((vector_size(64)));

// The square root comes in as a function because the template itself carries no target attribute
// and cannot name one width's intrinsic; each caller supplies the matching root.
template <class T, int K>
inline __attribute__((always_inline)) double sqrt_div_chains(long iterations,
                                                             T (*root)(T)) {
  // Independent pairs: each lane takes x / sqrt(y) of operands that an
  // empty asm hides from the compiler (so nothing is hoisted) and adds it
  // in, so only the divider's throughput counts.
  T a[K], x[K], y[K];
  for (int k = 0; k < K; ++k) {
    a[k] = splat<T>(0.0);
    x[k] = splat<T>(static_cast<double>(k + 1));
    // Reading the volatile factor keeps the start values unknown at compile time. With K = 4 the
    // divisors are the roots of 2, 3, 4 and 5, all positive, so every quotient is finite.
    y[k] = splat<T>(g_factor * 2.0 + k);
  }
  for (long it = 0; it < iterations; ++it) {
#pragma GCC unroll 16
    // The unroll limit of 16 covers the K = 4 used below, so the inner loop can disappear and
    // leave only the arithmetic.
    for (int k = 0; k < K; ++k) {
      asm volatile("" : "+v"(x[k]), "+v"(y[k]));
      a[k] = a[k] + x[k] / root(y[k]);
    }
  }
  double s = 0.0;
  // Every chain has to reach the result: this is ordinary C++, and a chain whose sum went unused
  // could be removed.
  for (int k = 0; k < K; ++k) s += lane_sum(a[k]);
  return s;
}

__attribute__((target("sse2"))) v2d root_128(v2d v) { return _mm_sqrt_pd(v); }
__attribute__((target("avx2,no-fma"))) v4d root_256(v4d v) { return _mm256_sqrt_pd(v); }
// Built for both AVX-512F and AVX-512DQ, which is why widths() asks for both before it lists 512.
__attribute__((target("avx512f,avx512dq,no-fma"))) v8d root_512(v8d v) {
  return _mm512_sqrt_pd(v);
}
__attribute__((target("sse2"))) double sqrt_div_128(long iterations) {
  return sqrt_div_chains<v2d, 4>(iterations, root_128);
}
__attribute__((target("avx2,no-fma"))) double sqrt_div_256(long iterations) {
  return sqrt_div_chains<v4d, 4>(iterations, root_256);
}
__attribute__((target("avx512f,avx512dq,no-fma"))) double sqrt_div_512(long iterations) {
  return sqrt_div_chains<v8d, 4>(iterations, root_512);
}

// Fills with non-temporal stores, which go to memory without first reading the lines into the
// cache. It is compiled for AVX2, so it may run only where widths() lists 256. The streaming store
// requires a 32-byte boundary, so single stores cover the elements before it and the remainder
// after it. With p 8 bytes past a boundary and count 10, elements 0 to 2 are plain, 3 to 6
// streamed and 7 to 9 plain.
__attribute__((target("avx2"))) void stream_fill(double *p, std::size_t count, double value) {
  std::size_t i = 0;
  while (i < count && (reinterpret_cast<std::uintptr_t>(p + i) & 31) != 0) p[i++] = value;
  const __m256d v = _mm256_set1_pd(value);
  for (; i + 4 <= count; i += 4) _mm256_stream_pd(p + i, v);
  for (; i < count; ++i) p[i] = value;
  // Non-temporal stores are weakly ordered; the fence puts them ahead of any later store and
  // brings their completion into the time a caller measures.
  _mm_sfence();
}

// Returns the best rate in units per second, where per_iteration is the number of units one loop
// pass performs. The maximum is kept because interruptions can only make a run look slower.
double rate_of(double (*probe)(long), double per_iteration) {
  long iterations = 1 << 16;
  double best = 0.0;
  for (int round = 0; round < 12; ++round) {
    const Clock::time_point t0 = Clock::now();
    g_sink = probe(iterations);
    const double s = seconds_since(t0);
    // A run under 20 ms is too short to time well, so it is discarded, the count doubles and the
    // round is repeated. If 65536 iterations take 6 ms, the next runs take about 12 and 24 ms, and
    // the first of the twelve counted rounds uses 262144. The longer count stays for later rounds.
    if (s < 0.02) {
      iterations *= 2;
      --round;
      continue;
    }
    best = std::max(best, per_iteration * static_cast<double>(iterations) / s);
  }
  return best;
}

}  // namespace

// Lists the usable vector widths in bits, in ascending order; a CPU with AVX2 but no AVX-512 gives
// 128 and 256.
std::vector<int> widths() {
  std::vector<int> list;
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) list.push_back(128);
  if (__builtin_cpu_supports("avx2")) list.push_back(256);
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) list.push_back(512);
  return list;
}

// Terms per second, a multiply and its add counting as one. The factors are rounds times
// accumulators times lanes and must follow the assembly: a change to the unrolling there has to be
// made here as well. Any value other than 128 or 256 selects the 512-bit probe, so pass only
// widths that widths() returned.
double multiply_add_rate(int bits) {
  if (bits == 128) return rate_of(madd_128, 4.0 * 6 * 2);
  if (bits == 256) return rate_of(madd_256, 4.0 * 6 * 4);
  return rate_of(madd_512, 2.0 * 12 * 8);
}

// Counts one square root together with its division as one unit: four chains times the lanes, so
// 8, 16 or 32 per iteration. The 4.0 must match the K given to sqrt_div_chains, and the same limit
// on bits applies.
double sqrt_divide_rate(int bits) {
  if (bits == 128) return rate_of(sqrt_div_128, 4.0 * 2);
  if (bits == 256) return rate_of(sqrt_div_256, 4.0 * 4);
  return rate_of(sqrt_div_512, 4.0 * 8);
}

// Returns bytes per second for ordinary and for streaming fills, the better of three alternating
// rounds each. Taking the best keeps one-time costs of the first pass, such as mapping fresh
// pages, out of the result. The buffer is left holding 2.25, the last streamed value, and the AVX2
// requirement of stream_fill applies.
WriteRates write_rate(double *buffer, std::size_t count) {
  const double bytes = static_cast<double>(count) * sizeof(double);
  WriteRates rates{0.0, 0.0};
  for (int round = 0; round < 3; ++round) {
    Clock::time_point t0 = Clock::now();
    std::fill(buffer, buffer + count, 0.5 + round);
    rates.plain = std::max(rates.plain, bytes / seconds_since(t0));
    t0 = Clock::now();
    stream_fill(buffer, count, 0.25 + round);
    rates.streaming = std::max(rates.streaming, bytes / seconds_since(t0));
  }
  return rates;
}

void fill_plain(double *buffer, std::size_t count, double value) {
  std::fill(buffer, buffer + count, value);
}
// Gives code outside this file access to the streaming fill, with the same need for AVX2.
void fill_streaming(double *buffer, std::size_t count, double value) {
  stream_fill(buffer, count, value);
}

// Returns the shortest single run of fn, in seconds. It goes on until both the number of repeats
// and the total time are reached: with 3 repeats, at least 0.5 s and a function of 0.1 s, about
// five runs. If both limits are zero, fn is not called and 1e300 comes back.
double best_seconds(const std::function<void()> &fn, int repeats, double at_least) {
  double best = 1e300, total = 0.0;
  for (int r = 0; r < repeats || total < at_least; ++r) {
    const Clock::time_point t0 = Clock::now();
    fn();
    const double s = seconds_since(t0);
    best = std::min(best, s);
    total += s;
    // Caps a very quick function at 1002 runs, even when at_least is not yet reached or repeats
    // asks for more.
    if (r > 1000) break;
  }
  return best;
}

}  // namespace probes
