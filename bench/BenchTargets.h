// Runs a benchmark program's cases and then prints the figures its targets are stated in (the
// throughput of one case against another, or of one case alone), so that a run states its own
// verdict.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Target {
  std::string what;       // printed before the figure
  std::string measured;   // benchmark function names, as registered
  std::string reference;  // empty: the measured throughput itself is the figure
  double least = 0;       // the least acceptable figure
};

class TargetReporter : public benchmark::ConsoleReporter {
public:
  explicit TargetReporter(OutputOptions options) : ConsoleReporter(options) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      Figures& f = figures_[run.run_name.function_name];
      for (const char* rate : {"items_per_second", "bytes_per_second"}) {
        const auto it = run.counters.find(rate);
        if (it != run.counters.end()) f.rate = it->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // A short run (QORV_BENCH_SHORT=1) shows its figures without judging them.
  void PrintTargets(const std::vector<Target>& targets, bool judge) const {
    for (const Target& t : targets) {
      const auto m = figures_.find(t.measured);
      const auto ref = figures_.find(t.reference);
      if (m == figures_.end() || (!t.reference.empty() && ref == figures_.end())) continue;
      double value = m->second.rate;
      if (!t.reference.empty()) value = ref->second.rate > 0 ? value / ref->second.rate : 0;
      std::printf("target  %-56s %12.2f  (at least %.2f: %s)\n", t.what.c_str(), value, t.least,
                  !judge ? "short run, not judged" : value >= t.least ? "met" : "MISSED");
    }
  }

private:
  struct Figures {
    double rate = 0;  // items or bytes a second
  };
  std::map<std::string, Figures> figures_;
};

inline int RunWithTargets(int argc, char** argv, const std::vector<Target>& targets) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const bool terminal = ::isatty(STDOUT_FILENO) != 0;
  TargetReporter reporter(terminal ? benchmark::ConsoleReporter::OO_ColorTabular
                                   : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);
  const char* shortRun = std::getenv("QORV_BENCH_SHORT");
  reporter.PrintTargets(targets, !(shortRun && std::string(shortRun) == "1"));
  benchmark::Shutdown();
  return 0;
}

} // namespace bench
