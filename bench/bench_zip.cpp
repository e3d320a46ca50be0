// Speed of the zip archive wrapper: extracting and creating an archive of a tree of files of
// mixed sizes, side by side with the unzip and zip programs on the same tree and archive.
// QORV_BENCH_SHORT=1 uses a small tree.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchTargets.h"
#include "host/ZipForge.h"
#include "tests/host/HostTestSupport.h"

// Times four operations on one shared tree of generated text files: extraction and creation
// through TfrmZipForge, and the same two jobs done by child processes. The first benchmark to run
// builds the tree and its archive, and the others reuse both. Output folders and archives are
// cleared while the clock is paused, and throughput is counted in uncompressed bytes so that the
// two sides compare directly. main hands the pairs to RunWithTargets.
extern char** environ;

namespace fs = std::filesystem;

namespace {

bool ShortRun() {
  const char* s = std::getenv("QORV_BENCH_SHORT");
  return s && std::string(s) == "1";
}

// 200 MB in 5,000 files (short: 4 MB in 100), sizes from 1 KB to about 400 KB, text-like bytes
// that compress as documents do.
struct Tree {
  TempDir dir;
  std::string source, archive;
  std::size_t bytes = 0;

  Tree() {
    const int files = ShortRun() ? 100 : 5000;
    const std::size_t total = ShortRun() ? (4u << 20) : (200u << 20);
    source = dir.Path() + "tree/";
    // The fixed seed gives the same tree on every run, so results can be compared between runs.
    std::mt19937_64 gen(7);
    static const char* const kWords[] = {"patient", "report", "history", "exam", "normal",
                                         "findings", "the", "of", "and", "with", "left", "right",
                                         "impression", "dictated", "signed", "2031", "mg", "daily"};
    std::vector<double> weights(files);
    double sum = 0;
    std::exponential_distribution<double> sizes(1.0);
    // The 0.02 floor keeps the smallest files from shrinking to nothing. With 5,000 files the
    // weights sum to about 5,100, so the floor alone is worth about 820 bytes of the 200 MB.
    for (double& w : weights) sum += (w = 0.02 + sizes(gen));
    for (int i = 0; i < files; ++i) {
      const std::size_t size = static_cast<std::size_t>(total * weights[i] / sum);
      std::string text;
      // The longest step adds 16 characters: "impression", a separator and five digits. The loop
      // can therefore overshoot by at most 15, and the text never reallocates.
      text.reserve(size + 16);
      while (text.size() < size) {
        text += kWords[gen() % (sizeof kWords / sizeof *kWords)];
        text += (gen() % 12 == 0) ? '\n' : ' ';
        if (gen() % 50 == 0) text += std::to_string(gen() % 100000);
      }
      text.resize(size);
      // File 100 lands in d26/s0/f100.txt. The two remainders spread the files over at most 185
      // folders.
      WriteWholeFile(source + "d" + std::to_string(i % 37) + "/s" + std::to_string(i % 5) + "/f" +
                         std::to_string(i) + ".txt",
                     text);
      // Sizes are rounded down, so the sum is taken from the real files and not from total.
      bytes += size;
    }
    archive = dir.Path() + "tree.zip";
    TfrmZipForge zip;
    zip.OpenZip(archive, source);
    zip.AddFileMask("*.*");
    zip.AddToZip();
  }
};

Tree& TheTree() {
  static Tree tree;
  return tree;
}

// Takes args by value because argv needs writable character pointers that live until the spawn. A
// failed spawn, a death by signal and a nonzero exit code all give false.
bool Run(std::vector<std::string> args, const std::string& folder) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Changes the folder in the child only, which lets zip archive "." while this process stays
  // where it is.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Fresh(const std::string& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
}

void BM_ExtractZip(benchmark::State& state) {
  Tree& t = TheTree();
  const std::string target = t.dir.Path() + "ours/";
  for (auto _ : state) {
    state.PauseTiming();
    Fresh(target);
    state.ResumeTiming();
    TfrmZipForge zip;
    zip.OpenZip(t.archive, target);
    zip.ExtractZip();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.bytes));
}
// Real time is used for all four, because a child's work would not show in this process's own CPU
// time.
BENCHMARK(BM_ExtractZip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipProgram(benchmark::State& state) {
  Tree& t = TheTree();
  const std::string target = t.dir.Path() + "theirs/";
  for (auto _ : state) {
    state.PauseTiming();
    Fresh(target);
    state.ResumeTiming();
    if (!Run({"unzip", "-q", "-o", t.archive, "-d", target}, target)) {
      state.SkipWithError("unzip failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.bytes));
}
BENCHMARK(BM_UnzipProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AddToZip(benchmark::State& state) {
  Tree& t = TheTree();
  const std::string archive = t.dir.Path() + "ours.zip";
  for (auto _ : state) {
    state.PauseTiming();
    // An existing archive would make the zip program update it instead of creating one, so both
    // sides start without a file.
    fs::remove(archive);
    state.ResumeTiming();
    TfrmZipForge zip;
    zip.OpenZip(archive, t.source);
    zip.AddFileMask("*.*");
    zip.AddToZip();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.bytes));
}
BENCHMARK(BM_AddToZip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZipProgram(benchmark::State& state) {
  Tree& t = TheTree();
  const std::string archive = t.dir.Path() + "theirs.zip";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(archive);
    state.ResumeTiming();
    if (!Run({"zip", "-q", "-r", archive, "."}, t.source)) {
      state.SkipWithError("zip failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.bytes));
}
BENCHMARK(BM_ZipProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithTargets(
      argc, argv,
      {{"ExtractZip throughput / unzip program", "BM_ExtractZip", "BM_UnzipProgram", 0.80},
       {"AddToZip throughput / zip program", "BM_AddToZip", "BM_ZipProgram", 0.80}});
}
