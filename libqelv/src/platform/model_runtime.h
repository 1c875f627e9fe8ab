// The model runtime, shaped like the CoreML calls the neural-engine tests make: a model
// configuration, 16-bit float multi-arrays, a dictionary feature provider, a model with a
// description of its inputs and a thread-safe prediction, and errors that carry a
// readable description. Back-ends: model_runtime_onnx.h (ONNX files run by OpenCV DNN on
// the CPU) and model_runtime_fake.h (scripted faults for tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qelv::platform {

struct NSError {
  std::string domain;
  int64_t code = 0;
  std::string localizedDescription;
};

// Sets *error when error is not null.
void setError(NSError* error, std::string domain, int64_t code, std::string description);

enum class MLComputeUnits : int { CPUOnly = 0, CPUAndGPU = 1, All = 2, CPUAndNeuralEngine = 3 };

struct MTLDevice {
  std::string name;
};

// The system's default accelerator device; here the CPU the runtime computes on.
std::shared_ptr<MTLDevice> MTLCreateSystemDefaultDevice();

// The operating-system version check; the stand-in runtime counts as the newest system.
bool isOperatingSystemAtLeastVersion(int major, int minor);

// Recorded by the model; the CPU back-end computes on the CPU whatever it asks for.
struct MLModelConfiguration {
  MLComputeUnits computeUnits = MLComputeUnits::All;
  std::shared_ptr<MTLDevice> preferredMetalDevice;
};

enum class MLMultiArrayDataType { Float16 };

class MLMultiArray {
 public:
  // Null, with the error set, for an empty shape, a dimension below 1 or a size that
  // does not fit in memory.
  static std::shared_ptr<MLMultiArray> create(std::vector<int64_t> shape, MLMultiArrayDataType type,
                                              NSError* error);
  const std::vector<int64_t>& shape() const { return shape_; }
  MLMultiArrayDataType dataType() const { return type_; }
  std::size_t count() const { return count_; }
  // The elements in storage order (row-major), as IEEE binary16 bit patterns.
  uint16_t* dataPointer() { return data_.get(); }
  const uint16_t* dataPointer() const { return data_.get(); }

 private:
  MLMultiArray(std::vector<int64_t> shape, std::size_t count);
  std::vector<int64_t> shape_;
  MLMultiArrayDataType type_ = MLMultiArrayDataType::Float16;
  std::size_t count_;
  std::unique_ptr<uint16_t[]> data_;
};

class MLFeatureProvider {
 public:
  virtual ~MLFeatureProvider() = default;
  // Null when the provider has no feature of that name.
  virtual std::shared_ptr<const MLMultiArray> featureValueFor(const std::string& name) const = 0;
};

class MLDictionaryFeatureProvider : public MLFeatureProvider {
 public:
  // Null, with the error set, when a name is empty or a value is null.
  static std::shared_ptr<MLDictionaryFeatureProvider> create(
      std::map<std::string, std::shared_ptr<const MLMultiArray>> features, NSError* error);
  std::shared_ptr<const MLMultiArray> featureValueFor(const std::string& name) const override;

 private:
  explicit MLDictionaryFeatureProvider(
      std::map<std::string, std::shared_ptr<const MLMultiArray>> features)
      : features_(std::move(features)) {}
  std::map<std::string, std::shared_ptr<const MLMultiArray>> features_;
};

struct MLFeatureDescription {
  std::string name;
  std::vector<int64_t> shape;  // -1 where the model accepts any size
};

struct MLModelDescription {
  std::vector<MLFeatureDescription> inputs;  // in the model's own order; never empty
};

class MLModel {
 public:
  virtual ~MLModel() = default;
  virtual const MLModelDescription& modelDescription() const = 0;
  virtual const MLModelConfiguration& configuration() const = 0;
  // Runs one prediction and returns the first output's values, or nothing with the error
  // set. Safe to call from several threads at once. An input whose shape differs from
  // the model's is an error.
  virtual std::optional<std::vector<float>> predictionFromFeatures(const MLFeatureProvider& input,
                                                                   NSError* error) = 0;
  // The stand-in's own call: makes ready what `count` predictions running at once need,
  // so that no timed prediction pays for it. Best effort: what it cannot make now is
  // made, or reported as an error, by the prediction that needs it.
  virtual void prepareConcurrentPredictions(std::size_t count) = 0;
};

// A runtime-wide hold that one test call keeps while it drives the runtime's predictions.
// It is taken only once the call's model is loaded, so that a model file that is slow
// to read holds up no other call; a runtime may serialise the import itself with the
// scopes, once the file is read.
class RuntimeScope {
 public:
  virtual ~RuntimeScope() = default;
};

// How the predictions of one test call run: several streams at once, or one at a time.
enum class PredictionStreams { Many, One };

class ModelRuntime {
 public:
  virtual ~ModelRuntime() = default;
  // Null, with the error set, when the model cannot be loaded.
  virtual std::shared_ptr<MLModel> modelWithContentsOfURL(const std::string& path,
                                                          const MLModelConfiguration& config,
                                                          NSError* error) = 0;
  virtual std::unique_ptr<RuntimeScope> enterScope(PredictionStreams streams) = 0;
  // MLMultiArray::create; a seam for tests to fail it.
  virtual std::shared_ptr<MLMultiArray> newMultiArray(std::vector<int64_t> shape,
                                                      MLMultiArrayDataType type, NSError* error) {
    return MLMultiArray::create(std::move(shape), type, error);
  }
};

// The shape as text, "[1, 3, 300, 300]".
std::string shapeText(const std::vector<int64_t>& shape);

// Null, with a prediction error set, unless `input` holds a feature named `description`'s
// name whose shape matches it.
const MLMultiArray* checkedInput(const MLFeatureProvider& input,
                                 const MLFeatureDescription& description, NSError* error);

}  // namespace qelv::platform
