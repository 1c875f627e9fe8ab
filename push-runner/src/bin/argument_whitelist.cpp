/*
 * Judges one argument by exact comparison with the option names, then by its first byte, then by
 * all its bytes.
 */
#include "bin/argument_whitelist.h"

#include <algorithm>

namespace push_runner {
namespace {

// Byte tests of our own: the C library's are locale-dependent.
bool is_ascii_alphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool is_accepted_argument(std::string_view argument) {
  if (argument == "--revision" || argument == "--config-id" || argument == "--action-id") {
    return true;
  }
  // Needed before front(), which requires a character; all_of alone would also accept an empty
  // text.
  if (argument.empty()) return false;
  if (!is_ascii_alphanumeric(argument.front()) && argument.front() != '_') return false;
  return std::all_of(argument.begin(), argument.end(), [](char c) {
    return is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '_';
  });
}

}  // namespace push_runner
