/*
 * Picks the mode from the first argument, builds the whole JSON text and only then writes it. A
 * fatal sensor failure therefore leaves standard output empty and goes to the error descriptor. An
 * absent SMC or an unknown mode ends quietly with 0.
 */
#include "sampler_main.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "hardware_info.h"
#include "json_writer.h"
#include "sensor_sample.h"

namespace sampler {
namespace {

// 0 on success, else the errno of the failed write.
int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    // A write may take only part of the text, so the loop goes on with the rest; one interrupted
    // by a signal is simply repeated.
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

void diagnose(int err_fd, const std::string& what) {
  // The result is ignored because there is nowhere left to report a failure.
  write_all(err_fd, "qelvlib_s: " + what + "\n");
}

}  // namespace

int run_sampler(const std::vector<std::string_view>& args, const Environment& env, int out_fd,
                int err_fd) {
  // args[0] is the program name, so fewer than two entries means no mode was given.
  if (args.size() < 2) return 0;
  std::string text;
  if (args[1] == "-s") {
    SampleOutcome outcome = sample_sensors(env);
    if (std::holds_alternative<NoSmc>(outcome)) return 0;
    if (const auto* fatal = std::get_if<FatalFailure>(&outcome)) {
      diagnose(err_fd, fatal->message);
      return kExitFatal;
    }
    text = to_json(std::get<SensorSample>(outcome));
  } else if (args[1] == "-info") {
    text = to_json(collect_info(env.tools));
  } else {
    return 0;
  }
  text.push_back('\n');
  if (const int e = write_all(out_fd, text); e != 0) {
    diagnose(err_fd, std::string("writing to standard output failed: ") + std::strerror(e));
    return kExitFatal;
  }
  return 0;
}

}  // namespace sampler
