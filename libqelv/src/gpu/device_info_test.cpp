/*
 * Compares the JSON text byte for byte, so key order, spacing and escapes are all pinned down. The
 * DeviceInfo values are filled in by position, which ties these tests to the order of the struct's
 * fields.
 */
#include "gpu/device_info.h"

#include <gtest/gtest.h>

namespace qelv::gpu {
namespace {

// The vendor identifier 0x10005 comes out in decimal as 65541, and the memory size is one more
// than a signed 32-bit integer can hold.
TEST(DeviceInfoJson, KeysInOrderAndDriverOnlyWhenPresent) {
  DeviceInfo info{
      "llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa 22.3.6 (LLVM 15.0.6)", 2147483648u, 3, 0, 0x10005};
  EXPECT_EQ(to_json(info),
            R"j({"name":"llvmpipe (LLVM 15.0.6, 256 bits)","driver":"Mesa 22.3.6 (LLVM 15.0.6)",)j"
            R"j("memory":2147483648,"device_type":3,"device_id":0,"vendor_id":65541})j");
  info.driver.reset();
  EXPECT_EQ(to_json(info), R"j({"name":"llvmpipe (LLVM 15.0.6, 256 bits)","memory":2147483648,)j"
                           R"j("device_type":3,"device_id":0,"vendor_id":65541})j");
}

// The largest 64-bit and 32-bit values show that the numbers are written as unsigned.
TEST(DeviceInfoJson, EscapesWhatJsonRequiresAndKeepsUtf8) {
  const DeviceInfo info{
      "a\"b\\c\n\t\x01 \xC3\xA9", std::string("x\x1Fy"), 18446744073709551615u, 0, 4294967295u, 0};
  EXPECT_EQ(to_json(info),
            "{\"name\":\"a\\\"b\\\\c\\n\\t\\u0001 \xC3\xA9\",\"driver\":\"x\\u001fy\","
            "\"memory\":18446744073709551615,\"device_type\":0,"
            "\"device_id\":4294967295,\"vendor_id\":0}");
}

// The first object has no driver and the second has one, so the key is decided per object.
TEST(DeviceInfoJson, ArrayInListOrder) {
  EXPECT_EQ(to_json(std::vector<DeviceInfo>{}), "[]");
  const std::vector<DeviceInfo> two = {{"A", std::nullopt, 1, 0, 2, 3}, {"B", "d", 4, 1, 5, 6}};
  EXPECT_EQ(
      to_json(two),
      R"j([{"name":"A","memory":1,"device_type":0,"device_id":2,"vendor_id":3},)j"
      R"j({"name":"B","driver":"d","memory":4,"device_type":1,"device_id":5,"vendor_id":6}])j");
}

}  // namespace
}  // namespace qelv::gpu
