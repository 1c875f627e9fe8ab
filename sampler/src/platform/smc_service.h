// The SMC user-client service, shaped like the IOKit calls the key reader makes: look up
// the service by class name, open a user client on it, call its struct method, close the
// connection and release the service object. Back-ends: smc_linux.h (hwmon and powercap)
// and smc_fake.h (a key table for tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sampler::platform {

using kern_return_t = int32_t;
using mach_port_t = uint32_t;
using io_object_t = uint32_t;
using io_service_t = io_object_t;
using io_connect_t = io_object_t;

inline constexpr kern_return_t kIOReturnSuccess = 0;
inline constexpr kern_return_t kIOReturnError = static_cast<kern_return_t>(0xE00002BC);
inline constexpr kern_return_t kIOReturnNoDevice = static_cast<kern_return_t>(0xE00002C0);
inline constexpr kern_return_t kIOReturnNotPrivileged = static_cast<kern_return_t>(0xE00002C1);
inline constexpr kern_return_t kIOReturnBadArgument = static_cast<kern_return_t>(0xE00002C2);
inline constexpr mach_port_t kIOMainPortDefault = 0;

// The matching dictionary: here only the class name it asks for.
struct MatchingDictionary {
  std::string class_name;
};

inline MatchingDictionary service_matching(const char* class_name) { return {class_name}; }

// The calling task's port; the stand-ins only pass it through.
inline mach_port_t task_self() { return 1; }

class SmcService {
 public:
  virtual ~SmcService() = default;

  // 0 when no service matches.
  virtual io_service_t get_matching_service(mach_port_t main_port, MatchingDictionary matching) = 0;
  virtual kern_return_t service_open(io_service_t service, mach_port_t owning_task, uint32_t type,
                                     io_connect_t* connection) = 0;
  virtual kern_return_t object_release(io_object_t object) = 0;
  virtual kern_return_t call_struct_method(io_connect_t connection, uint32_t selector,
                                           const void* input, size_t input_size, void* output,
                                           size_t* output_size) = 0;
  virtual kern_return_t service_close(io_connect_t connection) = 0;
};

}  // namespace sampler::platform
