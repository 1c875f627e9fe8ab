#include "gpu/tests/lavapipe_test_base.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace qelv::gpu::testing {
namespace {

int validation_pipe = -1;  // read end

// The layer reads its settings at every instance creation, so they stay until exit.
struct SettingsFile {
  std::string dir, path;
  ~SettingsFile() {
    if (!path.empty()) unlink(path.c_str());
    if (!dir.empty()) rmdir(dir.c_str());
  }
} settings_file;

bool under_validation() {
  const char* layers = std::getenv("VK_INSTANCE_LAYERS");
  return layers != nullptr && std::strstr(layers, "VK_LAYER_KHRONOS_validation") != nullptr;
}

// The layer reopens its log file for every instance and truncates it, so it writes into a
// pipe instead, which keeps everything until the test reads it. Errors, warnings and
// performance warnings are reported; information is not.
void route_validation_messages_into_a_pipe() {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);  // room for many messages before the layer blocks
  validation_pipe = fds[0];
  char dir[] = "/tmp/qelv-validation-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  settings_file.dir = dir;
  settings_file.path = settings_file.dir + "/vk_layer_settings.txt";
  std::ofstream(settings_file.path)
      << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
      << "khronos_validation.report_flags = error,warn,perf\n"
      << "khronos_validation.log_filename = /proc/self/fd/" << fds[1] << "\n";
  setenv("VK_LAYER_SETTINGS_PATH", settings_file.path.c_str(), 1);
}

}  // namespace

void LavapipeTest::SetUpTestSuite() {
  setenv("VK_DRIVER_FILES", kLavapipeIcd, 1);
  // The loader unloads the driver with the last instance, and what the driver allocated
  // once for itself at load time then looks leaked to the leak checker; kept loaded, it
  // stays reachable from the driver's own data.
  static void* const driver = dlopen(kLavapipeLibrary, RTLD_NOW | RTLD_NODELETE);
  (void)driver;
  if (under_validation() && validation_pipe < 0) {
    // Kept loaded for the same reason; the layer's own leaks are suppressed by name
    // (tests/validation_layer.supp) in the validated run.
    static void* const layer = dlopen(kValidationLayerLibrary, RTLD_NOW | RTLD_NODELETE);
    (void)layer;
    route_validation_messages_into_a_pipe();
  }
}

void LavapipeTest::TearDown() {
  const std::string messages = take_validation_messages();
  EXPECT_TRUE(messages.empty()) << "validation layer:\n" << messages;
}

std::string take_validation_messages() {
  std::string text;
  if (validation_pipe < 0) return text;
  char chunk[4096];
  for (ssize_t n; (n = read(validation_pipe, chunk, sizeof chunk)) > 0;) text.append(chunk, n);
  return text;
}

}  // namespace qelv::gpu::testing
