// Starts the development host on 127.0.0.1 for a test (a free port, a root of its own) and stops
// it again.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

class DevHostProcess {
public:
  // root: the host root folder (ending in "/"); extra: more command-line arguments.
  explicit DevHostProcess(const std::string& root, std::vector<std::string> extra = {})
      : root_(root) {
    std::vector<std::string> args = {QORV_BINARY_DIR "/tools/devhost/devhost", root, "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      throw std::runtime_error("devhost cannot be started");
    }
    std::string line;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fds[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) {
      Stop();
      throw std::runtime_error("devhost did not report its port");
    }
  }
  ~DevHostProcess() { Stop(); }
  DevHostProcess(const DevHostProcess&) = delete;
  DevHostProcess& operator=(const DevHostProcess&) = delete;

  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // A host that does not stop within ten seconds is killed, so that no test hangs on it.
    for (int i = 0; i < 1000 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(10000);
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

  int port() const { return port_; }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string caFile() const { return root_ + "devhost-ca.pem"; }
  const std::string& root() const { return root_; }

private:
  std::string root_;
  pid_t pid_ = -1;
  int port_ = 0;
};
