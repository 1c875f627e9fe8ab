#include "platform/model_runtime_onnx.h"

#include <fcntl.h>
#include <onnx/onnx_pb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/dnn.hpp>
#include <optional>
#include <set>
#include <utility>

#include "platform/owned_fd.h"

namespace qelv::platform {

namespace {

constexpr const char* kDomain = "com.velmora.npu.runtime";
constexpr int64_t kLoadFailed = 2;
constexpr int64_t kPredictionFailed = 3;

// cv::Exception's text spans lines and names the source file; its message alone is the
// part a reader needs, on one line.
std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string describe(const cv::Exception& e) { return oneLine(e.err.empty() ? e.what() : e.err); }

// The whole file, or what went wrong. Only a regular file: a device or a pipe at the
// path could be read forever. Opened without blocking, so that a FIFO with no writer is
// refused instead of waiting for one.
std::string readFile(const std::string& path, std::vector<char>& bytes) {
  const Fd file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  const int fd = file.get();
  if (fd < 0) return std::strerror(errno);
  struct stat st;
  if (fstat(fd, &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  char chunk[65536];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::strerror(errno);
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  if (bytes.empty()) return "the file is empty";
  return "";
}

// The graph's real inputs: older models also list their initializers as inputs.
std::optional<MLModelDescription> readInputs(const std::vector<char>& bytes) {
  onnx::ModelProto proto;
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      !proto.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())) || !proto.has_graph())
    return std::nullopt;
  std::set<std::string> initializers;
  for (const auto& t : proto.graph().initializer()) initializers.insert(t.name());
  MLModelDescription description;
  for (const auto& input : proto.graph().input()) {
    if (initializers.count(input.name()) != 0) continue;
    MLFeatureDescription feature{input.name(), {}};
    for (const auto& dim : input.type().tensor_type().shape().dim())
      feature.shape.push_back(dim.has_dim_value() && dim.dim_value() > 0 ? dim.dim_value() : -1);
    description.inputs.push_back(std::move(feature));
  }
  if (description.inputs.empty()) return std::nullopt;
  return description;
}

class OnnxModel : public MLModel {
 public:
  OnnxModel(std::vector<char> bytes, MLModelDescription description, MLModelConfiguration config,
            std::unique_ptr<cv::dnn::Net> first)
      : bytes_(std::move(bytes)), description_(std::move(description)), config_(std::move(config)) {
    idle_.push_back(std::move(first));
    networks_ = 1;
  }

  const MLModelDescription& modelDescription() const override { return description_; }
  const MLModelConfiguration& configuration() const override { return config_; }

  void prepareConcurrentPredictions(std::size_t count) override {
    std::lock_guard lock(mutex_);
    try {
      while (networks_ < count) {
        idle_.push_back(makeNetwork());
        ++networks_;
      }
    } catch (const cv::Exception&) {
      // The prediction that needs the network tries again and reports the failure.
    }
  }

  std::optional<std::vector<float>> predictionFromFeatures(const MLFeatureProvider& input,
                                                           NSError* error) override {
    const MLFeatureDescription& wanted = description_.inputs.front();
    const MLMultiArray* array = checkedInput(input, wanted, error);
    if (array == nullptr) return std::nullopt;
    std::vector<int> sizes(array->shape().begin(), array->shape().end());
    // OpenCV reads binary16 input itself; the Mat only wraps the array's storage.
    const cv::Mat blob(static_cast<int>(sizes.size()), sizes.data(), CV_16F,
                       const_cast<uint16_t*>(array->dataPointer()));
    std::unique_ptr<cv::dnn::Net> net = borrow(error);
    if (net == nullptr) return std::nullopt;
    std::optional<std::vector<float>> values;
    try {
      net->setInput(blob, wanted.name);
      const cv::Mat out = net->forward();
      if (out.type() != CV_32F || !out.isContinuous())
        setError(error, kDomain, kPredictionFailed, "The model's output is not 32-bit float");
      else
        values.emplace(out.ptr<float>(), out.ptr<float>() + out.total());
    } catch (const cv::Exception& e) {
      setError(error, kDomain, kPredictionFailed, "Prediction failed: " + describe(e));
    }
    giveBack(std::move(net));
    return values;
  }

 private:
  // Runs within the scope of the call that drives the predictions, which keeps every
  // other OpenCV call of the process out; the lock itself is held by that call's thread.
  std::unique_ptr<cv::dnn::Net> makeNetwork() const {
    return std::make_unique<cv::dnn::Net>(cv::dnn::readNetFromONNX(bytes_.data(), bytes_.size()));
  }

  std::unique_ptr<cv::dnn::Net> borrow(NSError* error) {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto net = std::move(idle_.back());
      idle_.pop_back();
      return net;
    }
    try {
      auto net = makeNetwork();
      ++networks_;
      return net;
    } catch (const cv::Exception& e) {
      setError(error, kDomain, kPredictionFailed, "Cannot make another network: " + describe(e));
      return nullptr;
    }
  }

  void giveBack(std::unique_ptr<cv::dnn::Net> net) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(net));
  }

  const std::vector<char> bytes_;
  const MLModelDescription description_;
  const MLModelConfiguration config_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<cv::dnn::Net>> idle_;
  std::size_t networks_ = 0;
};

// Serialises everything that runs OpenCV's thread pool against cv::setNumThreads, which
// is process-wide and unsafe while a parallel loop runs: the scopes, and the import of
// each model outside them. Recursive, so that a thread holding its scope can still load.
std::recursive_mutex& openCvMutex() {
  static std::recursive_mutex m;
  return m;
}

class OpenCvThreadsScope : public RuntimeScope {
 public:
  explicit OpenCvThreadsScope(PredictionStreams streams) : lock_(openCvMutex()) {
    saved_ = cv::getNumThreads();
    if (streams == PredictionStreams::Many) cv::setNumThreads(1);
  }
  ~OpenCvThreadsScope() override { cv::setNumThreads(saved_); }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  int saved_;
};

}  // namespace

std::shared_ptr<MLModel> OnnxModelRuntime::modelWithContentsOfURL(
    const std::string& path, const MLModelConfiguration& config, NSError* error) {
  static const bool quiet = [] {
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    return true;
  }();
  (void)quiet;
  std::vector<char> bytes;
  if (const std::string problem = readFile(path, bytes); !problem.empty()) {
    setError(error, kDomain, kLoadFailed, "Cannot read a model from " + path + ": " + problem);
    return nullptr;
  }
  auto description = readInputs(bytes);
  if (!description) {
    setError(error, kDomain, kLoadFailed, path + " is not an ONNX model with inputs");
    return nullptr;
  }
  try {
    // The import may run layers (constant folding) on OpenCV's thread pool. The file was
    // read above without the lock, so a path that cannot be read never holds it.
    std::unique_ptr<cv::dnn::Net> first;
    {
      const std::lock_guard lock(openCvMutex());
      first = std::make_unique<cv::dnn::Net>(cv::dnn::readNetFromONNX(bytes.data(), bytes.size()));
    }
    if (first->empty()) {
      setError(error, kDomain, kLoadFailed, path + " holds an empty network");
      return nullptr;
    }
    return std::make_shared<OnnxModel>(std::move(bytes), std::move(*description), config,
                                       std::move(first));
  } catch (const cv::Exception& e) {
    setError(error, kDomain, kLoadFailed, "Cannot import " + path + ": " + describe(e));
    return nullptr;
  }
}

std::unique_ptr<RuntimeScope> OnnxModelRuntime::enterScope(PredictionStreams streams) {
  return std::make_unique<OpenCvThreadsScope>(streams);
}

}  // namespace qelv::platform
