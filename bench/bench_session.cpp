// Whole sessions of the real program against the development host, each beside the work it
// cannot avoid:
// - a cold session (empty installation: the system archive, the site's archives, the user's
//   settings and the configuration files fetched, unpacked and imported) against the sum of
//   downloading the same files with the curl program, unpacking the same archives and
//   ImportFromList of the same export files into the same tables;
// - warm sessions (nothing to fetch) from their start to the editor's launch against opening the
//   same tables alone, each in a process of its own as a session is.
// The session times leave out the two pauses the run sequence prescribes (the run timer's one
// second before the first step and the editor step's one second before the launch); the warm
// session also leaves out the host's answer times, measured by replaying its exchanges.
// QORV_BENCH_SHORT=1 uses a small host state; otherwise 100,000 records and 50 MB of site
// archives.
#include <benchmark/benchmark.h>

#include "app/Initialization.h"
#include "comlog/ComLog.h"
#include "bench/BenchTargets.h"
#include "core/Global.h"
#include "db/AdsConnection.h"
#include "db/ZelAdsTable.h"
#include "db/engine/sqlcipher/Sqlite.h"
#include "platform/CommandLine.h"
#include "platform/InstallationSettings.h"
#include "sites/TableSets.h"
#include "tables/DataModule.h"
#include "tables/TableSupport.h"
#include "tests/host/DevHostProcess.h"
#include "tests/support/TempDir.h"
#include "users/User.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

bool ShortRun() {
  const char* s = std::getenv("QORV_BENCH_SHORT");
  return s && std::string(s) == "1";
}

// The two pauses of the run sequence (run timer, editor step), in seconds.
constexpr double kPrescribedPauses = 2.0;

// Starts a program with its output in a file; reportFd, when given, becomes the child's fd 3.
int Spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment = {},
          bool wait = true, pid_t* started = nullptr, const std::string& output = "/dev/null",
          int reportFd = -1) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> argv, envp;
  for (auto& a : const_cast<std::vector<std::string>&>(args)) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (reportFd >= 0) posix_spawn_file_actions_adddup2(&actions, reportFd, 3);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  if (started) *started = pid;
  if (!wait) return 0;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One installation and one host state for every case.
struct Fixture {
  TempDir dir;
  std::string root, bin, state, settings;
  std::unique_ptr<DevHostProcess> host;
  std::string error;

  Fixture() {
    root = dir.Path() + "inst/";
    bin = root + "bin/";
    state = dir.Path() + "hoststate/";
    if (Spawn({QORV_SOURCE_DIR "/scripts/make-sandbox", QORV_BINARY_DIR, root}) != 0) {
      error = "make-sandbox failed";
      return;
    }
    settings = bin + "installation.ini";
    fs::create_directories(dir.Path() + "tmp");
    fs::create_directories(dir.Path() + "home");
    const std::string records = ShortRun() ? "2000" : "100000";
    const std::string siteKB = ShortRun() ? "1024" : "51200";
    if (Spawn({QORV_BINARY_DIR "/tools/seedhost/qvseedhost", state, "--settings", settings, "--records",
               records, "--site-kb", siteKB}) != 0) {
      error = "the host state cannot be seeded";
      return;
    }
    host = std::make_unique<DevHostProcess>(state, std::vector<std::string>{"--settings", settings});
    std::string text = ReadAll(settings);
    text = std::regex_replace(text, std::regex("CAFile=.*"), "CAFile=" + host->caFile());
    text = std::regex_replace(text, std::regex("CustomerInfoURL=.*"), "CustomerInfoURL=" + host->url() + "/");
    std::ofstream(settings, std::ios::trunc) << text;
  }

