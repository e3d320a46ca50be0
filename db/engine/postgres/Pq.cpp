// The server backend's libpq layer.
#include "db/engine/postgres/Pq.h"

#include "db/engine/ServerBackend.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace engine {

namespace {
std::mutex& SettingsMutex() {
  static std::mutex m;
  return m;
}
ServerConnection& Settings() {
  static ServerConnection s;
  return s;
}

// Whether every host of the connection is a local socket (a path, or libpq's default).
bool OnlyLocalSockets(const std::string& conninfo) {
  char* err = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &err);
  if (err) PQfreemem(err);
  if (!options) return false;  // libpq refuses the string anyway; strict settings do no harm
  std::string host, hostaddr;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val) continue;
    if (std::strcmp(o->keyword, "host") == 0) host = o->val;
    if (std::strcmp(o->keyword, "hostaddr") == 0) hostaddr = o->val;
  }
  PQconninfoFree(options);
  if (!hostaddr.empty()) return false;
  if (host.empty()) {
    const char* env = std::getenv("PGHOST");
    if (env) host = env;
  }
  if (host.empty()) return true;
  size_t start = 0;
  while (start <= host.size()) {
    const size_t comma = std::min(host.find(',', start), host.size());
    const std::string one = host.substr(start, comma - start);
    if (one.empty() || (one[0] != '/' && one[0] != '@')) return false;
    start = comma + 1;
  }
  return true;
}
} // namespace

namespace {
std::atomic<uint64_t> gLosses{0};
std::atomic<uint64_t> gSettingsGeneration{0};
std::mutex gStartMutex;
std::string gServerStart;  // the server's start time last seen by a fresh session

// Notes the server's start time as a fresh session sees it. A server started again since the
// time seen before has ended every session this process had on it: that counts as a loss, so a
// connection made before the restart is found dead even though no table has failed yet.
void NoteServerStart(PGconn* c) {
  PGresult* r = PQexec(c, "SELECT pg_postmaster_start_time()");
  const std::string start =
      PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? PQgetvalue(r, 0, 0) : std::string();
  PQclear(r);
  if (start.empty()) return;
  std::lock_guard<std::mutex> lock(gStartMutex);
  if (!gServerStart.empty() && gServerStart != start) ++gLosses;
  gServerStart = start;
}
} // namespace

void SetServerConnection(const ServerConnection& connection) {
  {
    std::lock_guard<std::mutex> lock(SettingsMutex());
    Settings() = connection;
  }
  // Another server, or the same one connected anew: its start time is learnt again.
  std::lock_guard<std::mutex> lock(gStartMutex);
  gServerStart.clear();
  ++gSettingsGeneration;
}

uint64_t ServerLosses() { return gLosses.load(); }

bool ServerAlive(uint64_t lossesAtConnect) {
  if (gLosses.load() != lossesAtConnect) return false;
  static std::mutex m;
  static std::unique_ptr<pq::Conn> probe;
  static uint64_t probeGeneration = 0;
  static std::chrono::steady_clock::time_point last;
  static bool lastAlive = false;
  std::lock_guard<std::mutex> lock(m);
  if (probeGeneration != gSettingsGeneration.load()) {
    probe.reset();  // it reached the server of the settings before
    probeGeneration = gSettingsGeneration.load();
  }
  const auto now = std::chrono::steady_clock::now();
  if (probe && lastAlive && now - last < std::chrono::seconds(1)) return true;
  last = now;
  // A probe session left from before a server restart fails once: a fresh one answers, and
  // tells by the server's start time whether the restart ended the connection's sessions.
  lastAlive = false;
  for (int attempt = 0; attempt < 2 && !lastAlive; ++attempt) {
    try {
      if (!probe) {
        probe = std::make_unique<pq::Conn>();
        probe->CountLosses(false);
        probe->Open();
        NoteServerStart(probe->Handle());
      }
      probe->Exec("SELECT 1");
      lastAlive = true;
    } catch (const pq::Failure&) {
      probe.reset();
    }
  }
  return lastAlive && gLosses.load() == lossesAtConnect;
}

