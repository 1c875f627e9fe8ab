# Turn loops of the 8-lane fused multiply-add kernel (AVX2 + FMA, System V x86-64).
# 14 accumulators stay in ymm0-ymm13 and the two constants in ymm14 (multiplier) and
# ymm15 (addend) for the whole loop: nothing but the loop counter touches other state.
#   rdi = 14 x 8 floats of accumulators (loaded at entry, stored back at exit)
# Only entered after the run-time check for AVX2, FMA and the OS's YMM state.
#include "cpu/throughput_constants.inc"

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

# void qelv_fma_avx2_turns(float* acc, uint64_t turns): turns x 16 rounds.
        .globl qelv_fma_avx2_turns
        .hidden qelv_fma_avx2_turns
        .type qelv_fma_avx2_turns, @function
qelv_fma_avx2_turns:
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
        .size qelv_fma_avx2_turns, .-qelv_fma_avx2_turns

# void qelv_fma_avx2_round(float* acc): one round (the warm-up's unit).
        .globl qelv_fma_avx2_round
        .hidden qelv_fma_avx2_round
        .type qelv_fma_avx2_round, @function
qelv_fma_avx2_round:
        .cfi_startproc
        LOAD_ACCUMULATORS
        ROUND
        STORE_ACCUMULATORS
        ret
        .cfi_endproc
        .size qelv_fma_avx2_round, .-qelv_fma_avx2_round

        .section .note.GNU-stack, "", @progbits
