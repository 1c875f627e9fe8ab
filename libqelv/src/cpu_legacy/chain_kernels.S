# Turn loops of the dependent-chain kernels (System V x86-64, AT&T syntax).
#   rdi = chain state, rsi = running(context) predicate, rdx = context
# The predicate is called before every turn; the loop ends when it returns false.

# Entry and exit of the float and SIMD loops: the state pointer, the predicate and its
# context move to callee-saved rbx, r12 and r13, which the predicate call preserves.
        .macro CHAIN_ENTER
        .cfi_startproc
        pushq %rbx
        .cfi_def_cfa_offset 16
        pushq %r12
        .cfi_def_cfa_offset 24
        pushq %r13
        .cfi_def_cfa_offset 32
        .cfi_offset %rbx, -16
        .cfi_offset %r12, -24
        .cfi_offset %r13, -32
        movq %rdi, %rbx
        movq %rsi, %r12
        movq %rdx, %r13
        .endm

        .macro CHAIN_LEAVE
        vzeroupper
        popq %r13
        .cfi_def_cfa_offset 24
        popq %r12
        .cfi_def_cfa_offset 16
        popq %rbx
        .cfi_def_cfa_offset 8
        ret
        .cfi_endproc
        .endm

        .section .rodata
        .p2align 3
one_double:
        .double 1.0

        .text

# FloatChainState: a 0, b 8, c 16, d 24, t 32, turns 40 (all double).
# Every turn loads the six values and stores a, b, c, d and turns back.
        .globl float_chain_run
        .hidden float_chain_run
        .type float_chain_run, @function
float_chain_run:
        CHAIN_ENTER
1:
        movq %r13, %rdi
        call *%r12
        testb %al, %al
        jz 2f
        vmovsd 0(%rbx), %xmm0            # a
        vmovsd 8(%rbx), %xmm1            # b
        vmovsd 16(%rbx), %xmm2           # c
        vmovsd 24(%rbx), %xmm3           # d
        vmovsd 32(%rbx), %xmm4           # t
        # a <- (((a + b) + c) - d) * t
        vaddsd %xmm1, %xmm0, %xmm5
        vaddsd %xmm2, %xmm5, %xmm5
        vsubsd %xmm3, %xmm5, %xmm5
        vmulsd %xmm4, %xmm5, %xmm0
        # b <- (((a + b) - c) + d) * t
        vaddsd %xmm1, %xmm0, %xmm5
        vsubsd %xmm2, %xmm5, %xmm5
        vaddsd %xmm3, %xmm5, %xmm5
        vmulsd %xmm4, %xmm5, %xmm1
        # c <- (((a - b) + c) + d) * t
        vsubsd %xmm1, %xmm0, %xmm5
        vaddsd %xmm2, %xmm5, %xmm5
        vaddsd %xmm3, %xmm5, %xmm5
        vmulsd %xmm4, %xmm5, %xmm2
        # d <- ((((-a) + b) + c) + d) * t; b - a is exactly (-a) + b in IEEE arithmetic
        vsubsd %xmm0, %xmm1, %xmm5
        vaddsd %xmm2, %xmm5, %xmm5
        vaddsd %xmm3, %xmm5, %xmm5
        vmulsd %xmm4, %xmm5, %xmm3
        vmovsd %xmm0, 0(%rbx)
        vmovsd %xmm1, 8(%rbx)
        vmovsd %xmm2, 16(%rbx)
        vmovsd %xmm3, 24(%rbx)
        vmovsd 40(%rbx), %xmm5
        vaddsd one_double(%rip), %xmm5, %xmm5
        vmovsd %xmm5, 40(%rbx)
        jmp 1b
2:
        CHAIN_LEAVE
        .size float_chain_run, .-float_chain_run

# IntegerChainState: x 0, y 8, z 16 (int64), turns 24 (double).
# x, y, z stay in r14, r15, rbp for the whole run; only the turn counter goes through memory.
        .globl integer_chain_run
        .hidden integer_chain_run
        .type integer_chain_run, @function
