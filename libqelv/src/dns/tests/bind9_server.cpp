#include "dns/tests/bind9_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "dns/message.h"

namespace qelv::dns::testing {

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// True once the server answers an SOA query for alpha.test on 127.0.0.1.
bool answers() {
  LookupError error;
  const auto question = Question::make("alpha.test.", 6, &error);
  const auto query = question->to_wire(0x5151, false);
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(53);
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval wait{0, 100'000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::array<uint8_t, 4096> reply;
  bool ok = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0 &&
      send(fd, query.data(), query.size(), 0) == static_cast<ssize_t>(query.size())) {
    const ssize_t n = recv(fd, reply.data(), reply.size(), 0);
    ok = n > 0 && question->read_reply(reply.data(), static_cast<std::size_t>(n), 0x5151) &&
         !question->read_reply(reply.data(), static_cast<std::size_t>(n), 0x5151)->error;
  }
  close(fd);
  return ok;
}

// named loads its zones in no fixed order and answers for each as soon as it is loaded,
// so one zone answering says nothing of the others; it logs this line once all are in.
bool all_zones_loaded(const fs::path& log_path) {
  return read_file(log_path).find(" all zones loaded\n") != std::string::npos;
}

}  // namespace

Bind9Server::Bind9Server()
    : Bind9Server(std::string(QELV_DNS_BIND9_FIXTURES) + "/named.conf.in", "") {}

Bind9Server::Bind9Server(const std::string& conf_template, const std::string& files) {
  char pattern[] = "/tmp/qelv-bind9.XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("bind9: cannot make its folder");
  dir_ = pattern;
  const fs::path fixtures = QELV_DNS_BIND9_FIXTURES;
  for (const auto& entry : fs::directory_iterator(fixtures))
    if (entry.path().extension() == ".zone")
      fs::copy_file(entry.path(), dir_ / entry.path().filename());
  if (!files.empty())
    for (const auto& entry : fs::directory_iterator(files))
      if (entry.is_regular_file())
        fs::copy_file(entry.path(), dir_ / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
  std::string conf = read_file(conf_template);
  for (std::size_t at; (at = conf.find("@DIR@")) != std::string::npos;) conf.replace(at, 5, dir_);
  const std::string conf_path = dir_ + "/named.conf";
  const std::string log_path = dir_ + "/named.log";
  std::ofstream(conf_path) << conf;

  // Everything the child needs is ready before fork: it only redirects and execs.
  const char* named = fs::exists("/usr/sbin/named") ? "/usr/sbin/named" : "named";
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("bind9: cannot fork");
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    }
    execlp(named, "named", "-g", "-u", "root", "-c", conf_path.c_str(), nullptr);
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!all_zones_loaded(log_path) || !answers()) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
      const std::string log = read_file(log_path);
      stop();
      throw std::runtime_error("bind9 did not come up:\n" + log);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Bind9Server::~Bind9Server() { stop(); }

void Bind9Server::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
  }
  std::error_code ignored;
  if (!dir_.empty()) fs::remove_all(dir_, ignored);
}

}  // namespace qelv::dns::testing
