// Observations per second stored by the running host, beside the same number of
// single-row transactions done directly with the SQLite C API with the host's opening
// statements and its insert and trim statements, prepared once (one transaction per row is
// the physical limit the host works against); for typical rows of about 1.2 KB and for
// rows near the 16 KiB limit; and the round-trip time of "hello" to status.
//
//   bench_host_throughput [frames]
//
// Both tables are first filled to their 5,000-row bound so that every insert also trims,
// as in steady use. A last figure gives the direct rate without the trim, for scale.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host_peer.h"
#include "spool.h"
#include "spool_statements.h"

namespace {

using Clock = std::chrono::steady_clock;
using velmora::host::testing::HostProcess;
using velmora::spool::Spool;
constexpr auto kMaxRows = Spool::kMaxObservationRows;

// `padding` characters are added to each of the four long text members, which makes the
// stored row grow by four times that.
std::string ObservationsFrame(int frame, int per_frame, std::size_t padding) {
  const std::string pad(padding, 'p');
  std::string text = R"({"type":"observations","observations":[)";
  for (int i = 0; i < per_frame; ++i) {
    char id[48];
    std::snprintf(id, sizeof id, "%08x-%04x-2222-3333-444455556666",
                  static_cast<unsigned>(frame) & 0xffffffffu, static_cast<unsigned>(i) & 0xffffu);
    if (i) text += ",";
    text += R"({"id":")" + std::string(id) +
            R"(","page_load_id":"aaaaaaaa-0000-0000-0000-00000000000b",)"
            R"("detection_method":"ext_nav","collected_at":"2025-05-01T10:00:00.123Z",)"
            R"("url":"https://www.example.com/index.html)" +
            pad + R"(","url_domain":"www.example.com)" + pad + R"(","url_path":"/index.html)" +
            pad + R"(","dest_port":443,"protocol":"h2)" + pad +
            R"(","http_status_code":200,)"
            R"("dns_lookup_ms":3.5,"tcp_connect_ms":12,"tls_handshake_ms":20.25,"ttfb_ms":80,)"
            R"("download_ms":15,"total_time_ms":130.75,"bytes_received":48213,"sample_count":1,)"
            R"("error_count":0,"connection_reused":false,"tab_id":"42","browser":"chrome",)"
            R"("policy_revision":7})";
  }
  return text + "]}";
}

void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

