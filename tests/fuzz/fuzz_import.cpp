// Fuzz target: the record importer applying arbitrary file content to a real table.
#include "db/ZelAdsTable.h"
#include "platform/UserInterface.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

class TFuzz_Table : public TZelAdsTable {
public:
  void DefineFields() override {
    FieldDefinitions.clear();
    DefineField("Scribe", 'C', 10, 0);
    DefineField("Name", 'C', 30, 0);
    DefineField("Visits", 'N', 7, 2);
    DefineField("Notes", 'M', 10, 0);
    DefineField("Inactive", 'L', 1, 0);
    DefineField("Born", 'D', 8, 0);
    DefineField("Users_ID", 'I', 4, 0);
  }
};

std::string Folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qorv-fuzz-import-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    InstallUserInterface(std::make_unique<HeadlessUserInterface>());
    TableWaits().sleepSecond = [] {};
    TableWaits().pauseSecond = [] {};
    return pattern + "/";
  }();
  return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = Folder();
  TFuzz_Table t;
  t.PrepareTable(0, true, folder, "Users", 512);
  t.DefineIndex("PRIMARY", "SCRIBE", 2, "");
  t.OpenTable();
  const bool fromList = size > 0 && (data[0] & 1);
  t.ImportUpdateOnly = size > 0 && (data[0] & 2);
  t.ImportNoNameCheck = size > 0 && (data[0] & 4);
  {
    std::ofstream out(t.ExportFileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    if (fromList) t.ImportFromList(true, 0, false, size > 1 && (data[1] & 1));
    else t.Import(true, 0, false, size > 1 && (data[1] & 1));
  } catch (const std::exception&) {
    // refused input is fine; crashes, hangs and sanitizer reports are not
  }
  if (!t.Active()) t.OpenTable();
  t.ZapTable();
  t.CloseTable();
  std::error_code ec;
  std::filesystem::remove(folder + "USERS.exp", ec);
  return 0;
}
