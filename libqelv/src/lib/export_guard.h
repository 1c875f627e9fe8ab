// The two failure rules of the exports. Nothing ever unwinds into the caller:
//  - caught exports turn any internal failure into their failure value, after writing a
//    diagnostic to standard error;
//  - abort exports end the process on an internal failure.
// Running out of memory ends the process under both rules.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

namespace qelv {

[[noreturn]] inline void die(const char* export_name, const char* what) noexcept {
  std::fprintf(stderr, "libqelv: %s: %s\n", export_name, what);
  std::fflush(stderr);
  std::abort();
}

template <typename Fn>
double run_caught(const char* export_name, Fn&& fn) noexcept {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    die(export_name, "out of memory");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "libqelv: %s: %s\n", export_name, e.what());
  } catch (...) {
    std::fprintf(stderr, "libqelv: %s: unknown internal failure\n", export_name);
  }
  return -1.0;
}

template <typename Fn>
auto run_or_abort(const char* export_name, Fn&& fn) noexcept -> decltype(fn()) {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    die(export_name, "out of memory");
  } catch (const std::exception& e) {
    die(export_name, e.what());
  } catch (...) {
    die(export_name, "unknown internal failure");
  }
}

}  // namespace qelv