// Single-row transactions straight on the C API with the host's statements, each
// prepared once; with `trim` each one also runs the host's trim statement.
class DirectSpool {
 public:
  DirectSpool(const std::string& path, bool trim) : trim_(trim) {
    Check(sqlite3_open(path.c_str(), &db_), db_, "open");
    for (const std::string_view sql : velmora::spool::kOpeningStatements) {
      const std::string text(sql);
      Check(sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr), db_, text.c_str());
    }
    Prepare("BEGIN IMMEDIATE", &begin_);
    Prepare(velmora::spool::kInsertObservation, &insert_);
    Prepare(velmora::spool::kTrimObservations, &trim_statement_);
    Check(sqlite3_bind_int64(trim_statement_, 1, kMaxRows), db_, "bind");
    Prepare("COMMIT", &commit_);
  }
  ~DirectSpool() {
    for (sqlite3_stmt* s : {begin_, insert_, trim_statement_, commit_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  // Stores `rows` copies of `json`, one transaction each; returns the seconds taken.
  double Store(const std::string& json, int64_t rows) {
    const auto start = Clock::now();
    for (int64_t i = 0; i < rows; ++i) One(json);
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

 private:
  void Prepare(std::string_view sql, sqlite3_stmt** statement) {
    Check(sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), statement, nullptr),
          db_, std::string(sql).c_str());
  }
  void One(const std::string& json) {
    static const std::string received_at = "2025-05-01T10:00:00.1234567+00:00";
    Check(sqlite3_step(begin_), db_, "begin");
    sqlite3_reset(begin_);
    sqlite3_bind_text(insert_, 1, received_at.data(), static_cast<int>(received_at.size()),
                      SQLITE_STATIC);
    sqlite3_bind_text(insert_, 2, json.data(), static_cast<int>(json.size()), SQLITE_STATIC);
    Check(sqlite3_step(insert_), db_, "insert");
    sqlite3_reset(insert_);
    if (trim_) {
      Check(sqlite3_step(trim_statement_), db_, "trim");
      sqlite3_reset(trim_statement_);
    }
    Check(sqlite3_step(commit_), db_, "commit");
    sqlite3_reset(commit_);
  }

  bool trim_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* trim_statement_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
};

std::string TempDir(const char* name) {
  std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  return pattern;
}

void Line(const char* name, double ours, double peer, const char* unit) {
  std::printf("%-50s %12.1f %12.1f %8.3f  %s\n", name, ours, peer, ours / peer, unit);
}

std::string FirstStoredRow(const std::string& database) {
  sqlite3* db = nullptr;
  sqlite3_open(database.c_str(), &db);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT json FROM observations ORDER BY id DESC LIMIT 1", -1, &s, nullptr);
  std::string row;
  if (sqlite3_step(s) == SQLITE_ROW) row = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  sqlite3_close(db);
  return row;
}

struct Comparison {
  std::size_t row_bytes = 0;
  double host_rows_per_second = 0;
  double direct_rows_per_second = 0;
};

// A fresh host and a direct peer, both filled to the 5,000-row bound, then `frames` frames
// of `per_frame` observations sent to the host, each followed by as many direct rows, so
// that both see the same load on a shared machine.
Comparison Compare(int frames, int per_frame, std::size_t padding, bool trim) {
  const std::string data = TempDir("velmora-bench-host");
  velmora::host::testing::WriteStatusFile(data + "/browser-collection-status.json", true);
  Comparison result;
  double host_seconds = 0, direct_seconds = 0;
  {
    HostProcess host(VELMORA_BROWSER_HOST_PATH, {{"VELMORA_DATA_DIR", data}});
    const std::string expected_ack =
        R"({"type":"ack","accepted":)" + std::to_string(per_frame) + R"(,"dropped":0})";
    auto send_frame = [&](int n) {
      const std::string frame = ObservationsFrame(n, per_frame, padding);
      const auto start = Clock::now();
      host.channel().Send(frame);
      const auto ack = host.channel().Receive(std::chrono::minutes(5));
      if (ack != expected_ack) {
        throw std::runtime_error("unexpected reply: " + ack.value_or("(none)"));
      }
      return std::chrono::duration<double>(Clock::now() - start).count();
    };
    const int fill = static_cast<int>((kMaxRows + per_frame - 1) / per_frame);
    for (int n = 0; n < fill; ++n) send_frame(n);
    const std::string row = FirstStoredRow(data + "/browser_spool.db");
    result.row_bytes = row.size();
    DirectSpool direct(data + "/direct.db", trim);
    direct.Store(row, kMaxRows);
    for (int n = 0; n < frames; ++n) {
      host_seconds += send_frame(fill + n);
      direct_seconds += direct.Store(row, per_frame);
    }
    host.channel().CloseInput();
    if (host.Wait() != 0) throw std::runtime_error("host failed");
  }
  std::filesystem::remove_all(data);
  result.host_rows_per_second = frames * per_frame / host_seconds;
  result.direct_rows_per_second = frames * per_frame / direct_seconds;
  return result;
}

// Median and 99th percentile of "hello" round trips on a fresh host, in microseconds.
std::pair<double, double> HelloRoundTrips() {
  const std::string data = TempDir("velmora-bench-host");
  velmora::host::testing::WriteStatusFile(data + "/browser-collection-status.json", true);
  std::vector<double> trips;
  {
    HostProcess host(VELMORA_BROWSER_HOST_PATH, {{"VELMORA_DATA_DIR", data}});
    for (int i = 0; i < 1'000; ++i) {
      const auto sent = Clock::now();
      host.channel().Send(R"({"type":"hello"})");
      if (!host.channel().Receive()) throw std::runtime_error("no status");
      trips.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
    }
    host.channel().CloseInput();
    if (host.Wait() != 0) throw std::runtime_error("host failed");
  }
  std::filesystem::remove_all(data);
  std::sort(trips.begin(), trips.end());
  return {trips[trips.size() / 2], trips[trips.size() * 99 / 100]};
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 10;
  // Typical rows: 200 observations a frame. Near-limit rows: 60 a frame keeps each frame
  // under the 1 MiB frame limit; each long text member is padded to near its own limit.
  const Comparison typical = Compare(frames, 200, 0, true);
  const Comparison large = Compare(frames * 10 / 3, 60, 4'000, true);
  const Comparison no_trim = Compare(frames, 200, 0, false);
  const auto [median, p99] = HelloRoundTrips();

  std::printf("rows: typical %zu bytes, near the limit %zu bytes (limit 16384)\n",
              typical.row_bytes, large.row_bytes);
  std::printf("%-50s %12s %12s %8s\n", "figure", "host", "peer/limit", "ratio");
  Line("observations/s vs direct 1-row txns, typical rows", typical.host_rows_per_second,
       typical.direct_rows_per_second, "rows/s (target >= 0.8)");
  Line("observations/s vs direct 1-row txns, near-limit rows", large.host_rows_per_second,
       large.direct_rows_per_second, "rows/s (target >= 0.8)");
  Line("observations/s vs direct inserts without the trim", no_trim.host_rows_per_second,
       no_trim.direct_rows_per_second, "rows/s");
  Line("hello round trip, median vs 1 ms", median, 1'000, "us (target < 1)");
  Line("hello round trip, 99th percentile vs 1 ms", p99, 1'000, "us");
  return 0;
}
