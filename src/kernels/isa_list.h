// The vector instruction sets the kernels are built for, widest last, each
// with the compiler flags of its translation unit kernels/kernels_NAME.cpp.
// This list is the only one: src/CMakeLists.txt reads it for the sources
// and their flags, the Isa enumeration and the kernel table are built from
// it, and a set's own file says what the processor must offer
// (kernels/kernel_set.h). Adding a set is that file and one line here.
// Fused multiply-add is an instruction set of its own because only the
// correctly rounded distance's exact products use it, by explicit calls: the
// build never contracts (-ffp-contract=off), so every other kernel of the
// fma set gives the bits of the avx2 set.
#pragma once

#define ORVANDEL_VECTOR_ISAS(X)         \
  X(sse2, "-msse2")                     \
  X(avx2, "-mavx2 -mno-fma")            \
  X(fma, "-mavx2 -mfma")                \
  X(avx512, "-mavx512f -mavx512dq -mfma")
