// qvservercopy BIN_FOLDER HOST_ROOT: copies the central tables of the host root folder
// HOST_ROOT (every table file in system/shared/ and in each system/sites/<site>/) into the
// database server named by DatabaseServer in BIN_FOLDER's installation.ini, with their indexes
// and encryption, each named by its path below the host root as the program names it. The
// password comes from the same file's secrets. A table already on the server with as many
// records is left alone; one holding a different number is reported and not touched. Exit
// status 0 when every table is on the server whole.
#include "db/engine/DatabaseError.h"
#include "db/engine/ServerBackend.h"
#include "db/engine/Table.h"
#include "platform/InstallationSettings.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return s;
}

// The table files of one folder, by name.
std::vector<std::string> TableFiles(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    if (Upper(entry.path().extension().string()) == ".ADT") out.push_back(entry.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Copies one table; false (after saying why) when it is not on the server whole.
bool CopyTable(const std::string& file, const std::string& password) {
  engine::OpenOptions shared;
  shared.password = password;
  auto from = engine::EmbeddedBackend().Open(file, shared);
  const int64_t records = from->RecordCount();
  const engine::Backend& server = engine::ServerBackend();
  if (server.Exists(file)) {
    auto there = server.Open(file, shared);
    const int64_t held = there->RecordCount();
    if (held == records) {
      std::cout << file << ": already on the server (" << held << " records)\n";
      return true;
    }
    std::cerr << file << ": the server's table holds " << held << " of " << records
              << " records; remove it on the server and run again\n";
    return false;
  }
  server.Create(file, from->Fields());
  engine::OpenOptions exclusive = shared;
  exclusive.exclusive = true;
  auto to = server.Open(file, exclusive);
  engine::Table::CopyContents(*from, *to);
  for (size_t i = 0; i < from->IndexCount(); ++i) to->CreateIndex(from->IndexAt(i));
  if (from->IsEncrypted()) {
    to->EnableEncryption(password);
    to->EncryptTable();
  }
  const int64_t copied = to->RecordCount();
  if (copied != records) {
    std::cerr << file << ": " << copied << " of " << records << " records reached the server\n";
    return false;
  }
  std::cout << file << ": " << copied << " records, " << from->IndexCount() << " indexes\n";
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: qvservercopy BIN_FOLDER HOST_ROOT\n";
    return 2;
  }
  const InstallationSettings settings = LoadInstallationSettings((fs::path(argv[1]) / InstallationSettingsFileName).string());
  if (!settings.problem.empty()) {
    std::cerr << settings.problem << "\n";
    return 1;
  }
  if (settings.databaseServer.empty()) {
    std::cerr << "installation.ini names no DatabaseServer\n";
    return 1;
  }
  std::string root = fs::absolute(argv[2]).lexically_normal().string();
  if (root.back() != '/') root += '/';
  engine::ServerConnection connection;
  connection.conninfo = settings.databaseServer;
  connection.user = settings.dataDictionaryUser;
  connection.password = settings.dataDictionaryPassword;
  connection.caFile = settings.caFile;
  connection.rootFolder = root;
  engine::SetServerConnection(connection);
  std::string why;
  if (!engine::ServerReachable(&why)) {
    std::cerr << "cannot reach the database server: " << why << "\n";
    return 1;
  }
  std::vector<std::string> files = TableFiles(root + "system/shared/");
  std::error_code ec;
  for (const auto& site : fs::directory_iterator(root + "system/sites/", ec))
    if (site.is_directory(ec))
      for (const std::string& f : TableFiles(site.path())) files.push_back(f);
  bool whole = true;
  for (const std::string& file : files) {
    try {
      whole = CopyTable(file, settings.tableEncryptionPassword) && whole;
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      whole = false;
    }
  }
  std::cout << files.size() << " tables; " << (whole ? "all on the server" : "NOT all on the server") << "\n";
  return whole ? 0 : 1;
}
