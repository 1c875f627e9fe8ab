/*
 * Maps the errors of a key read to the ones callers see, and turns those into text. Both functions
 * test the alternatives in turn and return at the first match; keys and types are printed as
 * decimal numbers, not as four characters.
 */
#include "smc_error.h"

namespace sampler {

Error to_error(const InternalError& e) {
  if (std::holds_alternative<internal_error::NotPrivileged>(e))
    return error::InsufficientPrivileges{};
  if (const auto* failed = std::get_if<internal_error::CallFailed>(&e))
    return error::SmcError{failed->code};
  if (const auto* data = std::get_if<internal_error::DataError>(&e))
    return error::DataError{data->key, data->data_type};
  // Unreachable by construction; a plain SMC failure is the least surprising mapping.
  return error::SmcError{platform::kIOReturnError};
}

std::string to_text(const Error& e) {
  if (std::holds_alternative<error::SmcNotAvailable>(e)) return "SmcNotAvailable";
  if (std::holds_alternative<error::InsufficientPrivileges>(e)) return "InsufficientPrivileges";
  if (const auto* smc = std::get_if<error::SmcError>(&e))
    return "SmcError(" + std::to_string(smc->code) + ")";
  // The other three alternatives have already returned, so this get finds DataError.
  const auto& data = std::get<error::DataError>(e);
  return "DataError { key: " + std::to_string(data.key) + ", tpe: " + std::to_string(data.tpe) +
         " }";
}

}  // namespace sampler
