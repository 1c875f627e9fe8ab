// Parses and re-serialises a 1 MiB "observations" frame of 200 valid observations, and
// measures the peak memory of parsing a 1 MiB frame of about 350,000 empty objects (as
// observations, as capture entries, and in a member the reader skips).
// Prints one line per figure: name, our value, the target, and our value / target (for
// memory: target / ours, so that above 1 is good in every line).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/validation.h"
#include "wire/framing.h"
#include "wire/wire_json_context.h"

namespace {

using velmora::host::BrowserObservation;
using velmora::host::Framing;
using velmora::host::IncomingMessage;
using velmora::host::Validation;
using velmora::host::WireJsonContext;
using velmora::host::WireNetworkMetric;
using Clock = std::chrono::steady_clock;

constexpr double kMiB = 1024.0 * 1024.0;

std::string Hex32(unsigned v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-%04x-4%03x-8%03x-%012x", v, v & 0xFFFF, v & 0xFFF,
                (v >> 4) & 0xFFF, v * 2654435761u);
  return buf;
}

// One observation as the extension writes it, padded through its URL and URL path (each
// below its 4,096-character limit) to `size` bytes.
std::string Observation(unsigned i, std::size_t size) {
  std::string head = R"({"id":")" + Hex32(i) + R"(","page_load_id":")" + Hex32(i + 1000) +
                     R"(","detection_method":"ext_nav","collected_at":"2025-05-01T12:00:00.123Z",)"
                     R"("url_domain":"www.example.com","dest_port":443,"protocol":"h2",)"
                     R"("http_status_code":200,"dns_lookup_ms":1.25,"tcp_connect_ms":12.5,)"
                     R"("tls_handshake_ms":20.75,"ttfb_ms":85.5,"download_ms":4.5,)"
                     R"("total_time_ms":124.5,"bytes_received":53211,"sample_count":1,)"
                     R"("error_count":0,"connection_reused":false,"is_failed":false,)"
                     R"("tab_id":"17","is_background_request":false,"browser":"chrome",)"
                     R"("policy_revision":12,"long_task_count":0,"long_task_total_ms":0,)"
                     R"("slow_resource_count":0,"foreground_ms":0,"is_third_party":false,"seq":0,)"
                     R"("url_path":"/products/catalogue/item)";
  const std::string middle = R"(","url":"https://www.example.com/p?q=)";
  const std::string tail = R"("})";
  const std::size_t frame = head.size() + middle.size() + tail.size();
  const std::size_t fill = size > frame ? size - frame : 0;
  auto pad = [&head](std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) head.push_back(static_cast<char>('a' + k % 26));
  };
  pad(fill / 2);
  head += middle;
  pad(fill - fill / 2);
  return head + tail;
}

std::string ObservationsFrame() {
  const std::string open = R"({"type":"observations","version":1,"observations":[)";
  const std::size_t each =
      (static_cast<std::size_t>(Framing::kMaxMessageLength) - open.size() - 2) / 200 - 1;
  std::string frame = open;
  for (unsigned i = 0; i < 200; ++i) {
    if (i) frame += ',';
    frame += Observation(i, each);
  }
  return frame + "]}";
}

template <class F>
double SecondsPerRun(F&& run) {
  run();  // warm up
  int runs = 0;
  const auto start = Clock::now();
  std::chrono::duration<double> elapsed{};
  do {
    run();
    ++runs;
    elapsed = Clock::now() - start;
  } while (elapsed.count() < 1.0);
  return elapsed.count() / runs;
}

void Line(const char* name, double ours, double target, const char* unit, bool higher_is_better) {
  std::printf("%-34s %10.1f %-5s target %7.1f %-5s ratio %6.2f\n", name, ours, unit, target, unit,
              higher_is_better ? ours / target : target / ours);
}

// Peak resident memory, in MiB, of a child process that parses `frame` once.
double PeakMiBOfParsing(const std::string& frame) {
  const pid_t child = fork();
  if (child == 0) {
    const auto message = WireJsonContext::Default().TryReadIncomingMessage(frame);
    _exit(message ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the parsing child failed\n");
    return -1;
  }
  return usage.ru_maxrss / 1024.0;  // kilobytes
}

std::string EmptyObjects(const std::string& open) {
  std::string frame = open;
  const std::size_t room = static_cast<std::size_t>(Framing::kMaxMessageLength) - open.size() - 2;
  for (std::size_t i = 0; 3 * i + 2 < room; ++i) frame += i ? ",{}" : "{}";
  return frame + "]}";
}

}  // namespace

int main() {
  const WireJsonContext& codec = WireJsonContext::Default();
  const std::string frame = ObservationsFrame();
  const auto message = codec.ReadIncomingMessage(frame);
  if (!message || !message->Observations || message->Observations->size() != 200) {
    std::fprintf(stderr, "the observations frame did not parse\n");
    return 1;
  }
  std::printf("observations frame: %zu bytes, %zu observations\n", frame.size(),
              message->Observations->size());

  // Parsing, and parsing with every observation made into its record, as the host does.
  const double parse_and_make = SecondsPerRun([&] {
    const auto m = codec.ReadIncomingMessage(frame);
    for (const auto& o : *m->Observations) {
      if (!o) std::abort();
    }
  });
  const double parse = SecondsPerRun([&] { codec.ReadIncomingMessage(frame); });
  // Make every record first, so that writing is timed alone.
  std::vector<std::optional<BrowserObservation>> records(message->Observations->begin(),
                                                         message->Observations->end());
  IncomingMessage built = *message;
  built.Observations = velmora::host::MakeRecordList(records);
  std::string out;
  const double write = SecondsPerRun([&] {
    out.clear();
    codec.WriteTo(out, built);
  });
  const std::size_t written = out.size();
  std::vector<WireNetworkMetric> rows;
  // The rows the host stores, made by its own mapping.
  for (const auto& o : records) {
    auto row = Validation::ToWireMetric(*o);
    if (!row) {
      std::fprintf(stderr, "an observation of the frame was refused\n");
      return 1;
    }
    rows.push_back(std::move(*row));
  }
  std::size_t row_bytes = 0;
  const double write_rows = SecondsPerRun([&] {
    row_bytes = 0;
    for (const auto& row : rows) {
      out.clear();
      codec.WriteTo(out, row);
      row_bytes += out.size();
    }
  });

  Line("parse observations frame", frame.size() / kMiB / parse, 100, "MB/s", true);
  Line("parse, then make 200 records", frame.size() / kMiB / parse_and_make, 100, "MB/s", true);
  Line("write observations frame", written / kMiB / write, 200, "MB/s", true);
  Line("write 200 network-metric rows", row_bytes / kMiB / write_rows, 200, "MB/s", true);

  const std::string listed = EmptyObjects(R"({"type":"observations","observations":[)");
  const std::string entries = EmptyObjects(R"({"type":"capture","entries":[)");
  const std::string skipped = EmptyObjects(R"({"type":"observations","x":[)");
  std::printf("empty-object frames: %zu and %zu bytes, %zu objects each\n", listed.size(),
              skipped.size(), (listed.size() - 40) / 3);
  Line("peak memory, empty observations", PeakMiBOfParsing(listed), 64, "MiB", false);
  Line("peak memory, empty capture entries", PeakMiBOfParsing(entries), 64, "MiB", false);
  Line("peak memory, empty objects skipped", PeakMiBOfParsing(skipped), 64, "MiB", false);
  return 0;
}
