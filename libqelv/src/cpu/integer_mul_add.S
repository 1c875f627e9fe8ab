# Turn loops of the 64-bit integer throughput kernel (System V x86-64).
# Each step is two explicit instructions, acc <- acc * multiplier then acc <- acc + addend,
# with wrapping arithmetic. The 10 accumulators stay in rax, rbx, rcx, rdx, rbp and
# r8-r12, the multiplier in r13 and the addend in r14 for the whole loop (neither
# constant fits an immediate operand).
#   rdi = 10 uint64_t accumulators (loaded at entry, stored back at exit)
#include "cpu/turn_loops.inc"

        .text

.macro SAVE_AND_LOAD
        pushq %rbx
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %rbx, 0
        pushq %rbp
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %rbp, 0
        pushq %r12
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %r12, 0
        pushq %r13
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %r13, 0
        pushq %r14
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %r14, 0
        movabsq $0x100000001B3, %r13
        movl $0x9E3779B9, %r14d
        movq 0(%rdi), %rax
        movq 8(%rdi), %rbx
        movq 16(%rdi), %rcx
        movq 24(%rdi), %rdx
        movq 32(%rdi), %rbp
        movq 40(%rdi), %r8
        movq 48(%rdi), %r9
        movq 56(%rdi), %r10
        movq 64(%rdi), %r11
        movq 72(%rdi), %r12
.endm

.macro STORE_AND_RESTORE
        movq %rax, 0(%rdi)
        movq %rbx, 8(%rdi)
        movq %rcx, 16(%rdi)
        movq %rdx, 24(%rdi)
        movq %rbp, 32(%rdi)
        movq %r8, 40(%rdi)
        movq %r9, 48(%rdi)
        movq %r10, 56(%rdi)
        movq %r11, 64(%rdi)
        movq %r12, 72(%rdi)
        popq %r14
        .cfi_adjust_cfa_offset -8
        .cfi_restore %r14
        popq %r13
        .cfi_adjust_cfa_offset -8
        .cfi_restore %r13
        popq %r12
        .cfi_adjust_cfa_offset -8
        .cfi_restore %r12
        popq %rbp
        .cfi_adjust_cfa_offset -8
        .cfi_restore %rbp
        popq %rbx
        .cfi_adjust_cfa_offset -8
        .cfi_restore %rbx
.endm

.macro ROUND
        .irp r, rax,rbx,rcx,rdx,rbp,r8,r9,r10,r11,r12
        imulq %r13, %\r
        .endr
        .irp r, rax,rbx,rcx,rdx,rbp,r8,r9,r10,r11,r12
        addq %r14, %\r
        .endr
.endm

        TURN_LOOPS qelv_integer, SAVE_AND_LOAD, STORE_AND_RESTORE

        .section .note.GNU-stack, "", @progbits
