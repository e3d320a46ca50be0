// qvservercopy against a private PostgreSQL server: the central tables of a host root folder
// reach the server whole, with their indexes and their password, and a second run keeps them.
#include "db/engine/DatabaseError.h"
#include "db/engine/ServerBackend.h"
#include "db/engine/Table.h"
#include "tests/support/PgServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace engine;

namespace {

// Runs the built copy program as a child process against a private PostgreSQL server, then checks
// its output and the tables it left there. The test writes an installation.ini, builds three
// tables under a root folder with EmbeddedBackend, and starts the tool through CopyTool. It then
// sets the server connection and reopens the same file paths with ServerBackend. A second run of
// the tool must find the tables in place.
struct ToolRun {
  int status;
  std::string output;
};

// The root must end in a slash, since "copy.out" is appended directly. Both output streams go to
// that file, so error text shows up in the assertions, and a tool that did not exit normally
// yields status -1.
ToolRun CopyTool(const std::string& bin, const std::string& root) {
  const std::string out = root + "copy.out";
  const std::string command = std::string(QORV_BINARY_DIR) + "/tools/servercopy/qvservercopy '" + bin + "' '" + root +
                              "' >'" + out + "' 2>&1";
  const int rc = std::system(command.c_str());
  std::ifstream in(out);
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, std::string(std::istreambuf_iterator<char>(in), {})};
}

void AddRecords(Table& t, std::initializer_list<const char*> codes) {
  for (const char* code : codes) {
    t.Append();
    t.Set(0, Value::OfText(code));
    // N holds the length of the code, so "C333" stores 4, the value read back from the server
    // further down.
    t.Set(1, Value::OfNumber(std::string(code).size()));
    t.Post();
  }
}

TEST(ServerCopy, CopiesTheCentralTablesWithIndexesAndPasswordsAndKeepsThemOnASecondRun) {
  PgServer server;
  TempDir root;
  const std::string bin = root.Path() + "bin/";
  root.Write("bin/installation.ini", "[settings]\nDatabaseServer=host=" + server.SocketFolder() +
                                         " dbname=postgres\n[secrets]\nDataDictionaryUser=qorv\n"
                                         "TableEncryptionPassword=TablePass123\n");
  ::chmod((bin + "installation.ini").c_str(), 0600);
  const std::vector<FieldDef> fields = {{"CODE", FieldType::Char, 10, 0}, {"N", FieldType::Integer, 4, 0}};
  const std::string userLog = root.Path() + "system/shared/USERLOG.ADT";
  const std::string doctors = root.Path() + "system/sites/MAIN/DOCTORS.ADT";
  std::filesystem::create_directories(root.Path() + "system/shared");
  std::filesystem::create_directories(root.Path() + "system/sites/MAIN");
  std::filesystem::create_directories(root.Path() + "system/sites/EAST");
  const std::string eastDoctors = root.Path() + "system/sites/EAST/DOCTORS.ADT";
  OpenOptions exclusive;
  exclusive.exclusive = true;
  for (const std::string& file : {userLog, doctors, eastDoctors}) {
    EmbeddedBackend().Create(file, fields);
    auto t = EmbeddedBackend().Open(file, exclusive);
    AddRecords(*t, {"A1", "B22", "C333"});
    // The fourth record leaves EAST with 3 live records and MAIN with 2, so mixing up the two
    // DOCTORS tables would show in the counts.
    if (file == eastDoctors) AddRecords(*t, {"D4444"});
    // Record 2 is B22, by order of insertion.
    t->GoTo(2);
    t->Delete();  // deleted records stay behind
    t->CreateIndex({"PRIMARY", "CODE", "", kIndexUnique});
    // One table alone is encrypted, with the password from installation.ini.
    if (file == doctors) {
      t->EnableEncryption("TablePass123");
      t->EncryptTable();
    }
  }

  const ToolRun first = CopyTool(bin, root.Path());
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_NE(first.output.find("3 tables; all on the server"), std::string::npos) << first.output;

  ServerConnection connection;
  connection.conninfo = server.ConnInfo();
  connection.rootFolder = root.Path();
  SetServerConnection(connection);
  OpenOptions withPassword;
  withPassword.password = "TablePass123";
  for (const auto& [file, count] : {std::pair<std::string, int64_t>{userLog, 2}, {doctors, 2}, {eastDoctors, 3}}) {
    auto t = ServerBackend().Open(file, withPassword);
    EXPECT_EQ(t->RecordCount(), count) << file;
    t->SelectIndex("PRIMARY");
    EXPECT_TRUE(t->FindKey({Value::OfText("C333")})) << file;
    EXPECT_EQ(t->GetText(1), "4");
    EXPECT_FALSE(t->FindKey({Value::OfText("B22")})) << file;
  }
  // The copy must still ask for its password; a table that opened freely would have lost its
  // protection on the way.
  try {
    ServerBackend().Open(doctors);
    FAIL() << "opened without the password";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.code(), code::kBadPassword);
  }

  const ToolRun second = CopyTool(bin, root.Path());
  EXPECT_EQ(second.status, 0) << second.output;
  // Three records is the live count of the EAST table, so this run neither doubled its rows nor
  // brought back the deleted one.
  EXPECT_NE(second.output.find("already on the server (3 records)"), std::string::npos) << second.output;
  auto t = ServerBackend().Open(eastDoctors);
  EXPECT_EQ(t->RecordCount(), 3);
}

} // namespace
