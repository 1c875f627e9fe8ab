#version 450
// Clears `pass` when any word of the bound range differs from pattern XOR index; see
// vram_write.comp for the grid and `base`.
layout(local_size_x = 256) in;

layout(push_constant) uniform PushConstants {
  uint pattern;
  uint size;  // elements in the bound range
  uint base;
} pc;

layout(binding = 0) buffer data {
  uint values[];
};

layout(binding = 1) buffer result {
  uint pass;
};

void main() {
  uint gid = gl_GlobalInvocationID.y * gl_NumWorkGroups.x * gl_WorkGroupSize.x +
             gl_GlobalInvocationID.x;
  if (gid < pc.size) {
    uint expected = pc.pattern ^ (pc.base + gid);
    uint actual = values[gid];
    if (actual != expected) {
      atomicAnd(pass, 0u);
    }
  }
}
