// Calls of cdecl routines of 32-bit words under control of the stack.
//
// call_with_stack_shift: the stack misaligned on entry,
// `shift` bytes (0, 4, 8 or 12) short of the 16-byte alignment that GCC
// code expects, the way a Windows caller that keeps only 4-byte alignment
// may enter the library.
#pragma once

#include <cstdint>

extern "C" {

// One body under three result types: the routine's result (eax, or the x87
// top for a double) passes through untouched.
void call_with_stack_shift(const void *routine, const std::uint32_t *words, int count,
                           int shift);
double call_with_stack_shift_double(const void *routine, const std::uint32_t *words,
                                    int count, int shift);
int call_with_stack_shift_int(const void *routine, const std::uint32_t *words, int count,
                              int shift);

// Calls the routine with the words as arguments and returns how many bytes of
// them it removed from the stack itself: 0 under cdecl. A routine returning
// a double has its result popped off the x87 stack.
int bytes_removed_by_callee(const void *routine, const std::uint32_t *words, int count,
                            int returns_double);

// Returns the stack pointer modulo 16 at its own entry.
int stack_alignment_at_entry();

}  // extern "C"
