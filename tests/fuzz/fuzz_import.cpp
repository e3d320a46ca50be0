// Fuzz target: the record importer applying arbitrary file content to a real table.
//
// One table stays open exclusively for the whole run, in a folder in memory when there is one,
// and is emptied after each input: opening and creating tables per input, and testing whether
// the import file is in use, kept the fuzzer at a few inputs a second.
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

std::string MakeFolder() {
  std::error_code ec;
  const std::filesystem::path shm = "/dev/shm";
  const std::filesystem::path base =
      std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0 ? shm
                                                                                  : std::filesystem::temp_directory_path();
  std::string pattern = (base / "qorv-fuzz-import-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  return pattern + "/";
}

struct Fixture {
  std::string folder = MakeFolder();
  TFuzz_Table table;

  Fixture() {
    InstallUserInterface(std::make_unique<HeadlessUserInterface>());
    TableWaits().sleepSecond = [] {};
    TableWaits().pauseSecond = [] {};
    // Nobody else opens the file this target writes: the scan of every process's open files
    // would cost more than the import itself.
    TableWaits().fileInUse = [](const std::string&) { return false; };
    table.PrepareTable(0, true, folder, "Users", 512);
    table.DefineIndex("PRIMARY", "SCRIBE", 2, "");
    table.OpenTable();
    table.SetExclusiveMode(true);
  }
  ~Fixture() {
    table.CloseTable();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  // Back to an empty table open exclusively, whatever the input left behind.
  void Reset() {
    if (!table.Active() || !table.Exclusive) table.SetExclusiveMode(true);
    if (table.Engine().State() != engine::EditState::Browse) table.Engine().Cancel();
    table.Engine().Zap();
    table.SetIndexName(table.PrimaryIndexName);
    table.Filter.clear();
    table.Filtered = false;
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& f = Shared();
  TFuzz_Table& t = f.table;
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
  f.Reset();
  std::error_code ec;
  std::filesystem::remove(t.ExportFileName, ec);
  return 0;
}