integer_chain_run:
        .cfi_startproc
        pushq %rbx
        .cfi_def_cfa_offset 16
        pushq %r12
        .cfi_def_cfa_offset 24
        pushq %r13
        .cfi_def_cfa_offset 32
        pushq %r14
        .cfi_def_cfa_offset 40
        pushq %r15
        .cfi_def_cfa_offset 48
        pushq %rbp
        .cfi_def_cfa_offset 56
        subq $8, %rsp
        .cfi_def_cfa_offset 64
        .cfi_offset %rbx, -16
        .cfi_offset %r12, -24
        .cfi_offset %r13, -32
        .cfi_offset %r14, -40
        .cfi_offset %r15, -48
        .cfi_offset %rbp, -56
        movq %rdi, %rbx
        movq %rsi, %r12
        movq %rdx, %r13
        movq 0(%rbx), %r14               # x
        movq 8(%rbx), %r15               # y
        movq 16(%rbx), %rbp              # z
1:
        movq %r13, %rdi
        call *%r12
        testb %al, %al
        jz 2f
        movq %r15, %rax
        subq %r14, %rax                  # p = y - x
        movq %rbp, %rcx
        subq %r15, %rcx                  # q = z - y
        imulq %rcx, %r14                 # x * q
        imulq %rax, %r14                 # x <- (x * q) * p
        imulq %r14, %r15                 # y <- y * x
        movq %rbp, %rax
        subq %r15, %rax                  # z - y
        movq %r15, %rcx
        addq %r14, %rcx                  # y + x
        imulq %rcx, %rax
        movq %rax, %rbp                  # z <- (z - y) * (y + x)
        vmovsd 24(%rbx), %xmm0
        vaddsd one_double(%rip), %xmm0, %xmm0
        vmovsd %xmm0, 24(%rbx)
        jmp 1b
2:
        movq %r14, 0(%rbx)
        movq %r15, 8(%rbx)
        movq %rbp, 16(%rbx)
        vzeroupper
        addq $8, %rsp
        .cfi_def_cfa_offset 56
        popq %rbp
        .cfi_def_cfa_offset 48
        popq %r15
        .cfi_def_cfa_offset 40
        popq %r14
        .cfi_def_cfa_offset 32
        popq %r13
        .cfi_def_cfa_offset 24
        popq %r12
        .cfi_def_cfa_offset 16
        popq %rbx
        .cfi_def_cfa_offset 8
        ret
        .cfi_endproc
        .size integer_chain_run, .-integer_chain_run

# SimdChainState: m1 0, v 16, m2 32 (4 x float each, 16-byte aligned), turns 48 (double).
# Every turn loads all four and stores all four back.
        .globl simd_chain_run
        .hidden simd_chain_run
        .type simd_chain_run, @function
simd_chain_run:
        CHAIN_ENTER
1:
        movq %r13, %rdi
        call *%r12
        testb %al, %al
        jz 2f
        vmovaps 0(%rbx), %xmm0           # m1
        vmovaps 16(%rbx), %xmm1          # v
        vmovaps 32(%rbx), %xmm2          # m2
        # four times v <- (m1 * v) * m2
        vmulps %xmm1, %xmm0, %xmm1
        vmulps %xmm2, %xmm1, %xmm1
        vmulps %xmm1, %xmm0, %xmm1
        vmulps %xmm2, %xmm1, %xmm1
        vmulps %xmm1, %xmm0, %xmm1
        vmulps %xmm2, %xmm1, %xmm1
        vmulps %xmm1, %xmm0, %xmm1
        vmulps %xmm2, %xmm1, %xmm1
        vmovaps %xmm0, 0(%rbx)
        vmovaps %xmm1, 16(%rbx)
        vmovaps %xmm2, 32(%rbx)
        vmovsd 48(%rbx), %xmm3
        vaddsd one_double(%rip), %xmm3, %xmm3
        vmovsd %xmm3, 48(%rbx)
        jmp 1b
2:
        CHAIN_LEAVE
        .size simd_chain_run, .-simd_chain_run

        .section .note.GNU-stack, "", @progbits
