// The neural-engine tests beside OpenCV DNN driven directly.
//
// d3 on the [1, 3, 300, 300] model: predictions per second of its final run at the
// stream count it chose, beside the same number of threads each running its own network
// in a plain forward() loop (OpenCV on one thread each, as d3 sets it); target >= 0.9.
// d2 on the [1, 256, 256, 3] model: the median latency beside a plain loop of timed
// forward() calls on one thread with OpenCV's default thread count; target <= 1.10.
// Both sides feed the same kind of input: random binary16 values in [-1, 1].
//
// On a busy machine the pairs vary from run to run: with repeats above 1 each pair runs
// that many times, ours and the peer's back to back, and a last line gives the medians.
//
// usage: bench_npu [seconds [repeats]]   (defaults 3: the length of each timed run, and 1)
#include <time.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/dnn.hpp>
#include <string>
#include <thread>
#include <vector>

#include "lib/export_library.h"
#include "qelv.h"

namespace {

const std::string kThroughputModel = QELV_NPU_MODELS "/npu-nchw-300.onnx";
const std::string kLatencyModel = QELV_NPU_MODELS "/npu-nhwc-256.onnx";
constexpr double kOperationsPerPrediction = 41.2e9;

double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// d3 or d2 (one signature), its text released with d2_free.
std::string call(const qelv::ExportLibrary& lib, qelv::NamedExport<decltype(&d3)> test,
                 const std::string& model, double seconds) {
  auto release = QELV_EXPORT(lib, d2_free);
  if (test.fn == nullptr || release == nullptr) {
    std::fprintf(stderr, "bench_npu: %s or d2_free missing\n", test.name);
    std::exit(1);
  }
  char* text = test.fn(model.c_str(), seconds);
  std::string copy = text;
  release(text);
  return copy;
}

cv::dnn::Net network(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  return cv::dnn::readNetFromONNX(bytes.data(), bytes.size());
}

cv::Mat randomHalfInput(std::vector<int> shape) {
  cv::Mat values(shape, CV_32F), half;
  cv::randu(values, -1.0, 1.0);
  values.convertTo(half, CV_16F);
  return half;
}

// Predictions per second of `threads` plain loops, each with its own network.
double plainRate(int threads, double seconds) {
  const int saved = cv::getNumThreads();
  cv::setNumThreads(1);
  std::vector<cv::dnn::Net> nets;
  std::vector<cv::Mat> inputs;
  for (int k = 0; k < threads; ++k) {
    nets.push_back(network(kThroughputModel));
    inputs.push_back(randomHalfInput({1, 3, 300, 300}));
    for (int i = 0; i < 3; ++i) {
      nets.back().setInput(inputs.back());
      nets.back().forward();
    }
  }
  std::barrier start(threads);
  std::atomic<long> predictions{0};
  std::vector<double> elapsed(static_cast<std::size_t>(threads));
  std::vector<std::thread> workers;
  for (int k = 0; k < threads; ++k)
    workers.emplace_back([&, k] {
      start.arrive_and_wait();
      const double begin = now();
      long count = 0;
      while (now() - begin < seconds) {
        nets[k].setInput(inputs[k]);
        nets[k].forward();
        ++count;
      }
      elapsed[k] = now() - begin;
      predictions += count;
    });
  for (auto& w : workers) w.join();
  cv::setNumThreads(saved);
  double sum = 0;
  for (double e : elapsed) sum += e;
  return static_cast<double>(predictions.load()) / (sum / threads);
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The median of timed single predictions on one thread, in milliseconds.
double plainMedianLatency(double seconds) {
  cv::dnn::Net net = network(kLatencyModel);
  const cv::Mat input = randomHalfInput({1, 256, 256, 3});
  for (int i = 0; i < 10; ++i) {
    net.setInput(input);
    net.forward();
  }
  std::vector<double> ms;
  const double end = now() + seconds;
  while (now() < end) {
    const double before = now();
    net.setInput(input);
    net.forward();
    ms.push_back((now() - before) * 1e3);
  }
  return median(ms);
}

void report(const char* name, double ours, double peer, const char* unit, const char* target) {
  std::printf("%-44s %10.2f %s  %10.2f %s  ratio %5.2f  (target %s)\n", name, ours, unit, peer,
              unit, ours / peer, target);
}

}  // namespace

struct Pair {
  double ours, peer;
};

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
  const qelv::ExportLibrary lib(QELV_LIBRARY);
  if (!lib.is_open()) {
    std::fprintf(stderr, "bench_npu: %s\n", lib.error().c_str());
    return 1;
  }
  std::vector<Pair> rates, latencies;
  for (int r = 0; r < repeats; ++r) {
    const auto tops =
        nlohmann::json::parse(call(lib, QELV_NAMED_EXPORT(lib, d3), kThroughputModel, seconds));
    const int streams = tops.at("n");
    if (streams <= 0) {
      std::fprintf(stderr, "bench_npu: d3 failed: %s\n", tops.dump().c_str());
      return 1;
    }
    rates.push_back({tops.at("t").get<double>() * 1e12 / kOperationsPerPrediction,
                     plainRate(streams, seconds)});
    const std::string name =
        "d3 predictions/s, " + std::to_string(streams) + " streams vs plain loops";
    report(name.c_str(), rates.back().ours, rates.back().peer, "/s", ">= 0.9");

    const auto ms =
        nlohmann::json::parse(call(lib, QELV_NAMED_EXPORT(lib, d2), kLatencyModel, seconds));
    latencies.push_back({median(ms.get<std::vector<double>>()), plainMedianLatency(seconds)});
    report("d2 median latency vs plain loop, one thread", latencies.back().ours,
           latencies.back().peer, "ms", "<= 1.10");
  }
  if (repeats > 1) {
    auto medianRatio = [](const std::vector<Pair>& pairs) {
      std::vector<double> ratios;
      for (const Pair& p : pairs) ratios.push_back(p.ours / p.peer);
      return median(ratios);
    };
    std::printf("median ratio of %d: d3 %.2f (target >= 0.9), d2 %.2f (target <= 1.10)\n", repeats,
                medianRatio(rates), medianRatio(latencies));
  }
  return 0;
}
