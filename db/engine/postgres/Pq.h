// A thin layer over libpq for the server backend: one session, parameters in binary form,
// results in binary form, failures as exceptions carrying the SQLSTATE.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::pq {

// Type oids of the parameters the backend sends.
inline constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt4 = 23, kText = 25, kFloat8 = 701;
inline constexpr Oid kByteaArray = 1001, kInt8Array = 1016;

// The binary form of a one-dimensional array of non-null elements given in their binary form.
std::string ArrayOf(Oid elementType, const std::vector<std::string>& elements);
std::string Int8Bytes(int64_t v);

struct Failure {
  std::string sqlstate;    // "" when the session itself failed
  std::string message;
  std::string constraint;  // the constraint a violation names
  bool connectionLost = false;
};

class Params {
public:
  Params& Null(Oid type);
  Params& Bytes(std::string_view bytes);
  Params& Text(std::string_view text);
  Params& Int8(int64_t v);
  Params& Int4(int32_t v);
  Params& Float8(double v);
  Params& Bool(bool v);
  // A value already in the binary form of `type` (an array built with ArrayOf).
  Params& Raw(std::string bytes, Oid type);
  size_t Size() const { return values_.size(); }
  const std::vector<Oid>& Types() const { return types_; }

private:
  friend class Conn;
  std::vector<std::string> values_;
  std::vector<bool> null_;
  std::vector<Oid> types_;
};

class Result {
public:
  Result() = default;
  explicit Result(PGresult* r) : r_(r, &PQclear) {}
  int Rows() const { return r_ ? PQntuples(r_.get()) : 0; }
  bool IsNull(int row, int col) const { return PQgetisnull(r_.get(), row, col) != 0; }
  // The field's bytes, valid as long as the result.
  std::string_view BytesView(int row, int col) const {
    return std::string_view(PQgetvalue(r_.get(), row, col), static_cast<size_t>(PQgetlength(r_.get(), row, col)));
  }
  std::string Bytes(int row, int col) const { return std::string(BytesView(row, col)); }
  int64_t Int8(int row, int col) const;
  int32_t Int4(int row, int col) const;
  double Float8(int row, int col) const;
  bool Bool(int row, int col) const { return PQgetvalue(r_.get(), row, col)[0] != 0; }

private:
  std::shared_ptr<PGresult> r_;
};

class Conn {
public:
  Conn() = default;
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // Connects with the process-wide server connection; raises Failure (connectionLost) when the
  // server cannot be reached.
  void Open();
  bool IsOpen() const { return c_ != nullptr; }
  PGconn* Handle() const { return c_; }

  // Runs one statement with parameters; results come in binary form. Raises Failure.
  Result Exec(const std::string& sql, const Params& params = {});
  // Runs a statement prepared once per session under `name`.
  Result Prepared(const std::string& name, const std::string& sql, const Params& params);
  // Runs commands without parameters or results (BEGIN, DDL built from quoted names).
  void Command(const std::string& sql);
  // The identifier quoted for SQL.
  std::string Ident(std::string_view name) const;
  void ForgetPrepared() { prepared_.clear(); }
  // Whether a loss of this session counts among ServerLosses (not for the liveness probe).
  void CountLosses(bool count) { countLosses_ = count; }

private:
  Result Check(PGresult* r);
  PGconn* c_ = nullptr;
  pid_t pid_ = 0;
  bool countLosses_ = true;  // a forked child leaves its parent's session alone
  std::vector<std::string> prepared_;
};

// Connection parameters for libpq: the process-wide settings with TLS made strict for servers
// that are not reached through a local socket.
std::unique_ptr<PGconn, void (*)(PGconn*)> Connect(std::string& error);

} // namespace engine::pq
