// The server backend: the tables of one PostgreSQL database, shared by every workstation that
// connects to it. A table is named by its file name (the folder of the path does not matter), so
// that every workstation reaches the same table whatever its host root path.
#pragma once

#include "db/engine/Table.h"

#include <string>

namespace engine {

struct ServerConnection {
  std::string conninfo;  // libpq connection string: host, port, dbname, user, options
  std::string password;  // handed to libpq apart from the string, so that it is never shown
  std::string caFile;    // root certificate the server's certificate must chain to
};

// Applies to the opens that follow, process-wide. For a server that is not reached through a
// local socket the connection requires TLS and verifies the server's certificate and name.
void SetServerConnection(const ServerConnection& connection);
// Whether the server answers a fresh connection now; `why` receives libpq's reason otherwise.
bool ServerReachable(std::string* why = nullptr);

// The server backend (see above). Its opens raise code::kConnectionLost when the server cannot
// be reached; a table whose session is lost raises kConnectionLost on its next operation.
const Backend& ServerBackend();

} // namespace engine