  // Back to an installation that has never run: no tables, archives, site or user files.
  void MakeCold() {
    for (const char* folder : {"system/shared", "system/web", "system/sites", "system/users",
                               "system/QVORVEX_CONFIG", "host/system/shared", "host/system/sites"}) {
      std::error_code ignored;
      fs::remove_all(root + folder, ignored);
    }
    fs::create_directories(root + "system/shared");
    fs::create_directories(root + "host/system/shared");
    fs::create_directories(root + "host/system/sites/DEMO");
    std::ofstream(root + "system/shared/system.ini") << "[system]\r\nSource=3\r\n";
    fs::remove_all(state + "uploads/DEMO/flag.txt");
    SettleTheDisk();
  }

  // Writes still owed to the disk (the seeding's, the last case's) are made before a case is
  // timed, so that no case pays for another one's data.
  static void SettleTheDisk() { ::sync(); }

  // Whether the launcher has started the editor: one of its children runs the editor's program.
  // The launcher spawns and waits while the child starts the program, so a child seen with the
  // editor's command line has been launched; the editor's own start-up is not the launcher's.
  static bool EditorLaunched(pid_t launcher) {
    std::error_code ignored;
    const std::string proc = "/proc/" + std::to_string(launcher);
    for (const auto& task : fs::directory_iterator(proc + "/task", ignored)) {
      std::ifstream children(task.path() / "children");
      for (pid_t child = 0; children >> child;) {
        std::ifstream command("/proc/" + std::to_string(child) + "/cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(command)), std::istreambuf_iterator<char>());
        if (line.find("VSDORVEX") != std::string::npos) return true;
      }
    }
    return false;
  }

  // The folders a session's process works with.
  std::vector<std::string> Environment() const {
    return {"TMPDIR=" + dir.Path() + "tmp", "HOME=" + dir.Path() + "home", "AppData=" + dir.Path() + "appdata"};
  }

  // One unattended session: the seconds from its start to the editor's launch.
  double Session() {
    const std::string received = bin + "VSDORVEX.received.txt";
    fs::remove(received);
    fs::remove(bin + "debug.log");
    const auto start = Clock::now();
    pid_t pid = 0;
    std::vector<std::string> environment = Environment();
    environment.insert(environment.end(), {"QT_QPA_PLATFORM=offscreen", "VSDORVEX_CLOSE_AFTER=0.05"});
    Spawn({bin + "qvorvex", "/Unattended", "/LoginID=demo", "/Password=demo", "/SiteForUsers=DEMO",
           "/HostURL=" + host->url() + "/"},
          environment, false, &pid, dir.Path() + "session.out");
    double seconds = -1;
    int status = 0;
    for (;;) {
      if (seconds < 0 && (EditorLaunched(pid) || fs::exists(received)))
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || seconds < 0) {
      std::fprintf(stderr, "session failed:\n%s\n", ReadAll(dir.Path() + "session.out").c_str());
      return -1;
    }
    return seconds - kPrescribedPauses;
  }

  // The downloads the host served since the given line of its log.
  std::vector<std::string> Downloads(size_t since) {
    std::vector<std::string> paths;
    std::ifstream log(state + "requests/gets.log");
    size_t number = 0;
    for (std::string line; std::getline(log, line);)
      if (number++ >= since) paths.push_back(line.substr(0, line.find_first_of(" \t?")));
    return paths;
  }
  size_t DownloadCount() { return Downloads(0).size(); }
  size_t RequestCount() {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(state + "requests")) n += e.path().extension() == ".txt";
    return n;
  }
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

// What the cold session fetched: host paths of its downloads (filled by the cold case).
std::vector<std::string>& ColdDownloads() {
  static std::vector<std::string> paths;
  return paths;
}
// The request bodies of a warm session (filled by the warm case).
std::vector<std::string>& WarmRequests() {
  static std::vector<std::string> bodies;
  return bodies;
}
std::vector<std::string>& WarmDownloads() {
  static std::vector<std::string> paths;
  return paths;
}

// Extracts every entry of the archive into the folder.
bool Unpack(const std::string& archive, const std::string& folder) {
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
  if (!zip) return false;
  std::vector<char> buffer(1 << 16);
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    const std::string name = zip_get_name(zip, i, 0);
    zip_file_t* entry = zip_fopen_index(zip, i, 0);
    if (!entry) continue;
    fs::create_directories(fs::path(folder + name).parent_path());
    std::ofstream out(folder + name, std::ios::binary | std::ios::trunc);
    zip_int64_t n;
    while ((n = zip_fread(entry, buffer.data(), buffer.size())) > 0) out.write(buffer.data(), n);
    zip_fclose(entry);
  }
  zip_discard(zip);
  return true;
}

