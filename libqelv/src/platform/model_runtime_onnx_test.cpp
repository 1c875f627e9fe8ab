// The ONNX back-end of the model runtime on the generated test models.
#include "platform/model_runtime_onnx.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <onnx/onnx_pb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <opencv2/core.hpp>
#include <string>
#include <thread>
#include <vector>

namespace qelv::platform {
namespace {

// QELV_NPU_MODELS must be a string literal, as it is joined to the file name by literal
// concatenation.
const std::string kNchw = QELV_NPU_MODELS "/npu-nchw-300.onnx";
const std::string kNhwc = QELV_NPU_MODELS "/npu-nhwc-256.onnx";

// A file in a fresh temporary directory, removed with it.
class TempFile {
 public:
  // mkdtemp writes the chosen name over the X's, so the template is a writable array. The stream
  // is a temporary that closes at the end of its statement, so the bytes are in the file before
  // the constructor returns.
  explicit TempFile(const std::string& bytes) {
    char dir[] = "/tmp/qelv-npu-XXXXXX";
    dir_ = mkdtemp(dir);
    path_ = dir_ + "/model.onnx";
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  // rmdir takes only an empty directory, so the model file goes first, and a test that adds
  // another file to the directory must remove it before this runs.
  ~TempFile() {
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_, path_;
};

// Makes a provider with a single binary16 feature. `fill` is a bit pattern, not a number: 0x3000
// stands for 0.125.
std::shared_ptr<MLDictionaryFeatureProvider> input(const std::string& name,
                                                   std::vector<int64_t> shape, uint16_t fill) {
  auto array = MLMultiArray::create(std::move(shape), MLMultiArrayDataType::Float16, nullptr);
  // The pattern repeats every 512 elements. With 0x3000 it runs to 0x31FF, about 0.187: adding at
  // most 511 changes only the fraction bits, so the values stay finite and positive.
  for (std::size_t i = 0; i < array->count(); ++i)
    array->dataPointer()[i] = static_cast<uint16_t>(fill + i % 512);  // small positive halves
  return MLDictionaryFeatureProvider::create({{name, array}}, nullptr);
}

TEST(OnnxModelRuntime, ReadsInputNamesAndShapes) {
  OnnxModelRuntime runtime;
  struct Case {
    std::string path, name;
    std::vector<int64_t> shape;
  };
  // One model has its channels first and the other last, so a shape put into a fixed layout would
  // fail one of the cases.
  for (const Case& c :
       {Case{kNchw, "image", {1, 3, 300, 300}}, Case{kNhwc, "pixels", {1, 256, 256, 3}}}) {
    const auto model = runtime.modelWithContentsOfURL(c.path, {}, nullptr);
    ASSERT_NE(model, nullptr) << c.path;
    ASSERT_EQ(model->modelDescription().inputs.size(), 1u);
    EXPECT_EQ(model->modelDescription().inputs[0].name, c.name);
    EXPECT_EQ(model->modelDescription().inputs[0].shape, c.shape);
  }
}

TEST(OnnxModelRuntime, SkipsInitializersListedAsInputs) {
  onnx::ModelProto proto;
  std::ifstream in(kNchw, std::ios::binary);
  ASSERT_TRUE(proto.ParseFromIstream(&in));
  // Lists each initializer as a graph input too, with its own dimensions, the form that readInputs
  // has to filter.
  for (const auto& init : proto.graph().initializer()) {
    auto* listed = proto.mutable_graph()->add_input();
    listed->set_name(init.name());
    auto* tensor = listed->mutable_type()->mutable_tensor_type();
    tensor->set_elem_type(onnx::TensorProto::FLOAT);
    for (int64_t d : init.dims()) tensor->mutable_shape()->add_dim()->set_dim_value(d);
  }
  const TempFile file(proto.SerializeAsString());
  OnnxModelRuntime runtime;
  NSError error;
  const auto model = runtime.modelWithContentsOfURL(file.path(), {}, &error);
  ASSERT_NE(model, nullptr) << error.localizedDescription;
  // Without the filter there would be one more entry for each initializer.
  ASSERT_EQ(model->modelDescription().inputs.size(), 1u);
  EXPECT_EQ(model->modelDescription().inputs[0].name, "image");
}

TEST(OnnxModelRuntime, RefusesWhatIsNoModelWithAOneLineDescription) {
  const TempFile garbage("this is not a model\n\x01\x02 at all");
  const TempFile empty("");
  // The lambda's result is built directly in `truncated`. A copy would share the directory, and
  // destroying either one would delete it for both.
  const TempFile truncated = [] {
    std::ifstream in(kNchw, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return TempFile(bytes.substr(0, bytes.size() / 2));
  }();
  OnnxModelRuntime runtime;
  // The empty file, the directory and the device are refused while reading; the garbage and the
  // cut model get as far as the ONNX parser. /dev/zero has to be refused by its file type, since
  // reading it would never end.
  for (const std::string& path :
       {garbage.path(), empty.path(), truncated.path(), garbage.dir(), std::string("/dev/zero")}) {
    // A new error for each path, so that a message left by an earlier one cannot satisfy the
    // checks.
    NSError error;
    EXPECT_EQ(runtime.modelWithContentsOfURL(path, {}, &error), nullptr) << path;
    EXPECT_NE(error.localizedDescription.find(path), std::string::npos)
        << error.localizedDescription;
    EXPECT_EQ(error.localizedDescription.find('\n'), std::string::npos)
        << error.localizedDescription;
    EXPECT_EQ(error.domain, "com.velmora.npu.runtime");
  }
}

TEST(OnnxModelRuntime, InputOfAnotherShapeOrNameIsAPredictionError) {
  OnnxModelRuntime runtime;
  const auto model = runtime.modelWithContentsOfURL(kNchw, {}, nullptr);
  ASSERT_NE(model, nullptr);
  NSError error;
  // The matching input succeeds first, so the failures below come from the changed shape or name
  // and not from the model.
  EXPECT_TRUE(model->predictionFromFeatures(*input("image", {1, 3, 300, 300}, 0x3000), &error));

  EXPECT_FALSE(model->predictionFromFeatures(*input("image", {1, 3, 100, 100}, 0x3000), &error));
  EXPECT_EQ(error.localizedDescription,
            "The input 'image' has shape [1, 3, 100, 100] but the model takes [1, 3, 300, 300]");
  // This has the same 270000 elements as the model's input but one dimension less, so comparing
  // element counts would not be enough.
  EXPECT_FALSE(model->predictionFromFeatures(*input("image", {3, 300, 300}, 0x3000), &error));
  EXPECT_FALSE(model->predictionFromFeatures(*input("pixels", {1, 3, 300, 300}, 0x3000), &error));
  EXPECT_EQ(error.localizedDescription, "The input has no feature named 'image'");
}

TEST(OnnxModelRuntime, ConcurrentPredictionsGiveTheSerialResults) {
  OnnxModelRuntime runtime;
  // This thread holds the scope while it loads the model below, which works because the lock
  // behind both is recursive.
  const auto scope = runtime.enterScope(PredictionStreams::Many);
  const auto model = runtime.modelWithContentsOfURL(kNchw, {}, nullptr);
  ASSERT_NE(model, nullptr);
  constexpr int kStreams = 4;
  std::vector<std::shared_ptr<MLDictionaryFeatureProvider>> inputs;
  std::vector<std::vector<float>> expected;
  for (int k = 0; k < kStreams; ++k) {
    // Each step of 0x400 raises the binary16 exponent by one and so doubles the values: the
    // streams start at 2^-7, 2^-6, 2^-5 and 2^-4.
    inputs.push_back(input("image", {1, 3, 300, 300}, static_cast<uint16_t>(0x2000 + 0x400 * k)));
    expected.push_back(model->predictionFromFeatures(*inputs.back(), nullptr).value());
  }
  // With equal outputs, a prediction that got another stream's data could pass unnoticed.
  ASSERT_NE(expected[0], expected[1]) << "the inputs must give different outputs";
  // The load already made one network, so this adds three.
  model->prepareConcurrentPredictions(kStreams);
  // Sized before the threads start, so that each thread touches only its own element and needs no
  // lock.
  std::vector<std::vector<std::vector<float>>> got(kStreams);
  std::vector<std::thread> threads;
  for (int k = 0; k < kStreams; ++k)
    threads.emplace_back([&, k] {
      // Repeated so that networks pass between the threads. A failed prediction becomes an empty
      // vector for the comparison below, because an exception leaving a thread would end the
      // process.
      for (int i = 0; i < 10; ++i)
        got[k].push_back(
            model->predictionFromFeatures(*inputs[k], nullptr).value_or(std::vector<float>{}));
    });
  for (auto& t : threads) t.join();
  for (int k = 0; k < kStreams; ++k)
    for (const auto& output : got[k]) EXPECT_EQ(output, expected[k]) << "stream " << k;
}

// OpenCV's thread count is process-wide, and an import can run OpenCV's parallel loops:
// while another thread holds a scope, an import waits for it to end. The file is read
// before that, so a path that cannot be read fails at once, scope or not. A load that
// has not ended after the pause is what the lock makes sure of; the pause only gives an
// unserialised import the time to end.
TEST(OnnxModelRuntime, AnImportWaitsForAnotherThreadsScopeAndAnUnreadablePathDoesNot) {
  constexpr auto kBound = std::chrono::seconds(30);
  constexpr auto kReady = std::future_status::ready;
  const TempFile garbage("this is not a model");
  // The FIFO lies in the directory of `garbage`, whose destructor can remove that only once the
  // FIFO is gone.
  const std::string fifo = garbage.dir() + "/model.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  OnnxModelRuntime runtime;
  // Each load needs a thread of its own: on this one the recursive lock would let it through
  // despite the scope.
  const auto load = [&](const std::string& path) {
    return std::async(std::launch::async,
                      [&runtime, path] { return runtime.modelWithContentsOfURL(path, {}, nullptr); });
  };
  // The destructor of a future from std::async blocks until its task ends. Declared before the
  // scope, it is destroyed after it, so leaving the test early cannot deadlock.
  std::future<std::shared_ptr<MLModel>> waiting;  // ends after the scope, which it may wait for
  auto scope = runtime.enterScope(PredictionStreams::One);
  waiting = load(kNchw);
  for (const std::string& path : {fifo, garbage.path(), garbage.dir() + "/missing.onnx"}) {
    auto refused = load(path);
    // An expectation rather than an assertion, so that the loop below still runs and can release a
    // stuck load.
    EXPECT_TRUE(refused.wait_for(kBound) == kReady) << path << " waits";
    // Runs only for a load that is still waiting. Opening the FIFO for writing wakes a reader
    // blocked in open, and closing it gives that reader the end of the file. Without a reader the
    // non-blocking open fails at once and is tried again.
    while (refused.wait_for(std::chrono::milliseconds(10)) != kReady) {
      const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // lets it go
      if (writer >= 0) close(writer);
    }
    EXPECT_EQ(refused.get(), nullptr) << path;
  }
  EXPECT_FALSE(waiting.wait_for(std::chrono::milliseconds(500)) == kReady)
      << "the import ran while another thread held the scope";
  // Ends the scope on the thread that took it, which releases the lock the import waits for.
  scope.reset();
  ASSERT_TRUE(waiting.wait_for(kBound) == kReady) << "the import waits after the scope ended";
  EXPECT_NE(waiting.get(), nullptr);
  std::remove(fifo.c_str());
}

TEST(OnnxModelRuntime, ManyStreamsRunOpenCvOnOneThreadEachUntilTheScopeEnds) {
  OnnxModelRuntime runtime;
  // Taken before any scope, as the count that both kinds of scope must leave behind.
  const int before = cv::getNumThreads();
  {
    const auto scope = runtime.enterScope(PredictionStreams::Many);
    EXPECT_EQ(cv::getNumThreads(), 1);
  }
  EXPECT_EQ(cv::getNumThreads(), before);
  {
    const auto scope = runtime.enterScope(PredictionStreams::One);
    EXPECT_EQ(cv::getNumThreads(), before);
  }
}

}  // namespace
}  // namespace qelv::platform
