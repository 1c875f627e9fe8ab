// velmora-push-runner's entry: see push_runner.h.
#include <string>
#include <vector>

#include "bin/push_runner.h"

int main(int argc, char** argv) {
  // The program name stays at index 0, so the tool's path is element 1.
  return push_runner::run_push_runner(std::vector<std::string>(argv, argv + argc));
}
