#include "dns/tests/secure_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "dns/dnssec.h"
#include "dns/tests/bind9_server.h"
#include "dns/tests/private_network.h"

namespace qelv::dns::testing {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSystemTrustStore = "/etc/ssl/certs/ca-certificates.crt";

int silent_socket(int type, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.6", &sa.sin_addr);
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      (type == SOCK_STREAM && listen(fd, 64) != 0))
    throw std::runtime_error(std::string("silent server: ") + std::strerror(errno));
  return fd;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

void bind_mount(const std::string& source, const std::string& target) {
  if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
    throw std::runtime_error("bind mount over " + target + ": " + std::strerror(errno));
}

// A child process that dies with the test process.
pid_t spawn(const std::vector<std::string>& argv, const std::string& log) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
    }
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

class SecureServers {
 public:
  SecureServers() {
    if (unshare(CLONE_NEWNS) != 0)
      throw std::runtime_error(std::string("mount namespace: ") + std::strerror(errno));
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      throw std::runtime_error(std::string("private mounts: ") + std::strerror(errno));
    char pattern[] = "/tmp/qelv-secure.XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a folder");
    dir_ = pattern;
    const std::string fixtures = QELV_DNS_SECURE_FIXTURES;
    run(fixtures + "/make_fixtures.sh " + fixtures + " " + dir_ + " >" + dir_ + "/make.log 2>&1");
    for (const char* address : {"127.0.0.4", "127.0.0.5", "127.0.0.6"})
      run(std::string("ip addr add ") + address + "/32 dev lo");
    bind_mount(dir_ + "/ca-bundle.pem", kSystemTrustStore);
    bind_mount(dir_ + "/root.key", kRootTrustAnchorPath);
    for (auto [type, port] : {std::pair{SOCK_STREAM, 853}, {SOCK_STREAM, 443}, {SOCK_DGRAM, 853}})
      silent_.push_back(silent_socket(type, static_cast<uint16_t>(port)));
    bind9_ = std::make_unique<Bind9Server>(fixtures + "/named.conf.in", dir_);
    start_relay();
    proxy_ = spawn({QELV_DNS_PROXY, dir_}, dir_ + "/proxy.log");
    wait_ready(proxy_, dir_ + "/proxy.log", "DNS proxy");
  }

  ~SecureServers() {
    stop_relay();
    if (proxy_ > 0) {
      kill(proxy_, SIGKILL);
      waitpid(proxy_, nullptr, 0);
    }
    bind9_.reset();
    for (int fd : silent_) close(fd);
    umount(kSystemTrustStore);
    umount(kRootTrustAnchorPath);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  const std::string& dir() const { return dir_; }

  // Killed, so its clients hear nothing of its end, as after a crash.
  void stop_relay() {
    if (relay_ <= 0) return;
    kill(relay_, SIGKILL);
    waitpid(relay_, nullptr, 0);
    relay_ = -1;
  }

  void start_relay() {
    // Emptied here, not only by the child, so an earlier relay's "ready" is not taken
    // for this one's.
    std::ofstream(dir_ + "/relay.log", std::ios::trunc).close();
    relay_ = spawn({QELV_DNS_DOQ_RELAY, dir_}, dir_ + "/relay.log");
    wait_ready(relay_, dir_ + "/relay.log", "DoQ relay");
  }

 private:
  // Until the child prints "ready".
  static void wait_ready(pid_t child, const std::string& log, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (read_text(log).find("ready") == std::string::npos) {
      if (waitpid(child, nullptr, WNOHANG) == child || std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error(what + " did not come up:\n" + read_text(log));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::string dir_;
  std::vector<int> silent_;
  std::unique_ptr<Bind9Server> bind9_;
  pid_t relay_ = -1;
  pid_t proxy_ = -1;
};

SecureServers* secure_servers(std::string* why) {
  static std::string failure;
  static std::unique_ptr<SecureServers> servers = [] {
    std::unique_ptr<SecureServers> made;
    if (!enter_private_network(&failure)) return made;
    try {
      made = std::make_unique<SecureServers>();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    return made;
  }();
  if (!servers && why != nullptr) *why = failure;
  return servers.get();
}

}  // namespace

bool start_secure_servers(std::string* why) { return secure_servers(why) != nullptr; }

void restart_doq_relay(std::chrono::milliseconds gap) {
  SecureServers* servers = secure_servers(nullptr);
  if (servers == nullptr) throw std::logic_error("the secure servers are not running");
  servers->stop_relay();
  std::this_thread::sleep_for(gap);
  servers->start_relay();
}

std::string independent_trust_anchor() {
  SecureServers* servers = secure_servers(nullptr);
  return servers == nullptr ? "" : servers->dir() + "/trust-anchors.conf";
}

RootKeySwap::RootKeySwap(To to) : to_(to) {
  if (secure_servers(nullptr) == nullptr)
    throw std::logic_error("the secure servers are not running");
  umount(kRootTrustAnchorPath);
  if (to_ == To::NoKey) bind_mount("/dev/null", kRootTrustAnchorPath);
}

RootKeySwap::~RootKeySwap() {
  if (to_ == To::NoKey) umount(kRootTrustAnchorPath);
  bind_mount(secure_servers(nullptr)->dir() + "/root.key", kRootTrustAnchorPath);
}

}  // namespace qelv::dns::testing
