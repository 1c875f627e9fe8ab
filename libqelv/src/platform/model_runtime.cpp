/*
 * Holds the parts of the runtime that do not depend on a back-end: errors, multi-arrays, feature
 * providers and the check of a prediction's input. The factories validate their arguments before
 * calling a private constructor, so an array they return has at least one element and a provider
 * has no unnamed or null feature. Failures come back as null, with the details passed through
 * setError, which accepts a null error pointer.
 */
#include "platform/model_runtime.h"

#include <limits>
#include <new>
#include <utility>

namespace qelv::platform {

namespace {
constexpr const char* kRuntimeDomain = "com.velmora.npu.runtime";
constexpr int64_t kInvalidArgument = 1;
constexpr int64_t kPredictionFailed = 3;
}  // namespace

void setError(NSError* error, std::string domain, int64_t code, std::string description) {
  if (error != nullptr) *error = NSError{std::move(domain), code, std::move(description)};
}

std::shared_ptr<MTLDevice> MTLCreateSystemDefaultDevice() {
  return std::make_shared<MTLDevice>(MTLDevice{"CPU (OpenCV DNN)"});
}

bool isOperatingSystemAtLeastVersion(int, int) { return true; }

std::string shapeText(const std::vector<int64_t>& shape) {
  std::string s = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) s += ", ";
    s += std::to_string(shape[i]);
  }
  return s + "]";
}

// The count must be the product of the shape, which create works out. The elements start
// uninitialised, so they must be written before they are read.
MLMultiArray::MLMultiArray(std::vector<int64_t> shape, std::size_t count)
    : shape_(std::move(shape)), count_(count), data_(new uint16_t[count]) {}

std::shared_ptr<MLMultiArray> MLMultiArray::create(std::vector<int64_t> shape, MLMultiArrayDataType,
                                                   NSError* error) {
  // An empty shape starts at 0 and so ends in the error below without entering the loop.
  std::size_t count = shape.empty() ? 0 : 1;
  for (int64_t d : shape) {
    // Dividing the limit, not multiplying first, keeps the product from overflowing, and the half
    // leaves room for two bytes per element. With a 64-bit size_t, the shape {2^40, 2^30} passes
    // its first dimension; the second may then be at most 2^23 - 1, so it is refused. The test for
    // d < 1 comes first, so count is never 0 as a divisor and no negative value is cast.
    if (d < 1 || static_cast<uint64_t>(d) > std::numeric_limits<std::size_t>::max() / 2 / count) {
      count = 0;
      break;
    }
    count *= static_cast<std::size_t>(d);
  }
  if (count == 0) {
    setError(error, kRuntimeDomain, kInvalidArgument,
             "Cannot make a multi-array of shape " + shapeText(shape));
    return nullptr;
  }
  try {
    return std::shared_ptr<MLMultiArray>(new MLMultiArray(std::move(shape), count));
  } catch (const std::bad_alloc&) {
    setError(error, kRuntimeDomain, kInvalidArgument,
             "Not enough memory for a multi-array of shape " + shapeText(shape));
    return nullptr;
  }
}

std::shared_ptr<MLDictionaryFeatureProvider> MLDictionaryFeatureProvider::create(
    std::map<std::string, std::shared_ptr<const MLMultiArray>> features, NSError* error) {
  // An empty map passes and gives a provider that answers null for every name.
  for (const auto& [name, value] : features) {
    if (name.empty() || value == nullptr) {
      setError(
          error, kRuntimeDomain, kInvalidArgument,
          name.empty() ? "A feature name is empty" : "The feature '" + name + "' has no value");
      return nullptr;
    }
  }
  return std::shared_ptr<MLDictionaryFeatureProvider>(
      new MLDictionaryFeatureProvider(std::move(features)));
}

std::shared_ptr<const MLMultiArray> MLDictionaryFeatureProvider::featureValueFor(
    const std::string& name) const {
  const auto it = features_.find(name);
  return it == features_.end() ? nullptr : it->second;
}

// The result is borrowed: it stays valid only while the provider keeps its own reference to the
// array, so the caller must keep `input` alive while using it.
const MLMultiArray* checkedInput(const MLFeatureProvider& input,
                                 const MLFeatureDescription& description, NSError* error) {
  const auto value = input.featureValueFor(description.name);
  if (value == nullptr) {
    setError(error, kRuntimeDomain, kPredictionFailed,
             "The input has no feature named '" + description.name + "'");
    return nullptr;
  }
  // The ranks are compared first, so that the loop can index both shapes with one i. For a
  // description of {1, -1, -1, -1}, [1, 3, 300, 300] matches, [2, 3, 300, 300] fails at the first
  // dimension and [3, 300, 300] fails on rank.
  bool matches = value->shape().size() == description.shape.size();
  for (std::size_t i = 0; matches && i < description.shape.size(); ++i)
    matches = description.shape[i] < 0 || description.shape[i] == value->shape()[i];
  if (!matches) {
    setError(error, kRuntimeDomain, kPredictionFailed,
             "The input '" + description.name + "' has shape " + shapeText(value->shape()) +
                 " but the model takes " + shapeText(description.shape));
    return nullptr;
  }
  return value.get();
}

}  // namespace qelv::platform
