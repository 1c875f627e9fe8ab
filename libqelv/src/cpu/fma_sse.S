# Turn loops of the 4-lane fused multiply-add kernel (FMA on 128-bit registers, VEX-encoded;
# System V x86-64).
# 14 accumulators stay in xmm0-xmm13 and the two constants in xmm14 (multiplier) and
# xmm15 (addend) for the whole loop: nothing but the loop counter touches other state.
#   rdi = 14 x 4 floats of accumulators (loaded at entry, stored back at exit)
# Only entered after the run-time check for FMA and the OS's YMM state.
#include "cpu/throughput_constants.inc"

        .text

.macro LOAD_ACCUMULATORS
        vbroadcastss fma_multiplier(%rip), %xmm14
        vbroadcastss fma_addend(%rip), %xmm15
        .irp r, 0,1,2,3,4,5,6,7,8,9,10,11,12,13
        vmovups \r*16(%rdi), %xmm\r
        .endr
.endm

.macro STORE_ACCUMULATORS
        .irp r, 0,1,2,3,4,5,6,7,8,9,10,11,12,13
        vmovups %xmm\r, \r*16(%rdi)
        .endr
.endm

# One round: acc <- acc * multiplier + addend on every accumulator, all 4 lanes.
.macro ROUND
        .irp r, 0,1,2,3,4,5,6,7,8,9,10,11,12,13
        vfmadd213ps %xmm15, %xmm14, %xmm\r
        .endr
.endm

# void qelv_fma_sse_turns(float* acc, uint64_t turns): turns x 16 rounds.
        .globl qelv_fma_sse_turns
        .hidden qelv_fma_sse_turns
        .type qelv_fma_sse_turns, @function
qelv_fma_sse_turns:
        .cfi_startproc
        LOAD_ACCUMULATORS
        testq %rsi, %rsi
        jz 2f
        .p2align 5
1:
        .rept 16
        ROUND
        .endr
        decq %rsi
        jnz 1b
2:
        STORE_ACCUMULATORS
        ret
        .cfi_endproc
        .size qelv_fma_sse_turns, .-qelv_fma_sse_turns

# void qelv_fma_sse_round(float* acc): one round (the warm-up's unit).
        .globl qelv_fma_sse_round
        .hidden qelv_fma_sse_round
        .type qelv_fma_sse_round, @function
qelv_fma_sse_round:
        .cfi_startproc
        LOAD_ACCUMULATORS
        ROUND
        STORE_ACCUMULATORS
        ret
        .cfi_endproc
        .size qelv_fma_sse_round, .-qelv_fma_sse_round

        .section .note.GNU-stack, "", @progbits
