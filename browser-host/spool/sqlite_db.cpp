#include "sqlite_db.h"

namespace velmora::spool::sqlite {

Connection::Connection(const std::string& path, int busy_timeout_ms) {
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXRESCODE, nullptr);
  db_.reset(db);  // closed on every path, also when opening failed
  if (rc != SQLITE_OK) {
    throw Error(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  }
  sqlite3_busy_timeout(db, busy_timeout_ms);
}

sqlite3* Connection::get() const {
  if (!db_) throw std::logic_error("the database connection is closed");
  return db_.get();
}

void Connection::Close() { db_.reset(); }

void Connection::Exec(std::string_view sql) { Statement(*this, sql).Run(); }

void Connection::Throw(int code) const { throw Error(code, sqlite3_errmsg(get())); }

Statement::Statement(const Connection& connection, std::string_view sql) : connection_(connection) {
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v2(connection.get(), sql.data(), static_cast<int>(sql.size()),
                                    &statement, nullptr);
  statement_.reset(statement);
  if (rc != SQLITE_OK) connection.Throw(rc);
  if (!statement) throw std::logic_error("empty SQL statement");
}

int Statement::Index(const char* name) const {
  const int index = sqlite3_bind_parameter_index(statement_.get(), name);
  if (index == 0) throw std::logic_error(std::string("no SQL parameter named ") + name);
  return index;
}

void Statement::BindText(const char* name, std::string_view value) {
  const int rc = sqlite3_bind_text64(statement_.get(), Index(name), value.data(), value.size(),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) connection_.Throw(rc);
}

void Statement::BindInt64(const char* name, std::int64_t value) {
  const int rc = sqlite3_bind_int64(statement_.get(), Index(name), value);
  if (rc != SQLITE_OK) connection_.Throw(rc);
}

bool Statement::Step() {
  const int rc = sqlite3_step(statement_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  connection_.Throw(rc);
}

std::int64_t Statement::ColumnInt64(int column) const {
  return sqlite3_column_int64(statement_.get(), column);
}

std::string Statement::ColumnText(int column) const {
  const unsigned char* text = sqlite3_column_text(statement_.get(), column);
  if (!text) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column)));
}

void Statement::Run() {
  while (Step()) {
  }
}

void Statement::Reset() {
  const int rc = sqlite3_reset(statement_.get());
  if (rc != SQLITE_OK) connection_.Throw(rc);
}

Transaction::Transaction(Connection& connection) : connection_(connection) {
  connection_.Exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (!open_) return;
  // In autocommit mode SQLite has already rolled the transaction back.
  if (connection_.is_open() && sqlite3_get_autocommit(connection_.get()) == 0) {
    sqlite3_exec(connection_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

void Transaction::Commit() {
  connection_.Exec("COMMIT");
  open_ = false;
}

}  // namespace velmora::spool::sqlite
