// The data dictionary connection and its embedded backend.
#include "db/AdsConnection.h"

#include "core/Errors.h"
#include "core/Global.h"
#include "db/engine/ServerBackend.h"
#include "db/engine/Settings.h"
#include "platform/InstallationSettings.h"
#include "platform/Paths.h"
#include "util/StrUtils.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <unistd.h>

std::unique_ptr<TAdsConnection> gAdsConnection;

namespace {
// The connections that exist, so that a table holding a freed one finds out instead of using it.
// Never destroyed: a connection held by a global is destroyed at exit after a set made on first
// use would be gone.
std::set<const TAdsConnection*>& Existing() {
  static auto* existing = new std::set<const TAdsConnection*>;
  return *existing;
}

bool FolderUsable(const std::string& folder) {
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec) && access(folder.c_str(), R_OK | W_OK | X_OK) == 0;
}
}  // namespace

TAdsConnection::TAdsConnection() { Existing().insert(this); }
TAdsConnection::~TAdsConnection() { Existing().erase(this); }

bool TAdsConnection::Alive(const TAdsConnection* connection) {
  return connection != nullptr && Existing().count(connection) != 0 && connection->IsConnectionAlive();
}

std::string TAdsConnection::DataFolder() const {
  return std::filesystem::path(ConnectPath).parent_path().string() + "/";
}

void TAdsConnection::Connect() {
  connected_ = false;
  server_ = !Installation().databaseServer.empty();
  if (server_) {
    engine::ServerConnection server;
    server.conninfo = Installation().databaseServer;
    server.user = UserName;
    server.password = Password;
    server.caFile = Installation().caFile;
    server.rootFolder = IncludeTrailingPathDelimiter(gHostRoot_Path);
    engine::SetServerConnection(server);
    std::string why;
    if (!engine::ServerReachable(&why))
      RaiseError("Connect: unable to connect to the database server for " + ConnectPath + ": " + why);
    // Counted after the server answered: the check itself counts a restart seen since before.
    serverLosses_ = engine::ServerLosses();
    engine::SetServerType(ServerTypes);
    connected_ = true;
    return;
  }
  // Embedded engine: the dictionary's folder must be there and usable.
  const std::string folder = DataFolder();
  if (!FolderUsable(folder))
    RaiseError("Connect: unable to connect to the data dictionary " + ConnectPath + ": the folder " + folder +
               " is missing or cannot be written (ads.ini's RootPath names the host root)");
  engine::SetServerType(ServerTypes);
  connected_ = true;
}

const engine::Backend& TAdsConnection::Engine() const {
  return server_ ? engine::ServerBackend() : engine::EmbeddedBackend();
}

const engine::Backend& TableBackend(const TAdsConnection* connection) {
  return connection ? connection->Engine() : engine::EmbeddedBackend();
}

void TAdsConnection::Disconnect() { connected_ = false; }

bool TAdsConnection::IsConnectionAlive() const {
  if (!connected_) return false;
  // A server connection is gone once any table's session was lost since it connected.
  return server_ ? engine::ServerAlive(serverLosses_) : FolderUsable(DataFolder());
}

void OpenAdsConnection(bool skipHostCheck) {
  if (IsBlankText(gHostRoot_Path)) RaiseError("OpenAdsConnection: gHostRoot_Path is blank");
  if (IsBlankText(gDataDictionary)) RaiseError("OpenAdsConnection: gDataDictionary is blank");
  if (SourceIs3() && !skipHostCheck && ConnectionHooks().CheckAdsConnection) {
    try {
      ConnectionHooks().CheckAdsConnection();
    } catch (...) {
      // the check only wakes the server; its failures do not matter
    }
  }
  auto connection = std::make_unique<TAdsConnection>();
  connection->ConnectPath = IncludeTrailingPathDelimiter(gHostRoot_Path) + "system/shared/" + gDataDictionary;
  connection->UserName = Installation().dataDictionaryUser;
  connection->Password = Installation().dataDictionaryPassword;
  connection->LoginPrompt = false;
  if (SourceIs1())
    connection->ServerTypes = gServerType == 1 ? engine::kServerRemote : engine::kServerLocal;
  else
    connection->ServerTypes = engine::kServerInternet;
  gAdsConnection.reset();
  connection->Connect();  // a failure frees the partly made connection
  gAdsConnection = std::move(connection);
}

int ConnectionTypeCode(const std::string& name) {
  std::string n;
  for (char c : name) n += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (n == "LOCAL") return 0;
  if (n == "REMOTE") return 1;
  if (n == "INTERNET") return 2;
  if (n == "UNKNOWN") return 3;
  return 0;
}

int LocalConnectionTypeCode() { return 0; }

ConnectionCallPoints& ConnectionHooks() {
  static ConnectionCallPoints hooks;
  return hooks;
}

void ComLogErrorEntry(const std::string& routine, const std::string& message) {
  if (ConnectionHooks().ComLogError) ConnectionHooks().ComLogError(routine, message);
  else std::fprintf(stderr, "%s: %s\n", routine.c_str(), message.c_str());
}
