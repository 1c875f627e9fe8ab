// The model runtime's Linux back-end: the file at the path is an ONNX model, run by
// OpenCV's DNN module on the CPU. Its input names and shapes are read from the file with
// ONNX's own parser (OpenCV has no call for them).
//
// An OpenCV network must never be shared between threads (nor a copy of one: copies
// share their insides), so a model keeps one network per concurrent prediction: each
// prediction borrows an idle network, and prepareConcurrentPredictions makes them ahead.
// OpenCV's thread count is process-wide: a scope of PredictionStreams::Many sets it to 1
// so that streams scale, PredictionStreams::One keeps OpenCV's default; scopes are
// exclusive across the process. A model's import takes the same process-wide lock
// briefly, after its file is read: it waits for another thread's scope to end, and a
// file that cannot be read fails without waiting.
#pragma once

#include "platform/model_runtime.h"

namespace qelv::platform {

class OnnxModelRuntime : public ModelRuntime {
 public:
  std::shared_ptr<MLModel> modelWithContentsOfURL(const std::string& path,
                                                  const MLModelConfiguration& config,
                                                  NSError* error) override;
  std::unique_ptr<RuntimeScope> enterScope(PredictionStreams streams) override;
};

}  // namespace qelv::platform
