// The one data dictionary connection of the program: its settings, the backend it reaches, the
// connection-type names, and the call points the host and log layers fill in.
#pragma once

#include "db/engine/Table.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The data dictionary connection component. The backend is chosen here, in one place: with no
// database server named in the installation settings it is the embedded engine on the table
// files under the host root path; with one ("DatabaseServer", a libpq connection string) it is
// the server backend, reached with the data dictionary user and password of the installation's
// secrets and, for a server that is not a local socket, over verified TLS with the installation's
// certificate authority file.
class TAdsConnection {
public:
  TAdsConnection();
  ~TAdsConnection();
  TAdsConnection(const TAdsConnection&) = delete;
  TAdsConnection& operator=(const TAdsConnection&) = delete;

  std::string Name = "Quorvane";
  std::string ConnectPath;  // host root + "system/shared/" + the data dictionary file
  std::string UserName = "adssys";
  std::string Password;     // the data dictionary password of the installation settings
  bool LoginPrompt = false;
  int ServerTypes = 0;      // engine server-type bits (local 1, remote 2, internet 4)

  // Connects; raises EQorvError with the reason when the backend cannot be reached.
  void Connect();
  void Disconnect();
  bool IsConnected() const { return connected_; }
  // AdsIsConnectionAlive: connected and the backend still answers (for the embedded engine: the
  // dictionary's folder is there and usable).
  bool IsConnectionAlive() const;
  // True when the connection still exists (tables keep a plain pointer to the one they opened
  // with, which a reconnect frees) and is alive.
  static bool Alive(const TAdsConnection* connection);
  // The folder the dictionary's tables live in (trailing "/").
  std::string DataFolder() const;
  // The table engine of this connection's tables.
  const engine::Backend& Engine() const;

private:
  bool connected_ = false;
  bool server_ = false;
  uint64_t serverLosses_ = 0;  // lost sessions of the server backend when this connected
};

extern std::unique_ptr<TAdsConnection> gAdsConnection;

// The table engine of tables opened through `connection`; the embedded one for tables opened
// without a connection (the workstation's own folders).
const engine::Backend& TableBackend(const TAdsConnection* connection);

// Creates and opens gAdsConnection (see the settings above). Raises on a blank gHostRoot_Path or
// gDataDictionary, and when the connection cannot be made (the partly made one is freed).
void OpenAdsConnection(bool skipHostCheck);

// 0 "LOCAL", 1 "REMOTE", 2 "INTERNET", 3 "UNKNOWN" (any case); any other name gives 0, the
// local server, so that a table opened with it never reaches a server it was not meant for.
int ConnectionTypeCode(const std::string& name);
// The server type of the tables kept in the workstation's own folders: always local (0).
int LocalConnectionTypeCode();

// Call points filled by later layers.
struct ConnectionCallPoints {
  // The host request "CheckAdsConnection", sent before connecting with Source code "3";
  // its failures are ignored.
  std::function<void()> CheckAdsConnection;
  // An error entry of the communication log (context type 0). Unset: standard error.
  std::function<void(const std::string& routine, const std::string& message)> ComLogError;
  // Ends the program at once (after the user refused to keep reconnecting). Unset: exit(1).
  std::function<void()> HaltProgram;
  // The wait between reconnect attempts (Pause(36), about 2 seconds). Unset: 2 seconds while
  // pumping messages.
  std::function<void()> ReconnectPause;
  // How many failed attempts an unattended run makes before it gives up (nobody can press
  // Cancel there): about a minute at one attempt every 2 seconds.
  int UnattendedReconnectAttempts = 30;
};
ConnectionCallPoints& ConnectionHooks();

// Writes an error entry to the communication log through its call point.
void ComLogErrorEntry(const std::string& routine, const std::string& message);
