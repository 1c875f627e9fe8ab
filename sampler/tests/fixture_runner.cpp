// Runs the sampler exactly as the program does, but on a fake SMC loaded from a key
// table, a fixture root for /proc and /sys, and fixture commands. Test use only:
//   qelvlib_s_fixture [--smc FILE] [--root DIR] [--profiler PATH] [--diskutil PATH]
//                     [--battery-cmd CMD] [--gpu-cmd CMD] -- ARGS...
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/smc_fake.h"
#include "sampler_main.h"

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  sampler::platform::FakeSmcService smc;
  sampler::Environment env;
  env.smc = &smc;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "fixture runner: %s needs a value\n", option.c_str());
      return 2;
    }
    const std::string value = argv[++i];
    if (option == "--smc") {
      std::ifstream in(value);
      std::stringstream text;
      text << in.rdbuf();
      if (!in) {
        std::fprintf(stderr, "fixture runner: cannot read %s\n", value.c_str());
        return 2;
      }
      smc.load(text.str());
    } else if (option == "--root") {
      env.root = value;
    } else if (option == "--profiler") {
      env.tools.system_profiler = value;
    } else if (option == "--diskutil") {
      env.tools.diskutil = value;
    } else if (option == "--battery-cmd") {
      env.tools.battery_command = value;
    } else if (option == "--gpu-cmd") {
      env.tools.accelerator_command = value;
    } else {
      std::fprintf(stderr, "fixture runner: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  std::vector<std::string_view> args{"qelvlib_s"};
  for (; i < argc; ++i) args.emplace_back(argv[i]);
  return sampler::run_sampler(args, env, STDOUT_FILENO, STDERR_FILENO);
}