// The export files into the same twelve tables (encrypted where the installation encrypts),
// emptied first as a full import does.
double ImportSeconds(const std::string& folder) {
  double seconds = 0;
  for (const TSystemFile& file : SystemFileSet()) {
    const std::string exportFile = folder + file.ExportName + ".EXP";
    if (!fs::exists(exportFile)) continue;
    TZelAdsTable& table = *file.Table;
    if (!table.Active()) continue;
    table.ZapTable();
    table.ImportNoNameCheck = true;
    table.ImportKeepFile = true;
    table.SetExportFileName(exportFile);
    const auto start = Clock::now();
    table.ImportFromList(true, 60, false, false);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  return seconds;
}

// Opens the installation's tables in this process as the program does (its folders, settings
// and encryption), with the demo user's folder.
void OpenProgramGlobals(const std::string& bin) {
  static bool done = false;
  if (done) return;
  done = true;
  const char* const arguments[] = {"qvorvex"};
  SetProgramArguments(1, arguments);
  Initialization(bin + "qvorvex");
  gLocalClient = true;
  gScribeCode = "DEMO";
  gLoginID = "DEMO";
  gSiteForUsers = "DEMO";
  gScribe_Path = gUsers_Path + "DEMO/";
  gNoAdsInternet = true;  // the demo user works on local copies, installed by the session
  TableHooks().GetSiteFile = [](const std::string&, const std::string&, const std::string&) {};
}

// The work a cold session cannot avoid, timed in its parts.
struct ColdWorkTimes {
  double download = 0, unpack = 0, import = 0;
  double Total() const { return download + unpack + import; }
};
std::vector<ColdWorkTimes>& ColdWorkRuns() {
  static std::vector<ColdWorkTimes> runs;
  return runs;
}

// The cold session's work done alone: its downloads with the curl program, one transfer each as
// the session makes them; its archives unpacked; its export files imported into the same
// tables, open beforehand. Empty on failure, with the reason.
std::optional<ColdWorkTimes> TimeColdWork(Fixture& f, std::string& error) {
  ColdWorkTimes times;
  const std::string work = f.dir.Path() + "work/";
  fs::remove_all(work);
  fs::create_directories(work + "files/");
  Fixture::SettleTheDisk();
  auto start = Clock::now();
  for (const std::string& path : ColdDownloads())
    if (Spawn({"curl", "-s", "-f", "--cacert", f.host->caFile(), "-o",
               work + "files/" + fs::path(path).filename().string(), f.host->url() + path}) != 0) {
      error = "curl failed";
      return std::nullopt;
    }
  times.download = std::chrono::duration<double>(Clock::now() - start).count();
  start = Clock::now();
  for (const auto& entry : fs::directory_iterator(work + "files/"))
    if (entry.path().extension() == ".zip" &&
        !Unpack(entry.path().string(), work + "unpacked/" + entry.path().stem().string() + "/")) {
      error = "an archive cannot be unpacked";
      return std::nullopt;
    }
  times.unpack = std::chrono::duration<double>(Clock::now() - start).count();
  OpenProgramGlobals(f.bin);
  DM = std::make_unique<TDM>();
  OpenSystemFilesForUpdate();
  std::string exports;
  for (const auto& entry : fs::directory_iterator(work + "unpacked/"))
    if (fs::exists(entry.path() / "SYS.EXP")) exports = entry.path().string() + "/";
  if (exports.empty()) {
    DM.reset();
    error = "no system archive among the downloads";
    return std::nullopt;
  }
  times.import = ImportSeconds(exports);
  DM.reset();
  return times;
}

// Several sessions, since one alone swings with the machine's disk and load. Each is followed
// at once by its work done alone, so that a session and its reference meet the machine in the
// same state; BM_ColdWork reports those.
void BM_ColdSession(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  ColdWorkRuns().clear();
  std::string trace;
  for (auto _ : state) {
    f.MakeCold();
    const size_t before = f.DownloadCount();
    const double seconds = f.Session();
    if (seconds < 0) return state.SkipWithError("the cold session failed");
    state.SetIterationTime(seconds);
    ColdDownloads() = f.Downloads(before);
    trace = ReadAll(f.bin + "debug.log");
    std::string error;
    const std::optional<ColdWorkTimes> work = TimeColdWork(f, error);
    if (!work) return state.SkipWithError(error.c_str());
    ColdWorkRuns().push_back(*work);
    std::fprintf(stderr, "cold session  %.3f s, its work alone %.3f s (download %.3f, unpack %.3f, import %.3f)\n",
                 seconds, work->Total(), work->download, work->unpack, work->import);
  }
  // Where the last session's time went: its steps and imports from its trace.
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Step: ", 0) == 0 || line.rfind("ImportSystemFileSet: ", 0) == 0)
      std::fprintf(stderr, "cold session  %s\n", line.c_str());
  state.counters["downloads"] = static_cast<double>(ColdDownloads().size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ColdSession)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ColdWork(benchmark::State& state) {
  if (ColdWorkRuns().size() < 3) return state.SkipWithError("no cold session ran");
  ColdWorkTimes sum;
  size_t run = 0;
  for (auto _ : state) {
    const ColdWorkTimes& times = ColdWorkRuns().at(run++);
    state.SetIterationTime(times.Total());
    sum.download += times.download;
    sum.unpack += times.unpack;
    sum.import += times.import;
  }
  // Each part's mean over the runs.
  state.counters["download_s"] = benchmark::Counter(sum.download, benchmark::Counter::kAvgIterations);
  state.counters["unpack_s"] = benchmark::Counter(sum.unpack, benchmark::Counter::kAvgIterations);
  state.counters["import_s"] = benchmark::Counter(sum.import, benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ColdWork)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// One request posted or one file fetched with a fresh connection, as the program makes them.
bool Exchange(const std::string& url, const std::string& ca, const std::string* body) {
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
  }
  const bool ok = curl_easy_perform(curl) == CURLE_OK;
  curl_easy_cleanup(curl);
  return ok;
}

double HostAnswerSeconds(Fixture& f) {
  const auto start = Clock::now();
  for (const std::string& body : WarmRequests())
    Exchange(f.host->url() + "/ztwebsvr.dll/request", f.host->caFile(), &body);
  for (const std::string& path : WarmDownloads()) Exchange(f.host->url() + path, f.host->caFile(), nullptr);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One warm session: the seconds from its start to the editor's launch, less the host's answers.
double WarmSession(Fixture& f) {
  const size_t requests = f.RequestCount();
  const size_t downloads = f.DownloadCount();
  Fixture::SettleTheDisk();
  const double seconds = f.Session();
  if (seconds < 0) return -1;
  std::vector<std::string> bodies;
  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator(f.state + "requests"))
    if (e.path().extension() == ".txt") files.insert(e.path().string());
  size_t n = 0;
  for (const std::string& file : files)
    if (n++ >= requests) bodies.push_back(ReadAll(file));
  WarmRequests() = bodies;
  WarmDownloads() = f.Downloads(downloads);
  return std::max(0.0, seconds - HostAnswerSeconds(f));
}

// Several sessions, each a process of its own, since one alone swings with the machine.
void BM_WarmSession(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  if (f.Session() < 0) return state.SkipWithError("the session before the warm ones failed");
  for (auto _ : state) {
    const double seconds = WarmSession(f);
    if (seconds < 0) return state.SkipWithError("a warm session failed");
    state.SetIterationTime(seconds);
  }
  state.counters["requests"] = static_cast<double>(WarmRequests().size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WarmSession)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The tables a warm session opens, opened alone: the system set for update, the users and user
// groups of the sign-in, the activity log, the system files, the site's files, the user's files
// and the communication log.
struct TheSessionsTables {
  std::unique_ptr<TUser> user;
  TComLog log;
  TheSessionsTables() {
    OpenSystemFilesForUpdate();
    OpenAdsConnection(false);
    user = std::make_unique<TUser>();
    user->OpenUserLog();
    OpenSystemFiles();
    OpenSystemFiles();
    OpenSiteFiles("DEMO", true);
    OpenUserFiles("QVORVEX");
    log.Start(gScribe_Path, "log", "local", false);
  }
};

// Run as this program's child (--open-tables-alone): opens them and reports on fd 3 once they
// are open.
int OpenTablesAlone(const std::string& bin) {
  OpenProgramGlobals(bin);
  DM = std::make_unique<TDM>();
  bool reported = false;
  {
    TheSessionsTables tables;
    reported = write(3, "opened\n", 7) == 7;
    close(3);
  }
  DM.reset();
  return reported ? 0 : 1;
}

// A session is a process of its own: it starts, loads its libraries and derives each encrypted
// file's key once. So does each opening here: the seconds from its start to the tables open.
double OpenTablesInOwnProcess(Fixture& f) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  Fixture::SettleTheDisk();
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = Spawn({fs::read_symlink("/proc/self/exe").string(), "--open-tables-alone", f.bin}, f.Environment(), false, &pid,
                            f.dir.Path() + "open-tables.out", report[1]);
  close(report[1]);
  char line[16] = {};
  const ssize_t n = spawned == 0 ? read(report[0], line, sizeof line - 1) : -1;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(report[0]);
  int status = 0;
  if (spawned == 0) waitpid(pid, &status, 0);
  if (n != 7 || std::string(line) != "opened\n" || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "opening the tables failed:\n%s\n", ReadAll(f.dir.Path() + "open-tables.out").c_str());
    return -1;
  }
  return seconds;
}

void BM_OpenTables(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (WarmRequests().empty()) return state.SkipWithError("no warm session ran");
  for (auto _ : state) {
    const double seconds = OpenTablesInOwnProcess(f);
    if (seconds < 0) return state.SkipWithError("opening the tables failed");
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenTables)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// For comparison only: the same opening in this process, whose cases before have run the same
// code already (its pages are in, its libraries set up); only the keys are derived afresh.
void BM_OpenTablesInThisProcess(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (WarmRequests().empty()) return state.SkipWithError("no warm session ran");
  OpenProgramGlobals(f.bin);
  for (auto _ : state) {
    DM = std::make_unique<TDM>();
    engine::sql::keys::Forget();
    Fixture::SettleTheDisk();
    double seconds = 0;
    {
      const auto start = Clock::now();
      TheSessionsTables tables;
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    DM.reset();
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenTablesInThisProcess)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--open-tables-alone") return OpenTablesAlone(argv[2]);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // Rates are sessions a second: a time ratio of at most 1.5 (cold) and 2 (warm).
  const int status = bench::RunWithTargets(
      argc, argv,
      {{"Cold session / (curl download + unpack + ImportFromList)", "BM_ColdSession", "BM_ColdWork", 1.0 / 1.5},
       {"Warm session to the editor / opening the same tables", "BM_WarmSession", "BM_OpenTables", 0.5}});
  TheFixture().host.reset();
  return status;
}
