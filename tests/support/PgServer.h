// A private PostgreSQL server for tests: a cluster in a temporary folder, listening only on a
// Unix socket in that folder, run as an unprivileged user (the server refuses root), stopped and
// removed with the object. The cluster is copied from a template made once per machine and
// user, so that a test program pays only for starting and stopping the server.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

class PgServer {
public:
  static constexpr const char* kBin = "/usr/lib/postgresql/15/bin/";

  PgServer() {
    ChooseUser();
    const std::string tmp = std::filesystem::temp_directory_path().string();
    std::string pattern = tmp + "/qorv-pg-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    if (switchUser_ && ::chown(folder_.c_str(), uid_, gid_) != 0) throw std::runtime_error("chown of the server folder failed");
    const std::string tmpl = Template(tmp);
    data_ = folder_ + "/data";
    Run({"/bin/cp", "-a", tmpl, data_}, "copying the template cluster");
    std::ofstream(data_ + "/postgresql.conf", std::ios::app) << "unix_socket_directories = '" << folder_ << "'\n";
    Start();
  }
  ~PgServer() {
    try {
      Stop();
    } catch (...) {
    }
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  void Start() {
    Run({std::string(kBin) + "pg_ctl", "-D", data_, "-l", folder_ + "/server.log", "-w", "-t", "60", "start"},
        "starting the server");
    running_ = true;
  }
  void Stop() {
    if (!running_) return;
    running_ = false;
    Run({std::string(kBin) + "pg_ctl", "-D", data_, "-m", "immediate", "-w", "-t", "60", "stop"}, "stopping the server");
  }
  const std::string& SocketFolder() const { return folder_; }
  std::string ConnInfo(const std::string& database = "postgres") const {
    return "host=" + folder_ + " dbname=" + database + " user=qorv";
  }

private:
  void ChooseUser() {
    if (::geteuid() != 0) {
      uid_ = ::geteuid();
      gid_ = ::getegid();
      return;
    }
    for (const char* name : {"postgres", "nobody"}) {
      if (const passwd* pw = ::getpwnam(name)) {
        uid_ = pw->pw_uid;
        gid_ = pw->pw_gid;
        switchUser_ = true;
        return;
      }
    }
    throw std::runtime_error("no unprivileged user to run the test server as");
  }

  // The template cluster, made once under a lock; reused only when it belongs to the server user.
  std::string Template(const std::string& tmp) {
    const std::string tmpl = tmp + "/qorv-pg-template-" + std::to_string(uid_);
    const std::string lockPath = tmpl + ".lock";
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + lockPath);
    struct stat st {};
    const bool usable = ::lstat(tmpl.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid_ &&
                        (st.st_mode & 077) == 0 && std::filesystem::exists(tmpl + "/qorv-complete-2");
    if (!usable) {
      std::error_code ec;
      std::filesystem::remove_all(tmpl, ec);
      const std::string building = tmpl + ".building";
      std::filesystem::remove_all(building, ec);
      try {
        Run({std::string(kBin) + "initdb", "-D", building, "-A", "trust", "-U", "qorv", "-E", "UTF8", "--locale=C",
             "-N", "--no-instructions"},
            "making the template cluster");
        // fsync off risks only an operating-system crash; commits stay synchronous, because the
        // tests stop the server by killing it and expect every committed record back.
        std::ofstream(building + "/postgresql.conf", std::ios::app)
            << "listen_addresses = ''\nfsync = off\nfull_page_writes = off\n"
               "max_connections = 200\nshared_buffers = 32MB\ndynamic_shared_memory_type = mmap\n"
               "log_min_messages = warning\n";
        std::ofstream(building + "/qorv-complete-2") << "1\n";
        if (switchUser_) {
          for (const auto& entry : std::filesystem::recursive_directory_iterator(building))
            if (::lchown(entry.path().c_str(), uid_, gid_) != 0) throw std::runtime_error("chown failed");
        }
        std::filesystem::rename(building, tmpl);
      } catch (...) {
        std::filesystem::remove_all(building, ec);
        ::close(lock);
        throw;
      }
    }
    ::close(lock);
    return tmpl;
  }

  // Runs a program as the server user, its output going to the folder's log.
  void Run(const std::vector<std::string>& args, const std::string& what) const {
    const std::string log = folder_ + "/commands.log";
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      if (switchUser_) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0) ::_exit(120);
      }
      if (::chdir("/") != 0) ::_exit(121);
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
      }
      const int in = ::open("/dev/null", O_RDONLY);
      if (in >= 0) ::dup2(in, 0);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::ifstream in(log);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      throw std::runtime_error(what + " failed: " + text.substr(text.size() > 2000 ? text.size() - 2000 : 0));
    }
  }

  std::string folder_;
  std::string data_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool switchUser_ = false;
  bool running_ = false;
};
