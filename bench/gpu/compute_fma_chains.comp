#version 450
// Bench only: the compute test's 2,048 fused multiply-adds per invocation as four
// independent chains of 512, so a CPU device can overlap their latencies. It stores the
// sum of the chains, so it is not the library's shader, only a look at what the same
// operation count reaches when the chain is not latency-bound.
layout(local_size_x_id = 1) in;

layout(binding = 0) buffer dst {
  float b[];
};

#define STEP(a, z) a = fma(z, a, z); z = fma(a, z, a);
#define ROUND STEP(a0, z0) STEP(a1, z1) STEP(a2, z2) STEP(a3, z3)
#define ROUNDS_4 ROUND ROUND ROUND ROUND
#define ROUNDS_16 ROUNDS_4 ROUNDS_4 ROUNDS_4 ROUNDS_4
#define ROUNDS_64 ROUNDS_16 ROUNDS_16 ROUNDS_16 ROUNDS_16
#define ROUNDS_256 ROUNDS_64 ROUNDS_64 ROUNDS_64 ROUNDS_64

void main() {
  uint gid = gl_LocalInvocationID.x;
  float g = float(gid);
  float a0 = 1.3, a1 = 1.4, a2 = 1.5, a3 = 1.6;
  float z0 = g, z1 = g + 1.0, z2 = g + 2.0, z3 = g + 3.0;
  ROUNDS_256
  b[gid] = (z0 + z1) + (z2 + z3);
}
