// Speed of the host transport: a large download with GetFiles and a large upload with Put, each
// against the curl program doing the same with the development host, DecryptFile, and the file
// CRC against zlib in memory.
// QORV_BENCH_SHORT=1 uses small files.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <spawn.h>
#include <string>

#include "bench/BenchTargets.h"
#include "host/Cipher.h"
#include "host/HTTPClient.h"
#include "platform/InstallationSettings.h"
#include "tests/host/DevHostProcess.h"
#include "tests/host/HostTestSupport.h"

namespace {

// An unset variable, or a value other than exactly "1", gives the large size. 8u << 20 is
// 8,388,608 bytes and 200u << 20 is 209,715,200; both are multiples of 8, which the fill loop in
// Fixture relies on to reach the last byte.
std::size_t FileBytes() {
  const char* s = std::getenv("QORV_BENCH_SHORT");
  return s && std::string(s) == "1" ? (8u << 20) : (200u << 20);
}

// These three values go both into the host's settings file and into this process's own settings,
// so the two sides agree on key and account. Change them here only.
const char* const kKeyHex = "8c1f3e5a7b9d0e2f4a6c8e0f1a3b5c7d";
const char* const kUploadUser = "bench";
const char* const kUploadPassword = "bench-upload";

// One host, one large file, built on first use and kept for every case.
struct Fixture {
  // Members are destroyed in reverse order, so the host object goes before the folder it serves
  // from. Keep dir first.
  TempDir dir;
  std::string bytes;
  std::unique_ptr<DevHostProcess> host;
  std::string plainFile, encryptedFile;

  // The order matters: the settings file and big.bin exist before the host starts, caFile() is
  // asked of the started host, and SetInstallation comes before the DownloadKey() call that
  // enciphers the file.
  Fixture() {
    bytes.resize(FileBytes());
    // The fixed seed gives the same bytes on each run, so results of different runs compare the
    // same data.
    std::mt19937_64 gen(42);
    // Each round overwrites 8 bytes in place, so the length stays as resized. The short size takes
    // 1,048,576 rounds.
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      std::uint64_t v = gen();
      bytes.replace(i, 8, reinterpret_cast<const char*>(&v), 8);
    }
    std::string settings = dir.Write("installation.ini",
                                     std::string("[secrets]\nDownloadKey=") + kKeyHex +
                                         "\nUploadUser=" + kUploadUser +
                                         "\nUploadPassword=" + kUploadPassword + "\n");
    ::chmod(settings.c_str(), 0600);  // it holds a secret
    plainFile = dir.Write("host/files/big.bin", bytes);
    host = std::make_unique<DevHostProcess>(dir.Path() + "host/",
                                            std::vector<std::string>{"--settings", settings});
    InstallationSettings s;
    s.caFile = host->caFile();
    s.downloadKey = kKeyHex;
    s.uploadUser = kUploadUser;
    s.uploadPassword = kUploadPassword;
    SetInstallation(s);
    encryptedFile = dir.File("big.enc");
    // Enciphered once here, so that BM_DecryptFile times decryption alone.
    CipherTransformFile(plainFile, encryptedFile, DownloadKey(), CipherDirection::Encipher);
  }
};

// The cases call this before their timing loops, so the cost of building the fixture falls outside
// the measured time, whichever case runs first.
Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

