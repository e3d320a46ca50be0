// The system table set: creating its twelve tables with every index in an empty folder, and
// opening them again with the structure check on (which must neither rebuild nor restructure).
// QORV_BENCH_SHORT=1 runs a few iterations only (CI).
#include "tables/DataModule.h"

#include "core/Global.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Only the exact value "1" asks for the short run; an unset variable or any other text gives the
// full one. The registrations at the end call this during static initialisation, so the variable
// has to be in the environment before the program starts.
bool Short() {
  const char* s = std::getenv("QORV_BENCH_SHORT");
  return s && std::string(s) == "1";
}

// mkdtemp replaces the six X characters in place, which is why it gets the string's own writable
// buffer. The folder stays until the caller removes it.
std::string NewFolder() {
  std::string pattern = (fs::temp_directory_path() / "qorv-bench-catalogue-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  return pattern + "/";
}

// The twelve tables of the system file set, opened through their classes.
std::vector<std::function<void(const std::string&)>> SystemOpens(TDM& dm) {
  // Each lambda holds dm by reference, so the TDM must outlive the returned list.
  return {
      [&](const std::string& f) { dm.Sys->Open(0, f); },
      [&](const std::string& f) { dm.Sites->Open(0, f); },
      [&](const std::string& f) { dm.Fields->Open(0, f); },
      [&](const std::string& f) { dm.Calcs->Open(0, f); },
      [&](const std::string& f) { dm.Users->Open(0, f); },
      [&](const std::string& f) { dm.UserGrp->Open(0, f); },
      [&](const std::string& f) { dm.Forms->Open(0, f); },
      [&](const std::string& f) { dm.Template->Open(0, f); },
      [&](const std::string& f) { dm.GenDict->Open(0, f); },
      [&](const std::string& f) { dm.WorkFlow->Open(0, f); },
      [&](const std::string& f) { dm.Device->Open(0, f); },
      [&](const std::string& f) { dm.VSDEFormats->Open(0, f); },
  };
}

std::vector<TZelAdsTable*> SystemTables(TDM& dm) {
  // These are borrowed pointers; dm keeps ownership. The list must name the same tables as
  // SystemOpens, or a table opened there would stay open after the closing loop.
  return {dm.Sys.get(),  dm.Sites.get(),    dm.Fields.get(),  dm.Calcs.get(),
          dm.Users.get(), dm.UserGrp.get(), dm.Forms.get(),   dm.Template.get(),
          dm.GenDict.get(), dm.WorkFlow.get(), dm.Device.get(), dm.VSDEFormats.get()};
}

void Setup() {
  gSource = "2";
  gLocalClient = true;
  // The check starts off, so the reopening benchmark fills its folder without it and turns it on
  // only for the timed part.
  gAdsCheckStructure = false;
}

// Inode, modification time and size of every file of the folder.
std::vector<std::string> Stamps(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    struct stat st {};
    ::stat(e.path().c_str(), &st);
    // A file replaced by a new one shows in the inode, and one written in place shows in the time
    // or size.
    out.push_back(e.path().filename().string() + ":" + std::to_string(st.st_ino) + ":" +
                  std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
                  std::to_string(st.st_size));
  }
  // Directory iteration has no defined order; sorting lets two lists be compared with a plain !=.
  std::sort(out.begin(), out.end());
  return out;
}

void BM_CreateSystemTables(benchmark::State& state) {
  Setup();
  TDM dm;
  const auto opens = SystemOpens(dm);
  const auto tables = SystemTables(dm);
  for (auto _ : state) {
    state.PauseTiming();
    // A new folder for each iteration makes every open create its table instead of finding one.
    // Making and removing the folder stay outside the timing.
    const std::string folder = NewFolder();
    state.ResumeTiming();
    for (const auto& open : opens) open(folder);
    // Closing counts as part of the creation time, and it comes before the folder is removed.
    for (TZelAdsTable* t : tables) t->CloseTable();
    state.PauseTiming();
    fs::remove_all(folder);
    state.ResumeTiming();
  }
  state.counters["tables"] = static_cast<double>(opens.size());
}

void BM_ReopenSystemTablesWithStructureCheck(benchmark::State& state) {
  Setup();
  TDM dm;
  const auto opens = SystemOpens(dm);
  const auto tables = SystemTables(dm);
  const std::string folder = NewFolder();
  for (const auto& open : opens) open(folder);
  for (TZelAdsTable* t : tables) t->CloseTable();
  // Taken once the tables are closed and before the check is on, so later differences come from
  // the timed opens and closes.
  const auto before = Stamps(folder);
  gAdsCheckStructure = true;
  for (auto _ : state) {
    for (const auto& open : opens) open(folder);
    for (TZelAdsTable* t : tables) t->CloseTable();
  }
  gAdsCheckStructure = false;
  // One comparison after the loop covers all iterations, and a difference turns the result into an
  // error instead of a time.
  if (Stamps(folder) != before) state.SkipWithError("the structure check rebuilt or restructured a table");
  fs::remove_all(folder);
  state.counters["tables"] = static_cast<double>(opens.size());
}

} // namespace

BENCHMARK(BM_CreateSystemTables)->Unit(benchmark::kMillisecond)->Iterations(Short() ? 1 : 10);
BENCHMARK(BM_ReopenSystemTablesWithStructureCheck)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Short() ? 2 : 50);

BENCHMARK_MAIN();
