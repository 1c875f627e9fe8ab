#version 450
// 2,048 dependent fused multiply-adds per invocation, written out without a loop; the
// one store at the end keeps the chain alive. gid is the index within the workgroup, so
// every workgroup writes the same elements.
layout(local_size_x_id = 1) in;

layout(binding = 0) buffer dst {
  float b[];
};

#define FMA_PAIR temp_a = fma(temp_0, temp_a, temp_0); temp_0 = fma(temp_a, temp_0, temp_a);
#define FMA_PAIRS_4 FMA_PAIR FMA_PAIR FMA_PAIR FMA_PAIR
#define FMA_PAIRS_16 FMA_PAIRS_4 FMA_PAIRS_4 FMA_PAIRS_4 FMA_PAIRS_4
#define FMA_PAIRS_64 FMA_PAIRS_16 FMA_PAIRS_16 FMA_PAIRS_16 FMA_PAIRS_16
#define FMA_PAIRS_256 FMA_PAIRS_64 FMA_PAIRS_64 FMA_PAIRS_64 FMA_PAIRS_64
#define FMA_PAIRS_1024 FMA_PAIRS_256 FMA_PAIRS_256 FMA_PAIRS_256 FMA_PAIRS_256

void main() {
  uint gid = gl_LocalInvocationID.x;
  float temp_a = 1.3;
  float temp_0 = float(gid);
  FMA_PAIRS_1024
  b[gid] = temp_0;
}