std::string ServerTableName(const std::string& path) {
  std::string root;
  {
    std::lock_guard<std::mutex> lock(SettingsMutex());
    root = Settings().rootFolder;
  }
  if (!root.empty() && root.back() != '/') root += '/';
  if (!root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0) return path.substr(root.size());
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ServerReachable(std::string* why) {
  std::string error;
  auto c = pq::Connect(error);
  if (!c && why) *why = error;
  if (c) NoteServerStart(c.get());
  return c != nullptr;
}

namespace pq {

std::unique_ptr<PGconn, void (*)(PGconn*)> Connect(std::string& error) {
  ServerConnection s;
  {
    std::lock_guard<std::mutex> lock(SettingsMutex());
    s = Settings();
  }
  std::vector<const char*> keys, values;
  // The string's own keywords override those before it, and those after it override the string.
  if (!s.user.empty()) {
    keys.push_back("user");
    values.push_back(s.user.c_str());
  }
  for (const char* k : {"dbname", "application_name", "connect_timeout", "client_encoding"}) keys.push_back(k);
  for (const char* v : {s.conninfo.c_str(), "Quorvane", "10", "UTF8"}) values.push_back(v);
  if (!s.password.empty()) {
    keys.push_back("password");
    values.push_back(s.password.c_str());
  }
  if (!OnlyLocalSockets(s.conninfo)) {
    // Later keywords override the string's own: a server on the network is always reached over
    // TLS with its certificate and name verified.
    keys.push_back("sslmode");
    values.push_back("verify-full");
    if (!s.caFile.empty()) {
      keys.push_back("sslrootcert");
      values.push_back(s.caFile.c_str());
    }
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  std::unique_ptr<PGconn, void (*)(PGconn*)> c(PQconnectdbParams(keys.data(), values.data(), 1), &PQfinish);
  if (!c || PQstatus(c.get()) != CONNECTION_OK) {
    error = c ? PQerrorMessage(c.get()) : "out of memory";
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
    return {nullptr, &PQfinish};
  }
  return c;
}

namespace {
uint64_t Be(const char* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}
std::string ToBe(uint64_t v, int n) {
  std::string out(static_cast<size_t>(n), '\0');
  for (int i = n - 1; i >= 0; --i) {
    out[static_cast<size_t>(i)] = static_cast<char>(v & 0xff);
    v >>= 8;
  }
  return out;
}
} // namespace

std::string Int8Bytes(int64_t v) { return ToBe(static_cast<uint64_t>(v), 8); }

std::string ArrayOf(Oid elementType, const std::vector<std::string>& elements) {
  std::string out = ToBe(1, 4) + ToBe(0, 4) + ToBe(elementType, 4) + ToBe(elements.size(), 4) + ToBe(1, 4);
  for (const std::string& e : elements) out += ToBe(e.size(), 4) + e;
  return out;
}

Params& Params::Raw(std::string bytes, Oid type) {
  values_.push_back(std::move(bytes));
  null_.push_back(false);
  types_.push_back(type);
  return *this;
}

Params& Params::Null(Oid type) {
  values_.emplace_back();
  null_.push_back(true);
  types_.push_back(type);
  return *this;
}
Params& Params::Bytes(std::string_view bytes) {
  values_.emplace_back(bytes);
  null_.push_back(false);
  types_.push_back(kBytea);
  return *this;
}
Params& Params::Text(std::string_view text) {
  values_.emplace_back(text);
  null_.push_back(false);
  types_.push_back(kText);
  return *this;
}
Params& Params::Int8(int64_t v) {
  values_.push_back(ToBe(static_cast<uint64_t>(v), 8));
  null_.push_back(false);
  types_.push_back(kInt8);
  return *this;
}
Params& Params::Int4(int32_t v) {
  values_.push_back(ToBe(static_cast<uint32_t>(v), 4));
  null_.push_back(false);
  types_.push_back(kInt4);
  return *this;
}
Params& Params::Float8(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  values_.push_back(ToBe(bits, 8));
  null_.push_back(false);
  types_.push_back(kFloat8);
  return *this;
}
Params& Params::Bool(bool v) {
  values_.emplace_back(1, v ? '\1' : '\0');
  null_.push_back(false);
  types_.push_back(kBool);
  return *this;
}

int64_t Result::Int8(int row, int col) const {
  return static_cast<int64_t>(Be(PQgetvalue(r_.get(), row, col), 8));
}
int32_t Result::Int4(int row, int col) const {
  return static_cast<int32_t>(Be(PQgetvalue(r_.get(), row, col), 4));
}
double Result::Float8(int row, int col) const {
  const uint64_t bits = Be(PQgetvalue(r_.get(), row, col), 8);
  double d = 0;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

Conn::~Conn() {
  // PQfinish in a forked child would end the parent's session on the shared socket.
  if (c_ && pid_ == ::getpid()) PQfinish(c_);
}

void Conn::Open() {
  std::string error;
  auto c = Connect(error);
  if (!c) throw Failure{"", "cannot reach the database server: " + error, "", true};
  c_ = c.release();
  pid_ = ::getpid();
  PQsetNoticeProcessor(c_, [](void*, const char*) {}, nullptr);  // "already exists, skipping" and the like
}

Result Conn::Check(PGresult* r) {
  const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return Result(r);
  Failure f;
  if (r) {
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
    const char* constraint = PQresultErrorField(r, PG_DIAG_CONSTRAINT_NAME);
    f.sqlstate = state ? state : "";
    f.message = primary ? primary : PQresultErrorMessage(r);
    f.constraint = constraint ? constraint : "";
    PQclear(r);
  }
  if (f.message.empty()) f.message = PQerrorMessage(c_);
  while (!f.message.empty() && (f.message.back() == '\n' || f.message.back() == ' ')) f.message.pop_back();
  // A failure libpq makes itself (no SQLSTATE) is the session's: the server went away mid-call.
  f.connectionLost = PQstatus(c_) != CONNECTION_OK || f.sqlstate.empty() || f.sqlstate.rfind("08", 0) == 0 ||
                     f.sqlstate == "57P01" || f.sqlstate == "57P02" || f.sqlstate == "57P03";
  if (f.connectionLost && countLosses_) ++gLosses;
  if (f.connectionLost && f.message.empty()) f.message = "the connection to the database server was lost";
  throw f;
}

Result Conn::Exec(const std::string& sql, const Params& p) {
  if (!c_ || pid_ != ::getpid()) throw Failure{"", "the connection to the database server is closed", "", true};
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (size_t i = 0; i < p.values_.size(); ++i) {
    values.push_back(p.null_[i] ? nullptr : p.values_[i].data());
    lengths.push_back(static_cast<int>(p.values_[i].size()));
    formats.push_back(p.types_[i] == kText ? 0 : 1);
  }
  return Check(PQexecParams(c_, sql.c_str(), static_cast<int>(values.size()), p.types_.data(), values.data(),
                            lengths.data(), formats.data(), 1));
}

Result Conn::Prepared(const std::string& name, const std::string& sql, const Params& p) {
  if (!c_ || pid_ != ::getpid()) throw Failure{"", "the connection to the database server is closed", "", true};
  if (std::find(prepared_.begin(), prepared_.end(), name) == prepared_.end()) {
    Check(PQprepare(c_, name.c_str(), sql.c_str(), static_cast<int>(p.types_.size()), p.types_.data()));
    prepared_.push_back(name);
  }
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (size_t i = 0; i < p.values_.size(); ++i) {
    values.push_back(p.null_[i] ? nullptr : p.values_[i].data());
    lengths.push_back(static_cast<int>(p.values_[i].size()));
    formats.push_back(p.types_[i] == kText ? 0 : 1);
  }
  return Check(PQexecPrepared(c_, name.c_str(), static_cast<int>(values.size()), values.data(), lengths.data(),
                              formats.data(), 1));
}

void Conn::Command(const std::string& sql) {
  if (!c_ || pid_ != ::getpid()) throw Failure{"", "the connection to the database server is closed", "", true};
  Check(PQexec(c_, sql.c_str()));
}

std::string Conn::Ident(std::string_view name) const {
  char* q = PQescapeIdentifier(c_, name.data(), name.size());
  if (!q) throw Failure{"", PQerrorMessage(c_), "", false};
  std::string out(q);
  PQfreemem(q);
  return out;
}

} // namespace pq
} // namespace engine
