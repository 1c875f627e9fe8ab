// Error kinds of the SMC key reader: the low-level results of one key read, and the
// errors callers see, with their text forms.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/smc_service.h"

namespace sampler {

namespace internal_error {
struct NotPrivileged {};
struct CallFailed {
  platform::kern_return_t code;
  uint8_t result;
};
struct KeyNotFound {};
struct DataTooLarge {
  uint32_t data_type;
};
struct SizeMismatch {};
struct DataError {
  uint32_t key;
  uint32_t data_type;
};
}  // namespace internal_error

using InternalError = std::variant<internal_error::NotPrivileged, internal_error::CallFailed,
                                   internal_error::KeyNotFound, internal_error::DataTooLarge,
                                   internal_error::SizeMismatch, internal_error::DataError>;

namespace error {
struct SmcNotAvailable {
  bool operator==(const SmcNotAvailable&) const = default;
};
struct InsufficientPrivileges {
  bool operator==(const InsufficientPrivileges&) const = default;
};
struct SmcError {
  platform::kern_return_t code;  // the IOKit return code, signed
  bool operator==(const SmcError&) const = default;
};
struct DataError {
  uint32_t key;
  uint32_t tpe;
  bool operator==(const DataError&) const = default;
};
}  // namespace error

using Error = std::variant<error::SmcNotAvailable, error::InsufficientPrivileges, error::SmcError,
                           error::DataError>;

// The caller-facing error for a low-level one. Only NotPrivileged, CallFailed and
// DataError reach callers; the others are resolved by read_value first.
Error to_error(const InternalError& e);

// "SmcNotAvailable", "InsufficientPrivileges", "SmcError(-536870212)",
// "DataError { key: 1346588743, tpe: 1969829920 }".
std::string to_text(const Error& e);

}  // namespace sampler
