#include "stack_shift.h"

// cdecl on i686 Windows: C names carry a leading underscore, arguments at
// 8(%ebp) on. The words are copied to an area whose start is `shift` bytes
// below a 16-byte boundary, so the routine sees (esp + 4) = -shift mod 16.
asm(R"(
  .text
  .globl _call_with_stack_shift
  .globl _call_with_stack_shift_double
  .globl _call_with_stack_shift_int
_call_with_stack_shift:
_call_with_stack_shift_double:
_call_with_stack_shift_int:
  pushl %ebp
  movl %esp, %ebp
  pushl %esi
  pushl %edi
  movl 12(%ebp), %esi
  movl 16(%ebp), %ecx
  movl %esp, %eax
  andl $-16, %eax
  subl $64, %eax
  subl 20(%ebp), %eax
  movl %eax, %esp
  xorl %edx, %edx
1:
  cmpl %ecx, %edx
  jge 2f
  movl (%esi,%edx,4), %edi
  movl %edi, (%esp,%edx,4)
  incl %edx
  jmp 1b
2:
  call *8(%ebp)
  leal -8(%ebp), %esp
  popl %edi
  popl %esi
  popl %ebp
  ret

  .globl _bytes_removed_by_callee
_bytes_removed_by_callee:
  pushl %ebp
  movl %esp, %ebp
  pushl %esi
  pushl %edi
  movl 12(%ebp), %esi
  movl 16(%ebp), %ecx
  movl %esp, %eax
  andl $-16, %eax
  subl $64, %eax
  movl %eax, %esp
  xorl %edx, %edx
3:
  cmpl %ecx, %edx
  jge 4f
  movl (%esi,%edx,4), %edi
  movl %edi, (%esp,%edx,4)
  incl %edx
  jmp 3b
4:
  movl %esp, %edi
  call *8(%ebp)
  cmpl $0, 20(%ebp)
  je 5f
  fstp %st(0)
5:
  movl %esp, %eax
  subl %edi, %eax
  leal -8(%ebp), %esp
  popl %edi
  popl %esi
  popl %ebp
  ret

  .globl _stack_alignment_at_entry
_stack_alignment_at_entry:
  movl %esp, %eax
  andl $15, %eax
  ret
)");
