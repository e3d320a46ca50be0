// The server backend: the tables of one PostgreSQL database, shared by every workstation that
// connects to it. A table is named by its path below the root folder of the connection (by its
// file name when it lies elsewhere or no root is set), so that every workstation reaches the same
// table whatever its own host root path, and tables of one name in different folders stay apart.
#pragma once

#include "db/engine/Table.h"

#include <cstdint>
#include <string>

namespace engine {

struct ServerConnection {
  std::string conninfo;  // libpq connection string: host, port, dbname, user, options
  std::string password;  // handed to libpq apart from the string, so that it is never shown
  std::string caFile;    // root certificate the server's certificate must chain to
  std::string user;      // the user when the string names none
  std::string rootFolder;  // folder whose tables are named by their path below it
};

// Applies to the opens that follow, process-wide. For a server that is not reached through a
// local socket the connection requires TLS and verifies the server's certificate and name.
void SetServerConnection(const ServerConnection& connection);
// Whether the server answers a fresh connection now; `why` receives libpq's reason otherwise.
bool ServerReachable(std::string* why = nullptr);
// Sessions of this process found lost so far (a table's next operation after the server
// restarted or ended its session, or a fresh session that finds the server started again since
// the one before); a connection alive since then has seen none.
uint64_t ServerLosses();
// Whether the server still answers: no session was lost since `lossesAtConnect` and a probe
// session answers (probed at most once a second).
bool ServerAlive(uint64_t lossesAtConnect);
// The name a path has on the server (see above).
std::string ServerTableName(const std::string& path);

// The server backend (see above). Its opens raise code::kConnectionLost when the server cannot
// be reached; a table whose session is lost raises kConnectionLost on its next operation.
const Backend& ServerBackend();

} // namespace engine
