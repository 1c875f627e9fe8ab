// A thin RAII layer over the SQLite C API: one connection, prepared statements
// finalised on every path (run again after a Reset), and an immediate write transaction
// that rolls back when it is left without a commit.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::spool::sqlite {

// A failed SQLite call, with SQLite's own message and (extended) result code.
class Error : public std::runtime_error {
 public:
  Error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

class Connection {
 public:
  // Opens (creating if needed) the database file for reading and writing and
  // sets the busy timeout before any statement runs.
  Connection(const std::string& path, int busy_timeout_ms);

  sqlite3* get() const;
  bool is_open() const { return db_ != nullptr; }
  void Close();

  // Runs one statement without parameters, stepping over any rows it yields.
  void Exec(std::string_view sql);

  // Throws the connection's current error for result code `code`.
  [[noreturn]] void Throw(int code) const;

 private:
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  std::unique_ptr<sqlite3, Closer> db_;
};

class Statement {
 public:
  Statement(const Connection& connection, std::string_view sql);

  // Binds by parameter name ("$t"); an unknown name is a programming error.
  void BindText(const char* name, std::string_view value);
  void BindInt64(const char* name, std::int64_t value);

  // Advances; true while a row is available.
  bool Step();
  std::int64_t ColumnInt64(int column) const;
  std::string ColumnText(int column) const;

  // Steps until the statement is done.
  void Run();
  // Makes a finished statement ready to step again; its bindings stay until rebound.
  void Reset();

 private:
  int Index(const char* name) const;

  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };
  const Connection& connection_;
  std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

// BEGIN IMMEDIATE on construction; ROLLBACK on destruction unless committed.
// The rollback is skipped when SQLite has already ended the transaction by
// itself (it does so on a full disk or an I/O error), so that the original
// error is the one the caller sees.
class Transaction {
 public:
  explicit Transaction(Connection& connection);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Commit();
  const Connection& connection() const { return connection_; }

 private:
  Connection& connection_;
  bool open_ = true;
};

}  // namespace velmora::spool::sqlite
