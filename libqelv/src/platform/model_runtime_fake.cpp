/*
 * Plays out a script: a loaded FakeModel checks its input, sleeps for the scripted time, then asks
 * the runtime whether this prediction fails. Models and scopes hold a plain reference to the
 * runtime, so it must outlive them. What they record lives in the runtime and is shared by all its
 * models, guarded by mutex_ except for the atomic prediction count.
 */
#include "platform/model_runtime_fake.h"

#include <algorithm>
#include <thread>

namespace qelv::platform {

class FakeModel : public MLModel {
 public:
  FakeModel(FakeModelRuntime& runtime, MLModelConfiguration config)
      : runtime_(runtime), config_(std::move(config)) {}
  const MLModelDescription& modelDescription() const override {
    return runtime_.script_.description;
  }
  const MLModelConfiguration& configuration() const override { return config_; }
  void prepareConcurrentPredictions(std::size_t) override {}

  std::optional<std::vector<float>> predictionFromFeatures(const MLFeatureProvider& input,
                                                           NSError* error) override {
    // A rejected input returns before predictionFails, so it takes no prediction number. The
    // script's description must list at least one input for front().
    if (checkedInput(input, modelDescription().inputs.front(), error) == nullptr)
      return std::nullopt;
    std::this_thread::sleep_for(runtime_.script_.predictionTime);
    if (runtime_.predictionFails(input)) {
      setError(error, "com.velmora.npu.fake", 7, "injected prediction failure");
      return std::nullopt;
    }
    return std::vector<float>{1.0f};
  }

 private:
  FakeModelRuntime& runtime_;
  MLModelConfiguration config_;
};

class FakeScope : public RuntimeScope {
 public:
  explicit FakeScope(FakeModelRuntime& runtime) : runtime_(runtime) {}
  // Lowers only the count of scopes now held; the entry in scopes_ stays, so scopes() also lists
  // those that have ended.
  ~FakeScope() override {
    std::lock_guard lock(runtime_.mutex_);
    --runtime_.scopesHeld_;
  }

 private:
  FakeModelRuntime& runtime_;
};

std::shared_ptr<MLModel> FakeModelRuntime::modelWithContentsOfURL(
    const std::string&, const MLModelConfiguration& config, NSError* error) {
  {
    // Recorded before the scripted load error is looked at, so a load that fails still counts.
    std::lock_guard lock(mutex_);
    lastConfiguration_ = config;
    if (scopesHeld_ > 0) ++loadsWithinAScope_;
  }
  if (script_.loadError) {
    if (error != nullptr) *error = *script_.loadError;
    return nullptr;
  }
  return std::make_shared<FakeModel>(*this, config);
}

std::unique_ptr<RuntimeScope> FakeModelRuntime::enterScope(PredictionStreams streams) {
  std::lock_guard lock(mutex_);
  scopes_.push_back(streams);
  ++scopesHeld_;
  return std::make_unique<FakeScope>(*this);
}

std::shared_ptr<MLMultiArray> FakeModelRuntime::newMultiArray(std::vector<int64_t> shape,
                                                              MLMultiArrayDataType type,
                                                              NSError* error) {
  if (!script_.failMultiArrays) return ModelRuntime::newMultiArray(std::move(shape), type, error);
  setError(error, "com.velmora.npu.fake", 8, "injected multi-array failure");
  return nullptr;
}

std::vector<PredictionStreams> FakeModelRuntime::scopes() const {
  std::lock_guard lock(mutex_);
  return scopes_;
}

int FakeModelRuntime::loadsWithinAScope() const {
  std::lock_guard lock(mutex_);
  return loadsWithinAScope_;
}

std::optional<MLModelConfiguration> FakeModelRuntime::lastConfiguration() const {
  std::lock_guard lock(mutex_);
  return lastConfiguration_;
}

bool FakeModelRuntime::predictionFails(const MLFeatureProvider& input) {
  // The atomic increment gives each prediction its own number, even across threads. With
  // failFromPrediction at 3, numbers 1 and 2 pass this test and 3 onwards fail; 0 turns the rule
  // off.
  const int64_t number = ++predictions_;
  if (script_.failFromPrediction > 0 && number >= script_.failFromPrediction) return true;
  if (script_.failForProviderNumber == 0) return false;
  std::lock_guard lock(mutex_);
  // Providers are told apart by address and numbered by their first arrival here. With
  // failForProviderNumber at 2, the first provider sits at index 0, gives 1 and succeeds; the next
  // new one sits at index 1, gives 2 and fails each time it is used. A provider built at the
  // address of a destroyed one would take over its number, so tests must keep them alive.
  auto it = std::find(providersSeen_.begin(), providersSeen_.end(), &input);
  if (it == providersSeen_.end()) it = providersSeen_.insert(it, &input);
  return static_cast<std::size_t>(it - providersSeen_.begin()) + 1 == script_.failForProviderNumber;
}

}  // namespace qelv::platform
