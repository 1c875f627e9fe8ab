#include "dns/tests/bind9_server.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace qelv::dns::testing {

Bind9Server::Bind9Server() {
  FILE* p = popen(QELV_DNS_BIND9_FIXTURES "/start.sh", "r");
  if (p == nullptr) throw std::runtime_error("cannot run the bind9 starter");
  char line[512];
  if (std::fgets(line, sizeof line, p) != nullptr) dir_ = line;
  const int status = pclose(p);
  while (!dir_.empty() && (dir_.back() == '\n' || dir_.back() == ' ')) dir_.pop_back();
  if (status != 0 || dir_.empty()) throw std::runtime_error("bind9 did not come up");
}

Bind9Server::~Bind9Server() {
  const std::string command = std::string(QELV_DNS_BIND9_FIXTURES "/stop.sh '") + dir_ + "'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "bind9 stop failed\n");
}

}  // namespace qelv::dns::testing
