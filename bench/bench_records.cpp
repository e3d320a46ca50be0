// Record export/import speed: ImportFromList and streaming Import of an export file of a
// 30-column table with memo fields, beside the engine's own bulk append of the same records,
// and exporting every record.
// QORV_BENCH_SHORT=1 uses small record counts (CI).
#include "bench/BenchTargets.h"
#include "db/ZelAdsTable.h"
#include "platform/UserInterface.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using engine::Value;

namespace {

// Read from the environment at each call, loop conditions included, so the variable must stay
// unchanged during a run.
int Records() {
  const char* s = std::getenv("QORV_BENCH_SHORT");
  return s && std::string(s) == "1" ? 2000 : 100000;
}

// The order of definition fixes the field numbers that FillRecord uses: Code 0, Text 1 to 20, Num
// 21 to 24, Born 25, Flag 26, the memos 27 and 28, Count 29. A field added or moved here needs the
// same change there.
class TWide_Table : public TZelAdsTable {
public:
  void DefineFields() override {
    FieldDefinitions.clear();
    DefineField("Code", 'C', 12, 0);
    for (int i = 1; i <= 20; ++i) DefineField("Text" + std::to_string(i), 'C', 20, 0);
    for (int i = 1; i <= 4; ++i) DefineField("Num" + std::to_string(i), 'N', 10, 2);
    DefineField("Born", 'D', 8, 0);
    DefineField("Flag", 'L', 1, 0);
    DefineField("Memo1", 'M', 10, 0);
    DefineField("Memo2", 'M', 10, 0);
    DefineField("Count", 'I', 4, 0);
  }
  void Open(const std::string& folder) {
    PrepareTable(0, true, folder, "Wide", 512);
    DefineIndex("PRIMARY", "CODE", 2, "");
    OpenTable();
  }
};

struct Fixture {
  std::string root;
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "qorv-bench-rec-XXXXXX").string();
    // mkdtemp writes the unique name over the X characters in place, hence the writable string.
    // Without a folder no case can run, so the program stops.
    if (!::mkdtemp(pattern.data())) std::abort();
    root = pattern + "/";
    InstallUserInterface(std::make_unique<HeadlessUserInterface>());
  }
  // The error_code form does not throw on a failed removal; an exception leaving a destructor
  // would end the program.
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};
Fixture& Env() {
  static Fixture f;
  return f;
}

// For i = 5 the code is C000000005, field 21 is 5 * 0.25 + 21 = 22.25, the date is 6 June 2020,
// the flag is false and Count is 5.
void FillRecord(engine::Table& t, int i) {
  char code[16];
  // Ten characters, within the field's 12. The zero padding makes the codes sort as text in the
  // order of their numbers.
  std::snprintf(code, sizeof code, "C%09d", i);
  t.Set(0, Value::OfText(code));
  for (int k = 1; k <= 20; ++k) t.Set(k, Value::OfText("text " + std::to_string(k) + " of " + std::to_string(i)));
  for (int k = 21; k <= 24; ++k) t.Set(k, Value::OfNumber(i * 0.25 + k));
  // The day runs from 1 to 28, so it exists in whichever month comes up.
  t.Set(25, Value::OfDate(engine::DayNumber(2020, 1 + i % 12, 1 + i % 28)));
  t.Set(26, Value::OfLogical(i % 2 == 0));
  // The line break inside the memo makes export and import carry text of more than one line.
  t.Set(27, Value::OfText("first line of " + std::to_string(i) + "\r\nsecond line"));
  t.Set(28, Value::OfText("other memo"));
  t.Set(29, Value::OfNumber(i));
}

// The export file of a filled table, made once.
const std::string& ExportFile() {
  static const std::string file = [] {
    const std::string folder = Env().root + "source/";
    TWide_Table t;
    t.Open(folder);
    {
      // The inner block ends the batch before ExportRec reads the table.
      engine::BulkBatch batch(t.Engine());
      for (int i = 0; i < Records(); ++i) {
        t.Engine().Append();
        FillRecord(t.Engine(), i);
        t.Engine().Post();
      }
    }
    t.ExportRec(true, "", false);
    return t.ExportFileName;
  }();
  return file;
}

// Clearing the folder and opening the table are untimed. The batch ends inside the timed part, so
// whatever its end has to do counts as append time.
void BM_EngineBulkAppend(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string folder = Env().root + "bulk/";
    fs::remove_all(folder);
    TWide_Table t;
    t.Open(folder);
    state.ResumeTiming();
    {
      engine::BulkBatch batch(t.Engine());
      for (int i = 0; i < Records(); ++i) {
        t.Engine().Append();
        FillRecord(t.Engine(), i);
        t.Engine().Post();
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * Records());
}

void RunImport(benchmark::State& state, bool fromList) {
  // Fetched before the loop, so that filling and exporting the source table is not timed.
  const std::string source = ExportFile();
  long maxRssBefore = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string folder = Env().root + (fromList ? "list/" : "stream/");
    fs::remove_all(folder);
    TWide_Table t;
    t.Open(folder);
    // The import reads the table's own ExportFileName, so the shared export file is copied there
    // and stays intact for the other import case.
    fs::copy_file(source, t.ExportFileName, fs::copy_options::overwrite_existing);
    rusage usage{};
    // ru_maxrss is the highest memory use of the process so far and does not fall again. A peak of
    // 80,000 before and 95,000 after gives a growth of 15,000; an import that stays below an
    // earlier peak gives 0.
    getrusage(RUSAGE_SELF, &usage);
    maxRssBefore = usage.ru_maxrss;
    state.ResumeTiming();
    if (fromList) t.ImportFromList(true, 60, false, false);
    else t.Import(true, 60, false, false);
    // A partial import would look fast, so it is reported as an error instead of a speed.
    if (t.ImportCount != Records()) state.SkipWithError("not every record imported");
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["maxrss_growth_kb"] = static_cast<double>(usage.ru_maxrss - maxRssBefore);
  state.SetItemsProcessed(state.iterations() * Records());
}

void BM_ImportFromList(benchmark::State& state) { RunImport(state, true); }
void BM_ImportStreaming(benchmark::State& state) { RunImport(state, false); }

// ExportFile is called for its side effect: it fills the source folder that is opened next. The
// output name is then changed, so the export file the import cases copy is not overwritten.
void BM_ExportAll(benchmark::State& state) {
  (void)ExportFile();
  TWide_Table t;
  t.Open(Env().root + "source/");
  t.ExportFileName = Env().root + "export-out.exp";
  for (auto _ : state) t.ExportRec(true, "", false);
  state.SetItemsProcessed(state.iterations() * Records());
}

} // namespace

// Streaming first, so that its peak memory is not hidden by the whole-file read.
BENCHMARK(BM_ImportStreaming)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EngineBulkAppend)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportFromList)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExportAll)->Unit(benchmark::kMillisecond)->Iterations(2);

// BM_ImportStreaming appears in no target, so it is measured without a limit. At 200,000 records a
// second, the full 100,000 may take half a second.
int main(int argc, char** argv) {
  return bench::RunWithTargets(
      argc, argv,
      {{"ImportFromList throughput / engine bulk append", "BM_ImportFromList", "BM_EngineBulkAppend", 1.0 / 3},
       {"Export, records a second", "BM_ExportAll", "", 200000}});
}
