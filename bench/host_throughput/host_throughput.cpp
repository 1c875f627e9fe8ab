// Observations per second stored by the running host, for frames of 200 valid
// observations, beside the same number of single-row transactions done directly with the
// SQLite C API in the same journal mode (one transaction per row is the physical limit the
// host works against); and the round-trip time of "hello" to status.
//
//   bench_host_throughput [frames]
//
// The host's table is first filled to its 5,000-row bound so that every insert also trims,
// as in steady use. A third figure runs the direct transactions with the host's trim
// statement as well, which separates the host's own cost from the statement's.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "host_peer.h"

namespace {

using Clock = std::chrono::steady_clock;
using velmora::host::testing::HostProcess;

constexpr int kPerFrame = 200;

std::string ObservationsFrame(int frame) {
  std::string text = R"({"type":"observations","observations":[)";
  for (int i = 0; i < kPerFrame; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "%08x-%04x-2222-3333-444455556666", frame, i);
    if (i) text += ",";
    text += R"({"id":")" + std::string(id) +
            R"(","page_load_id":"aaaaaaaa-0000-0000-0000-00000000000b",)"
            R"("detection_method":"ext_nav","collected_at":"2025-05-01T10:00:00.123Z",)"
            R"("url":"https://www.example.com/index.html","url_domain":"www.example.com",)"
            R"("url_path":"/index.html","dest_port":443,"protocol":"h2","http_status_code":200,)"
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

// Single-row transactions straight on the C API, prepared once; with `trim` each one also
// runs the host's trim statement. Returns rows per second.
double DirectRowsPerSecond(const std::string& path, const std::string& json, int rows, bool trim) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db), db, "open");
  Check(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), db, "wal");
  Check(sqlite3_exec(db,
                     "CREATE TABLE observations(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                     "received_at TEXT NOT NULL, json TEXT NOT NULL)",
                     nullptr, nullptr, nullptr),
        db, "create");
  sqlite3_stmt* begin;
  sqlite3_stmt* insert;
  sqlite3_stmt* trim_statement;
  sqlite3_stmt* commit;
  Check(sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr), db, "prepare");
  Check(sqlite3_prepare_v2(db, "INSERT INTO observations(received_at, json) VALUES ($t, $j)", -1,
                           &insert, nullptr),
        db, "prepare");
  Check(sqlite3_prepare_v2(db,
                           "DELETE FROM observations WHERE id <= (\n"
                           "  SELECT id FROM observations ORDER BY id DESC LIMIT 1 OFFSET 5000\n"
                           ")",
                           -1, &trim_statement, nullptr),
        db, "prepare");
  Check(sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr), db, "prepare");
  const std::string received_at = "2025-05-01T10:00:00.1234567+00:00";
  auto one = [&] {
    Check(sqlite3_step(begin), db, "begin");
    sqlite3_reset(begin);
    sqlite3_bind_text(insert, 1, received_at.data(), static_cast<int>(received_at.size()),
                      SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, json.data(), static_cast<int>(json.size()), SQLITE_STATIC);
    Check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
    if (trim) {
      Check(sqlite3_step(trim_statement), db, "trim");
      sqlite3_reset(trim_statement);
    }
    Check(sqlite3_step(commit), db, "commit");
    sqlite3_reset(commit);
  };
  if (trim) {
    for (int i = 0; i < 5'000; ++i) one();  // to the bound, as the host's table is
  }
  const auto start = Clock::now();
  for (int i = 0; i < rows; ++i) one();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (sqlite3_stmt* s : {begin, insert, trim_statement, commit}) sqlite3_finalize(s);
  sqlite3_close(db);
  return rows / seconds;
}

std::string TempDir(const char* name) {
  std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  return pattern;
}

void Line(const char* name, double ours, double peer, const char* unit) {
  std::printf("%-44s %12.1f %12.1f %8.3f  %s\n", name, ours, peer, ours / peer, unit);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 10;
  const std::string data = TempDir("velmora-bench-host");
  velmora::host::testing::WriteStatusFile(data + "/browser-collection-status.json", true);
  std::string stored_row;
  double host_rate = 0;
  std::vector<double> round_trips_us;
  {
    HostProcess host(VELMORA_BROWSER_HOST_PATH, {{"VELMORA_DATA_DIR", data}});
    auto send_frame = [&](int n) {
      host.channel().Send(ObservationsFrame(n));
      const auto ack = host.channel().Receive(std::chrono::minutes(5));
      if (ack != R"({"type":"ack","accepted":200,"dropped":0})") {
        throw std::runtime_error("unexpected reply: " + ack.value_or("(none)"));
      }
    };
    for (int n = 0; n < 5'000 / kPerFrame; ++n) send_frame(n);  // fill to the bound
    const auto start = Clock::now();
    for (int n = 0; n < frames; ++n) send_frame(1'000 + n);
    host_rate = frames * kPerFrame / std::chrono::duration<double>(Clock::now() - start).count();

    for (int i = 0; i < 1'000; ++i) {
      const auto sent = Clock::now();
      host.channel().Send(R"({"type":"hello"})");
      if (!host.channel().Receive()) throw std::runtime_error("no status");
      round_trips_us.push_back(
          std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
    }
    host.channel().CloseInput();
    if (host.Wait() != 0) throw std::runtime_error("host failed");
  }
  {
    sqlite3* db = nullptr;
    sqlite3_open((data + "/browser_spool.db").c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT json FROM observations LIMIT 1", -1, &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW)
      stored_row = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
  }
  const int rows = frames * kPerFrame;
  const std::string direct_dir = TempDir("velmora-bench-direct");
  const double direct = DirectRowsPerSecond(direct_dir + "/plain.db", stored_row, rows, false);
  const double direct_trim = DirectRowsPerSecond(direct_dir + "/trim.db", stored_row, rows, true);
  std::sort(round_trips_us.begin(), round_trips_us.end());
  const double median = round_trips_us[round_trips_us.size() / 2];
  const double p99 = round_trips_us[round_trips_us.size() * 99 / 100];

  std::printf("%-44s %12s %12s %8s\n", "figure", "host", "peer/limit", "ratio");
  Line("observations/s vs direct 1-row transactions", host_rate, direct, "rows/s (target >= 0.8)");
  Line("observations/s vs direct rows with the trim", host_rate, direct_trim, "rows/s");
  Line("hello round trip, median vs 1 ms", median, 1'000, "us (target < 1)");
  Line("hello round trip, 99th percentile vs 1 ms", p99, 1'000, "us");
  std::filesystem::remove_all(data);
  std::filesystem::remove_all(direct_dir);
  return 0;
}
