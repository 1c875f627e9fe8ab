// A second connection to a spool database, for tests that look at the stored
// rows, seed many rows at once or hold locks against the spool.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sqlite_db.h"

namespace velmora::spool::testing {

class SpoolProbe {
 public:
  explicit SpoolProbe(const std::string& database_path);

  std::int64_t Int(std::string_view sql);
  std::string Text(std::string_view sql);
  void Exec(std::string_view sql) { connection_.Exec(sql); }

  // Adds `rows` rows of one capture in one transaction, seq counting from 0.
  void SeedCapture(std::string_view capture_id, int rows);
  // Adds `rows` observation rows in one transaction.
  void SeedObservations(int rows);

 private:
  sqlite::Connection connection_;
};

}  // namespace velmora::spool::testing
