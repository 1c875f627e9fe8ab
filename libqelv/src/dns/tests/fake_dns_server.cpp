#include "dns/tests/fake_dns_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "dns/ldns_include.h"
#include "dns/query_names.h"

namespace qelv::dns::testing {

namespace {

int bound_socket(const std::string& address, int type) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(53);
  if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
    throw std::runtime_error("fake DNS server: not an IPv4 address: " + address);
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      (type == SOCK_STREAM && listen(fd, 16) != 0)) {
    const std::string why = std::strerror(errno);
    if (fd >= 0) close(fd);
    throw std::runtime_error("fake DNS server: cannot bind " + address + ":53: " + why);
  }
  return fd;
}

void add_a(ldns_pkt* reply, const ldns_rdf* owner, const std::string& address) {
  ldns_rr* rr = ldns_rr_new();
  ldns_rr_set_type(rr, LDNS_RR_TYPE_A);
  ldns_rr_set_class(rr, LDNS_RR_CLASS_IN);
  ldns_rr_set_owner(rr, ldns_rdf_clone(owner));
  ldns_rr_set_ttl(rr, 60);
  ldns_rr_push_rdf(rr, ldns_rdf_new_frm_str(LDNS_RDF_TYPE_A, address.c_str()));
  ldns_pkt_push_rr(reply, LDNS_SECTION_ANSWER, rr);
}

bool ends_with(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The scripted reply to one query, or nullopt for silence.
std::optional<std::vector<uint8_t>> reply_to(const uint8_t* data, std::size_t size, bool tcp,
                                             bool* hang_up = nullptr) {
  ldns_pkt* query = nullptr;
  if (ldns_wire2pkt(&query, data, size) != LDNS_STATUS_OK) return std::nullopt;
  if (ldns_pkt_qdcount(query) != 1) {
    ldns_pkt_free(query);
    return std::nullopt;
  }
  const ldns_rr* question = ldns_rr_list_rr(ldns_pkt_question(query), 0);
  const ldns_rdf* owner = ldns_rr_owner(question);
  char* text = ldns_rdf2str(owner);
  const std::string name = text ? text : "";
  std::free(text);
  const std::string label = name.substr(0, name.find('.'));

  ldns_pkt* reply = ldns_pkt_new();
  ldns_pkt_set_id(reply, ldns_pkt_id(query));
  ldns_pkt_set_qr(reply, true);
  ldns_pkt_set_rd(reply, ldns_pkt_rd(query));
  ldns_pkt_set_ra(reply, true);
  ldns_pkt_push_rr(reply, LDNS_SECTION_QUESTION, ldns_rr_clone(question));
  bool silent = false;
  if (hang_up != nullptr) *hang_up = label == "hangup";
  if (label == "silent") {
    silent = true;
  } else if (label.rfind("rcode-", 0) == 0) {
    ldns_pkt_set_rcode(reply, static_cast<uint8_t>(std::atoi(label.c_str() + 6)));
  } else if (label == "tc" && !tcp) {
    ldns_pkt_set_tc(reply, true);
  } else if (label == "tc") {
    add_a(reply, owner, "192.0.2.7");
  } else if (label == "signed") {  // as a validating resolver vouches for an answer
    ldns_pkt_set_ad(reply, true);
    add_a(reply, owner, "192.0.2.9");
  } else if (label == "many") {
    for (int i = 100; i < 160; ++i) add_a(reply, owner, "192.168.100." + std::to_string(i));
  } else if (ends_with(name, std::string(cache_miss_domain) + ".")) {
    ldns_pkt_set_rcode(reply, LDNS_RCODE_NXDOMAIN);
  } else if (ldns_rr_get_type(question) == LDNS_RR_TYPE_A) {
    add_a(reply, owner, "192.0.2.1");
  }
  std::optional<std::vector<uint8_t>> bytes;
  uint8_t* wire = nullptr;
  std::size_t wire_size = 0;
  if (!silent && ldns_pkt2wire(&wire, reply, &wire_size) == LDNS_STATUS_OK) {
    bytes.emplace(wire, wire + wire_size);
    std::free(wire);
  }
  ldns_pkt_free(reply);
  ldns_pkt_free(query);
  return bytes;
}

bool read_exactly(int fd, uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = read(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Serves one TCP connection until the client closes it; silence means no reply.
void serve_tcp_client(int fd, std::atomic<int>& queries) {
  for (;;) {
    uint8_t length[2];
    if (!read_exactly(fd, length, 2)) break;
    std::vector<uint8_t> message(static_cast<std::size_t>(length[0]) << 8 | length[1]);
    if (!read_exactly(fd, message.data(), message.size())) break;
    ++queries;
    bool hang_up = false;
    if (auto reply = reply_to(message.data(), message.size(), true, &hang_up)) {
      std::vector<uint8_t> framed{static_cast<uint8_t>(reply->size() >> 8),
                                  static_cast<uint8_t>(reply->size() & 0xFF)};
      framed.insert(framed.end(), reply->begin(), reply->end());
      if (write(fd, framed.data(), framed.size()) != static_cast<ssize_t>(framed.size())) break;
    }
    if (hang_up) break;
  }
  shutdown(fd, SHUT_RDWR);  // the server keeps a duplicate of fd; this ends the connection
  close(fd);
}

}  // namespace

FakeDnsServer::FakeDnsServer(const std::string& address) {
  udp_ = bound_socket(address, SOCK_DGRAM);
  tcp_ = bound_socket(address, SOCK_STREAM);
  if (pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("fake DNS server: pipe");
  thread_ = std::thread([this] { serve(); });
}

FakeDnsServer::~FakeDnsServer() {
  const char byte = 0;
  if (write(wake_[1], &byte, 1) != 1) std::abort();
  thread_.join();
  for (int fd : {udp_, tcp_, wake_[0], wake_[1]}) close(fd);
}

void FakeDnsServer::serve() {
  std::vector<std::thread> clients;
  std::vector<int> client_fds;
  for (;;) {
    pollfd fds[3] = {{udp_, POLLIN, 0}, {tcp_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 3, -1) < 0 && errno != EINTR) break;
    if (fds[2].revents) break;
    if (fds[0].revents & POLLIN) {
      uint8_t data[65535];
      sockaddr_storage from{};
      socklen_t from_size = sizeof from;
      const ssize_t n =
          recvfrom(udp_, data, sizeof data, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
      if (n > 0) {
        ++queries_;
        if (auto reply = reply_to(data, static_cast<std::size_t>(n), false))
          sendto(udp_, reply->data(), reply->size(), 0, reinterpret_cast<sockaddr*>(&from),
                 from_size);
      }
    }
    if (fds[1].revents & POLLIN) {
      const int client = accept4(tcp_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        client_fds.push_back(dup(client));
        clients.emplace_back(serve_tcp_client, client, std::ref(queries_));
      }
    }
  }
  // Wake clients blocked in read, then wait for them.
  for (int fd : client_fds) {
    shutdown(fd, SHUT_RDWR);
    close(fd);
  }
  for (auto& t : clients) t.join();
}

}  // namespace qelv::dns::testing
