# Turn loops of the 4-lane fused multiply-add kernel (FMA on 128-bit registers, VEX-encoded;
# System V x86-64).
# 14 accumulators stay in xmm0-xmm13 and the two constants in xmm14 (multiplier) and
# xmm15 (addend) for the whole loop: nothing but the loop counter touches other state.
#   rdi = 14 x 4 floats of accumulators (loaded at entry, stored back at exit)
# Only entered after the run-time check for FMA and the OS's YMM state.
#include "cpu/throughput_constants.inc"
#include "cpu/turn_loops.inc"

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

        TURN_LOOPS qelv_fma_sse, LOAD_ACCUMULATORS, STORE_ACCUMULATORS

        .section .note.GNU-stack, "", @progbits
