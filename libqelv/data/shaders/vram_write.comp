#version 450
// Writes pattern XOR index over one bound range of a test buffer. The range is dispatched
// as a two-dimensional grid of workgroups (rows of gl_NumWorkGroups.x), so no count
// exceeds the device's workgroup-count limit; `base` is the range's first element in the
// whole buffer, so the word at each index does not depend on how the buffer is split.
layout(local_size_x = 256) in;

layout(push_constant) uniform PushConstants {
  uint pattern;
  uint size;  // elements in the bound range
  uint base;
} pc;

layout(binding = 0) buffer data {
  uint values[];
};

void main() {
  uint gid = gl_GlobalInvocationID.y * gl_NumWorkGroups.x * gl_WorkGroupSize.x +
             gl_GlobalInvocationID.x;
  if (gid < pc.size) {
    values[gid] = pc.pattern ^ (pc.base + gid);
  }
}
