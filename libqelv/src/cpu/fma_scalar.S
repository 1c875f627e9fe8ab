# Turn loops of the one-lane fused multiply-add kernel (FMA, System V x86-64).
# 10 accumulators stay in xmm0-xmm9 and the two constants in xmm14 (multiplier) and
# xmm15 (addend) for the whole loop.
#   rdi = 10 floats of accumulators (loaded at entry, stored back at exit)
# Only entered after the run-time check for FMA and the OS's YMM state.
#include "cpu/throughput_constants.inc"
#include "cpu/turn_loops.inc"

        .text

.macro LOAD_ACCUMULATORS
        vmovss fma_multiplier(%rip), %xmm14
        vmovss fma_addend(%rip), %xmm15
        .irp r, 0,1,2,3,4,5,6,7,8,9
        vmovss \r*4(%rdi), %xmm\r
        .endr
.endm

.macro STORE_ACCUMULATORS
        .irp r, 0,1,2,3,4,5,6,7,8,9
        vmovss %xmm\r, \r*4(%rdi)
        .endr
.endm

# One round: acc <- acc * multiplier + addend on every accumulator.
.macro ROUND
        .irp r, 0,1,2,3,4,5,6,7,8,9
        vfmadd213ss %xmm15, %xmm14, %xmm\r
        .endr
.endm

        TURN_LOOPS qelv_fma_scalar, LOAD_ACCUMULATORS, STORE_ACCUMULATORS

        .section .note.GNU-stack, "", @progbits
