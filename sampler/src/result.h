// A value or an error, for the few functions whose failure the caller must look at.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace sampler {

template <class T, class E>
class Result {
  static_assert(!std::is_same_v<T, E>);

 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  E& error() { return std::get<1>(v_); }
  const E& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, E> v_;
};

}  // namespace sampler
