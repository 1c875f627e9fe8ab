#include "spool_probe.h"

#include <stdexcept>

namespace velmora::spool::testing {

SpoolProbe::SpoolProbe(const std::string& database_path) : connection_(database_path, 10'000) {}

std::int64_t SpoolProbe::Int(std::string_view sql) {
  sqlite::Statement query(connection_, sql);
  if (!query.Step()) throw std::runtime_error("no row");
  return query.ColumnInt64(0);
}

std::string SpoolProbe::Text(std::string_view sql) {
  sqlite::Statement query(connection_, sql);
  if (!query.Step()) throw std::runtime_error("no row");
  return query.ColumnText(0);
}

void SpoolProbe::SeedCapture(std::string_view capture_id, int rows) {
  sqlite::Transaction transaction(connection_);
  for (int seq = 0; seq < rows; ++seq) {
    sqlite::Statement insert(connection_,
                             "INSERT INTO capture_entries(capture_id, seq, final, received_at, "
                             "json) VALUES ($c, $s, 0, 'seeded', '{}')");
    insert.BindText("$c", capture_id);
    insert.BindInt64("$s", seq);
    insert.Run();
  }
  transaction.Commit();
}

void SpoolProbe::SeedObservations(int rows) {
  sqlite::Transaction transaction(connection_);
  for (int i = 0; i < rows; ++i) {
    connection_.Exec("INSERT INTO observations(received_at, json) VALUES ('seeded', '{}')");
  }
  transaction.Commit();
}

}  // namespace velmora::spool::testing
