// Speed of a communication-log entry (append and post with every column of the entry, shared
// open) against a plain record append and post of the same table.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/Global.h"
#include "bench/BenchTargets.h"
#include "comlog/ComLog.h"
#include "platform/UserInterface.h"
#include "tests/support/TempDir.h"

namespace {

struct Fixture {
  TempDir dir;
  TComLog log;
  CommLog_Table plain;

  Fixture() {
    InstallUserInterface(std::make_unique<HeadlessUserInterface>());
    gSource = "2";
    gProcessID = "1234";
    log.Start(dir.Path() + "USER", "log", "local", false);
    log.SetUser("JDOE", false);
    log.SetSite("S01", false);
    plain.Open(0, dir.Path() + "USER/", false, "log");
  }
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

void BM_ComLogEntry(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) f.log.Log("bench", "Downloaded site file: S01_DOCTORS.zip\r\nAge=1234");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComLogEntry)->UseRealTime();

void BM_PlainAppendPost(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    f.plain.AppendRec();
    f.plain.sStr("MSG", "DOWNLOADED SITE FILE: S01_DOCTORS.ZIP.  AGE=1234");
    f.plain.PostRec();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainAppendPost)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // At most twice the time of the plain append and post: at least half its rate.
  return bench::RunWithTargets(
      argc, argv, {{"ComLog entry rate / plain append+post rate", "BM_ComLogEntry", "BM_PlainAppendPost", 0.5}});
}
