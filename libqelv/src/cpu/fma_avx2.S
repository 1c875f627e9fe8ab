# Turn loops of the 8-lane fused multiply-add kernel (AVX2 + FMA, System V x86-64).
# 14 accumulators stay in ymm0-ymm13 and the two constants in ymm14 (multiplier) and
# ymm15 (addend) for the whole loop: nothing but the loop counter touches other state.
#   rdi = 14 x 8 floats of accumulators (loaded at entry, stored back at exit)
# Only entered after the run-time check for AVX2, FMA and the OS's YMM state.
#include "cpu/throughput_constants.inc"
#include "cpu/turn_loops.inc"

        .text

.macro LOAD_ACCUMULATORS
        vbroadcastss fma_multiplier(%rip), %ymm14
        vbroadcastss fma_addend(%rip), %ymm15
        .irp r, 0,1,2,3,4,5,6,7,8,9,10,11,12,13
        vmovups \r*32(%rdi), %ymm\r
        .endr
.endm

.macro STORE_ACCUMULATORS
        .irp r, 0,1,2,3,4,5,6,7,8,9,10,11,12,13
        vmovups %ymm\r, \r*32(%rdi)
        .endr
        vzeroupper
.endm

# One round: acc <- acc * multiplier + addend on every accumulator, all 8 lanes.
.macro ROUND
        .irp r, 0,1,2,3,4,5,6,7,8,9,10,11,12,13
        vfmadd213ps %ymm15, %ymm14, %ymm\r
        .endr
.endm

        TURN_LOOPS qelv_fma_avx2, LOAD_ACCUMULATORS, STORE_ACCUMULATORS

        .section .note.GNU-stack, "", @progbits
