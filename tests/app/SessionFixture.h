// Whole sessions of the real program: sandbox installations with the stand-in editor and SDK,
// and a development host on a free port whose state is seeded once per test program (the
// system archive, the site's archives, configuration files and the users' settings) and copied
// for each test.
#pragma once

#include "db/engine/Table.h"
#include "tests/host/DevHostProcess.h"
#include "tests/support/TempDir.h"
#include "tools/sdk/SdkLibraryFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The secrets of every test installation; the host's state is seeded with them.
inline std::string SessionSecrets() {
  return "[secrets]\nScrambleKey=k\nManagerSeedPassword=seedpw\nTableEncryptionPassword=tablepw12345\n"
         "SystemAccountPassword=system-pw\nUploadUser=upload\nUploadPassword=upload-pw\n";
}

// The host state the tests start from: the users of the test installations (login ID, password,
// user code, site; CENTRAL works on the site's doctors and addresses over the shared
// connection), their site S1 with its archives, and an update archive. Seeded once for all
// test processes of a build (each test runs in a process of its own), again when the seeding
// tool is newer than the state.
inline const std::string& SeededHostState() {
  namespace sfs = std::filesystem;
  static const std::string state = [] {
    const std::string base = std::string(QORV_BINARY_DIR) + "/tests/app/seeded-host/";
    const std::string folder = base + "state/";
    sfs::create_directories(base);
    const int lock = ::open((base + "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("the seeded host state cannot be locked");
    struct Unlock {
      int fd;
      ~Unlock() { ::close(fd); }
    } unlock{lock};
    std::error_code error;
    const auto tool = sfs::last_write_time(SEEDHOST_PROGRAM);
    if (sfs::exists(folder + "sysfields.ini") && sfs::last_write_time(folder + "sysfields.ini", error) > tool)
      return folder;
    sfs::remove_all(base + "new", error);
    sfs::remove_all(folder, error);
    const std::string settings = base + "installation.ini";
    {
      std::ofstream(settings, std::ios::trunc) << "[installation]\nIdentifier=seed\n" + SessionSecrets();
    }
    sfs::permissions(settings, sfs::perms::owner_read | sfs::perms::owner_write);
    const std::string command = std::string(SEEDHOST_PROGRAM) + " " + base + "new --settings " + settings +
                                " --site S1 --user 'jdoe:secret:JDOE:S1:DOE, JANE' --user jdoe:secret:JDOE0"
                                " --user anne:a --user pwuser:s3cr3t-pw --user 'evil:pw:../..'"
                                " --user 'central:c3ntral:CENTRAL:S1:CENTRAL, CARL' --central central --update > " +
                                base + "seed.txt 2>&1";
    if (std::system(command.c_str()) != 0)
      throw std::runtime_error("the host state cannot be seeded: " + ReadWholeFile(base + "seed.txt"));
    sfs::rename(base + "new", folder);
    return folder;
  }();
  return state;
}

namespace {

namespace session_fs = std::filesystem;

// Whole sessions of the real program on a sandbox installation with the stand-ins.
class Session : public testing::Test {
protected:
  void SetUp() override {
    hostState = dir.Path() + "hoststate/";
    session_fs::copy(SeededHostState(), hostState, session_fs::copy_options::recursive);
    const std::string settings = dir.Write("host-settings.ini", "[installation]\nIdentifier=host\n" + SessionSecrets());
    session_fs::permissions(settings, session_fs::perms::owner_read | session_fs::perms::owner_write);
    host = std::make_unique<DevHostProcess>(hostState, std::vector<std::string>{"--settings", settings});
    root = Lay("inst");
    bin = root + "bin/";
    tmp = dir.Path() + "tmp/";
    session_fs::create_directories(tmp);
  }

  // An installation under the test folder with its own bin, host root and SDK; returns its root.
  std::string Lay(const std::string& name) {
    const std::string at = dir.Path() + name + "/";
    session_fs::create_directories(at + "bin");
    session_fs::copy_file(QVORVEX_PROGRAM, at + "bin/qvorvex");
    session_fs::copy_file(EDITOR_PROGRAM, at + "bin/VSDORVEX.exe");
    dir.Write(name + "/bin/ads.ini", "[quorvane]\nRootPath=" + at + "host\n");
    session_fs::create_directories(at + "host/system/shared");  // where the data dictionary lives
    session_fs::create_directories(at + "host/system/sites/S1");  // the site's tables on the server
    dir.Write(name + "/bin/version.ini", "[quorvane]\nVersion=6.00\nBuild=17\n");
    const std::string settings =
        dir.Write(name + "/bin/installation.ini",
                  "[installation]\nIdentifier=" + name + "\nName=Test Clinic\n" +
                      SessionSecrets() + "CustomerInfoURL=" + (host ? host->url() + "/" : "") +
                      "\n[settings]\nSDKLibrary=" + at + "sdk/VSDK.DLL\nCAFile=" +
                      hostState + "devhost-ca.pem\n");
    session_fs::permissions(settings, session_fs::perms::owner_read | session_fs::perms::owner_write);
    WriteSdkLibrary(at + "sdk/VSDK.DLL", RequiredSdkVersion);
    // The users the sessions sign in as, in the installation's user tables: login ID, site,
    // password, name, scribe code.
    const std::string users = dir.Write(name + "-users.txt",
                                        "jdoe\tS1\tsecret\tDOE, JANE\tJDOE\n"
                                        "jdoe\t\tsecret\tDOE, JANE\tJDOE0\n"
                                        "anne\t\ta\n"
                                        "pwuser\t\ts3cr3t-pw\n"
                                        "evil\t\tpw\tEVIL\t../..\n");
    const std::string add = std::string(USERADD_PROGRAM) + " " + at + "bin < " + users + " > " +
                            at + "useradd.txt 2>&1";
    EXPECT_EQ(std::system(add.c_str()), 0) << ReadWholeFile(at + "useradd.txt");
    return at;
  }

  // The ACTIVITY and SCRIBE of every record of the central user activity log.
  std::vector<std::string> Activities() {
    std::vector<std::string> activities;
    if (!session_fs::exists(root + "host/system/shared/USERLOG.ADT")) return activities;
    auto log = engine::EmbeddedBackend().Open(root + "host/system/shared/USERLOG.ADT");
    for (log->First(); log->HasRecord() && !log->Eof(); log->Next())
      activities.push_back(log->GetText(log->FieldIndex("ACTIVITY")) + " " +
                           log->GetText(log->FieldIndex("SCRIBE")));
    return activities;
  }

  // The shell command of one unattended run of the installation's launcher.
  std::string Command(const std::string& parameters, const std::string& installation = "",
                      const std::string& environment = "", const std::string& input = "") {
    const std::string at = installation.empty() ? root : installation;
    const std::string out = at + "out.txt";
    // Every session talks to the test's host unless the test names another.
    const std::string hostURL =
        parameters.find("/HostURL=") == std::string::npos && host && hostParameter ? " /HostURL=" + host->url() + "/" : "";
    return "env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR=" + tmp + " AppData=" + dir.Path() +
           "appdata VSDORVEX_CLOSE_AFTER=0.2 QT_QPA_PLATFORM=offscreen " + environment + " " + at +
           "bin/qvorvex /Unattended " + parameters + hostURL + " > " + out + " 2>&1 < " +
           (input.empty() ? std::string("/dev/null") : dir.Write("input.txt", input));
  }

  int Run(const std::string& parameters, const std::string& environment = "",
          const std::string& input = "") {
    const int status = std::system(Command(parameters, "", environment, input).c_str());
    Collect();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Starts a run without waiting; the launcher's own process id.
  pid_t Start(const std::string& parameters, const std::string& installation = "",
              const std::string& environment = "", const std::string& input = "") {
    const std::string command = "exec " + Command(parameters, installation, environment, input);
    char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                    const_cast<char*>(command.c_str()), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ), 0);
    return pid;
  }

  // Waits up to the given seconds for the started run; its exit status, -1 when it still runs
  // (it is killed then) or ended by a signal.
  int Finish(pid_t pid, int seconds = 120) {
    int status = 0;
    for (int i = 0; i < seconds * 20; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        Collect();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(50000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    Collect();
    return -1;
  }

  void Collect(const std::string& installation = "") {
    const std::string at = installation.empty() ? root : installation;
    output = ReadWholeFile(at + "out.txt");
    trace = session_fs::is_regular_file(at + "bin/debug.log") ? ReadWholeFile(at + "bin/debug.log") : "";
  }

  // Waits until the installation's editor has started and recorded its parameters.
  bool EditorStarted(const std::string& installation, int seconds = 120) {
    for (int i = 0; i < seconds * 20; ++i) {
      if (!ReadWholeFile(installation + "bin/VSDORVEX.received.txt").empty()) return true;
      usleep(50000);
    }
    return false;
  }

  // The process ids running the given program file.
  static std::vector<pid_t> Running(const std::string& programFile) {
    std::vector<pid_t> pids;
    for (const auto& entry : session_fs::directory_iterator("/proc")) {
      std::error_code error;
      const auto exe = session_fs::read_symlink(entry.path() / "exe", error);
      if (error || exe != session_fs::path(programFile)) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      if (line.find(") Z") != std::string::npos) continue;
      pids.push_back(std::stoi(entry.path().filename().string()));
    }
    return pids;
  }

  static std::string CommandLineOf(pid_t pid) {
    std::string text = ReadWholeFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
  }

  std::string PrivateTemp() const { return tmp + "quorvane-" + std::to_string(getuid()) + "/"; }

  TempDir dir;
  std::string hostState;
  std::unique_ptr<DevHostProcess> host;
  bool hostParameter = true;  // the runs name the host with /HostURL=
  std::string root, bin, tmp, output, trace;
};

}  // namespace