// The response is written by hand in the form a host answer would have, naming one file. Parse
// hands it to the client, and GetFiles then downloads without a request for the list.
void BM_GetFiles(benchmark::State& state) {
  Fixture& f = TheFixture();
  const std::string response =
      "<header><status>OK</status></header><files><numfiles>1</numfiles><FILE><filename>"
      "big.bin</filename><url>" + f.host->url() + "/files/big.bin</url><size>" +
      std::to_string(f.bytes.size()) + "</size></FILE></files>";
  for (auto _ : state) {
    state.PauseTiming();
    std::remove((f.dir.Path() + "client/big.bin").c_str());
    state.ResumeTiming();
    // A new client each round matches the new curl process of the other case; its construction and
    // the parsing are inside the timed part.
    THTTPClient client;
    client.Response().Parse(response);
    client.GetFiles(f.dir.Path() + "client/", 60);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}
// Real time is needed for a fair comparison: curl works in a child process, whose CPU time would
// not count in this one's.
BENCHMARK(BM_GetFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlProgram(benchmark::State& state) {
  Fixture& f = TheFixture();
  std::string ca = f.host->caFile(), out = f.dir.File("curl.bin");
  std::string url = f.host->url() + "/files/big.bin?";
  for (auto _ : state) {
    state.PauseTiming();
    std::remove(out.c_str());
    state.ResumeTiming();
    // argv holds pointers into these strings, so args has to live until the child is started. With
    // -f an HTTP error makes curl exit with a non-zero status, which the check below sees.
    std::vector<std::string> args = {"curl", "-s", "-f", "--cacert", ca, "-o", out, url};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawnp returns the error number itself, so anything but 0 means that no child exists
    // and there is nothing to wait for.
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("curl cannot be started");
      return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("curl failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_CurlProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

// Takes its arguments by value because argv needs writable character pointers. The first element
// is the program's own name. True means a normal exit with status 0; a child ended by a signal
// gives false.
bool RunCurl(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Put(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    THTTPClient client;
    // Each round sends the same file to the same address, while the curl case below uses another
    // name, so the two do not write over each other's upload.
    client.Put(f.host->url() + "/BENCH/ours.bin", f.plainFile, kUploadUser, kUploadPassword, 60);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_Put)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlProgramPut(benchmark::State& state) {
  Fixture& f = TheFixture();
  const std::string account = std::string(kUploadUser) + ":" + kUploadPassword;
  for (auto _ : state) {
    // -T sends the file as a PUT, and the answer's body is dropped into /dev/null.
    if (!RunCurl({"curl", "-s", "-f", "-o", "/dev/null", "--cacert", f.host->caFile(), "-u", account, "-T",
                  f.plainFile, f.host->url() + "/BENCH/theirs.bin"})) {
      state.SkipWithError("curl failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_CurlProgramPut)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecryptFile(benchmark::State& state) {
  Fixture& f = TheFixture();
  const std::string target = f.dir.File("big.dec");
  for (auto _ : state) {
    state.PauseTiming();
    std::remove(target.c_str());  // a download's target is always new
    state.ResumeTiming();
    DecryptFile(f.encryptedFile, target);
  }
  // Counts the plain size, not the size of the encrypted file, so the rate is in bytes of usable
  // output.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_DecryptFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileCRC(benchmark::State& state) {
  Fixture& f = TheFixture();
  // DoNotOptimize keeps the result alive, so the compiler cannot drop the call. This case gets a
  // path and so bears the file access too, which the in-memory case does not.
  for (auto _ : state) benchmark::DoNotOptimize(FileCRC(f.plainFile));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_FileCRC)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZlibCRCInMemory(benchmark::State& state) {
  Fixture& f = TheFixture();
  // The inner call with Z_NULL returns the starting value of the checksum. The length is a 32-bit
  // uInt, which the large size of 209,715,200 fits.
  for (auto _ : state)
    benchmark::DoNotOptimize(crc32(crc32(0L, Z_NULL, 0),
                                   reinterpret_cast<const Bytef*>(f.bytes.data()),
                                   static_cast<uInt>(f.bytes.size())));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_ZlibCRCInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Entries with two case names set a least ratio of the first to the second; the one with an empty
// second name sets an absolute figure, 500e6 bytes a second.
int main(int argc, char** argv) {
  // Throughputs in bytes a second; the file CRC against zlib in memory is a time ratio of at
  // most 1.2, that is a throughput ratio of at least 1/1.2.
  return bench::RunWithTargets(argc, argv,
                               {{"GetFiles throughput / curl program", "BM_GetFiles", "BM_CurlProgram", 0.70},
                                {"Upload (Put) throughput / curl program PUT", "BM_Put", "BM_CurlProgramPut", 0.70},
                                {"DecryptFile, bytes a second", "BM_DecryptFile", "", 500e6},
                                {"File CRC throughput / zlib crc32 in memory", "BM_FileCRC", "BM_ZlibCRCInMemory",
                                 1.0 / 1.2}});
}
