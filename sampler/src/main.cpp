// qelvlib_s: prints hardware information ("-info") or one sensor sample ("-s") as one
// line of JSON.
#include <signal.h>
#include <unistd.h>

#include "platform/smc_linux.h"
#include "sampler_main.h"

int main(int argc, char** argv) {
  // A reader that closed its end must give a failed write (status 101), not a signal.
  signal(SIGPIPE, SIG_IGN);
  sampler::platform::LinuxSmcService smc;
  sampler::Environment env;
  env.smc = &smc;
  return sampler::run_sampler(std::vector<std::string_view>(argv, argv + argc), env, STDOUT_FILENO,
                              STDERR_FILENO);
}
