// A scriptable model runtime for tests: models that fail to load, predictions that fail
// from a given count or for a given input, and a fixed time per prediction.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/model_runtime.h"

namespace qelv::platform {

struct FakeModelScript {
  std::optional<NSError> loadError;
  MLModelDescription description{{{"image", {1, -1, -1, -1}}}};  // takes both tests' inputs
  // The prediction with this number (from 1, over all streams) and every later one fail.
  int64_t failFromPrediction = 0;
  // Predictions fail for the input provider that was the n-th (from 1) to be predicted on.
  std::size_t failForProviderNumber = 0;
  std::chrono::microseconds predictionTime{200};
  bool failMultiArrays = false;
};

class FakeModelRuntime : public ModelRuntime {
 public:
  explicit FakeModelRuntime(FakeModelScript script) : script_(std::move(script)) {}

  std::shared_ptr<MLModel> modelWithContentsOfURL(const std::string& path,
                                                  const MLModelConfiguration& config,
                                                  NSError* error) override;
  std::unique_ptr<RuntimeScope> enterScope(PredictionStreams streams) override;
  std::shared_ptr<MLMultiArray> newMultiArray(std::vector<int64_t> shape, MLMultiArrayDataType type,
                                              NSError* error) override;

  int64_t predictions() const { return predictions_.load(); }
  std::vector<PredictionStreams> scopes() const;
  // Loads made while a scope of this runtime was held.
  int loadsWithinAScope() const;
  std::optional<MLModelConfiguration> lastConfiguration() const;

 private:
  friend class FakeModel;
  friend class FakeScope;
  bool predictionFails(const MLFeatureProvider& input);

  const FakeModelScript script_;
  std::atomic<int64_t> predictions_{0};
  mutable std::mutex mutex_;
  std::vector<const MLFeatureProvider*> providersSeen_;
  std::vector<PredictionStreams> scopes_;
  int scopesHeld_ = 0;
  int loadsWithinAScope_ = 0;
  std::optional<MLModelConfiguration> lastConfiguration_;
};

}  // namespace qelv::platform
