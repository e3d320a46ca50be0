// The development host: answers the launcher's requests over HTTPS on 127.0.0.1 from a host root
// folder and serves its downloads (plain, enciphered with the download key, zipped).
//
//   devhost ROOT PORT [--settings FILE] [--response FILE] [--chunk BYTES]
//
// PORT 0 picks a free port. The port in use is printed on standard output as the first line.
// ROOT holds the certificates (created on first start), "responses/NAME.xml" answering the
// request named NAME, "files/" with the downloads, and "requests/" where every request body
// is kept ("0001.txt", ...) and every download is logged ("gets.log": target, If-Modified-Since
// and Accept-Encoding, tab-separated). "$HOST$" in a response stands for the server's address.
// Downloads: /files/PATH plain, /encrypted/PATH enciphered with the download key of the
// settings file, /zipped/PATH as a zip archive holding the file, /truncated/PATH stops halfway,
// /slow/SECONDS answers after a delay, /status/CODE answers with that HTTP status.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "host/Cipher.h"
#include "platform/InstallationSettings.h"
#include "tools/devhost/Certificates.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  std::string root;  // ends in "/"
  int port = 0;
  std::string settingsFile;
  std::string responseFile;
  std::size_t chunk = 0;  // 0: the response body goes out in one piece
};

std::atomic<bool> gStopping{false};

std::string ReadFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
    text.replace(pos, from.size(), to);
}

std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  std::size_t a = text.find(open);
  if (a == std::string::npos) return {};
  a += open.size();
  std::size_t b = text.find(close, a);
  return b == std::string::npos ? std::string() : text.substr(a, b - a);
}

// A file below ROOT/files for a download path; empty when the path would leave that folder.
std::string FileBelow(const Options& opt, const std::string& relative) {
  if (relative.empty() || relative.front() == '/') return {};
  for (const auto& part : fs::path(relative))
    if (part == "..") return {};
  std::string file = opt.root + "files/" + relative;
  std::error_code ec;
  return fs::is_regular_file(file, ec) ? file : std::string();
}

std::string TempName(const Options& opt) {
  static std::atomic<int> counter{0};
  return opt.root + "tmp/" + std::to_string(::getpid()) + "." + std::to_string(++counter);
}

class Server {
public:
  Server(Options opt, const DevHostCertificates& certs)
      : opt_(std::move(opt)), svr_(certs.certFile.c_str(), certs.keyFile.c_str()) {
    fs::create_directories(opt_.root + "requests");
    fs::create_directories(opt_.root + "responses");
    fs::create_directories(opt_.root + "files");
    fs::create_directories(opt_.root + "tmp");
    svr_.set_payload_max_length(64u << 20);
    svr_.Post("/ztwebsvr.dll/request",
              [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); });
    svr_.Get(R"(/(files|encrypted|zipped|truncated)/(.+))",
             [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
    svr_.Get(R"(/slow/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      LogGet(req);
      int seconds = std::atoi(req.matches[1].str().c_str());
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
      while (!gStopping && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      res.set_content("late", "text/plain");
    });
    svr_.Get(R"(/status/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      LogGet(req);
      res.status = std::atoi(req.matches[1].str().c_str());
      res.set_content("status " + req.matches[1].str(), "text/plain");
    });
  }

  bool valid() const { return svr_.is_valid(); }
  bool running() const { return svr_.is_running(); }

  int Bind() {
    port_ = opt_.port == 0 ? svr_.bind_to_any_port("127.0.0.1")
                           : (svr_.bind_to_port("127.0.0.1", opt_.port) ? opt_.port : -1);
    return port_;
  }
  bool Listen() { return svr_.listen_after_bind(); }
  void Stop() { svr_.stop(); }

private:
  std::string HostAddress() const { return "https://127.0.0.1:" + std::to_string(port_); }

  void Answer(const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(mutex_);
      char name[32];
      std::snprintf(name, sizeof name, "%04d.txt", ++requests_);
      std::ofstream(opt_.root + "requests/" + name, std::ios::binary) << req.body;
    }
    std::string request = Between(req.body, "<request>", "</request>");
    std::string body;
    if (!opt_.responseFile.empty()) {
      body = ReadFile(opt_.responseFile);
    } else {
      bool plainName = !request.empty() && request.find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos;
      std::string file = opt_.root + "responses/" + request + ".xml";
      if (plainName && fs::is_regular_file(file))
        body = ReadFile(file);
      else
        body = "<quorvane_response>\r\n<header>\r\n<request>" + request +
               "</request>\r\n<status>ERROR</status>\r\n<error>TRUE</error>\r\n"
               "<errormsg>Unknown request</errormsg>\r\n</header>\r\n</quorvane_response>\r\n";
    }
    ReplaceAll(body, "$HOST$", HostAddress());
    if (opt_.chunk == 0) {
      res.set_content(body, "text/xml");
      return;
    }
    // Pieces apart in time, so that the client sees several transfer events.
    auto shared = std::make_shared<std::string>(std::move(body));
    std::size_t chunk = opt_.chunk;
    res.set_chunked_content_provider(
        "text/xml", [shared, chunk](std::size_t offset, httplib::DataSink& sink) {
          if (offset >= shared->size()) {
            sink.done();
            return true;
          }
          std::size_t n = std::min(chunk, shared->size() - offset);
          std::this_thread::sleep_for(std::chrono::milliseconds(15));
          return sink.write(shared->data() + offset, n);
        });
  }

  void LogGet(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    std::ofstream(opt_.root + "requests/gets.log", std::ios::binary | std::ios::app)
        << req.target << '\t' << req.get_header_value("If-Modified-Since") << '\t'
        << req.get_header_value("Accept-Encoding") << '\n';
  }

  void Serve(const httplib::Request& req, httplib::Response& res) {
    LogGet(req);
    const std::string kind = req.matches[1];
    std::string file = FileBelow(opt_, req.matches[2]);
    if (file.empty()) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    try {
      if (kind == "encrypted") {
        std::string temp = TempName(opt_);
        CipherTransformFile(file, temp, DownloadKey(), CipherDirection::Encipher);
        res.set_content(ReadFile(temp), "application/octet-stream");
        fs::remove(temp);
      } else if (kind == "zipped") {
        res.set_content(Zip(file), "application/zip");
      } else {
        StreamFile(file, kind == "truncated", res);
      }
    } catch (const std::exception& e) {
      res.status = 500;
      res.set_content(e.what(), "text/plain");
    }
  }

  std::string Zip(const std::string& file) {
    std::string temp = TempName(opt_) + ".zip";
    int error = 0;
    zip_t* archive = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip_open failed");
    zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
    if (!source || zip_file_add(archive, fs::path(file).filename().c_str(), source,
                                ZIP_FL_OVERWRITE) < 0) {
      if (source) zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("zip_file_add failed");
    }
    if (zip_close(archive) != 0) {
      zip_discard(archive);
      throw std::runtime_error("zip_close failed");
    }
    std::string bytes = ReadFile(temp);
    fs::remove(temp);
    return bytes;
  }

  // Streams the file from disk; a truncated download announces the whole size, sends half of
  // it and drops the connection.
  static void StreamFile(const std::string& file, bool truncated, httplib::Response& res) {
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    std::size_t size = fs::file_size(file);
    std::size_t stopAt = truncated ? size / 2 : size;
    res.set_content_provider(
        size, "application/octet-stream",
        [in, stopAt](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          if (offset >= stopAt) return false;
          static thread_local std::string buffer(1 << 18, '\0');
          std::size_t n = std::min({length, buffer.size(), stopAt - offset});
          in->seekg(static_cast<std::streamoff>(offset));
          in->read(buffer.data(), static_cast<std::streamsize>(n));
          if (static_cast<std::size_t>(in->gcount()) != n) return false;
          return sink.write(buffer.data(), n);
        });
  }

  Options opt_;
  httplib::SSLServer svr_;
  int port_ = -1;
  std::mutex mutex_;
  int requests_ = 0;
};

int Usage() {
  std::cerr << "usage: devhost ROOT PORT [--settings FILE] [--response FILE] [--chunk BYTES]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  Options opt;
  opt.root = fs::absolute(argv[1]).string();
  if (opt.root.back() != '/') opt.root += '/';
  if (std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), opt.port).ec != std::errc())
    return Usage();
  for (int i = 3; i + 1 < argc; i += 2) {
    std::string name = argv[i], value = argv[i + 1];
    if (name == "--settings") opt.settingsFile = value;
    else if (name == "--response") opt.responseFile = value;
    else if (name == "--chunk") opt.chunk = std::strtoul(value.c_str(), nullptr, 10);
    else return Usage();
  }
  if ((argc - 3) % 2 != 0) return Usage();

  // Stop requests are taken by one thread; every other thread inherits the blocked mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  try {
    fs::create_directories(opt.root);
    if (!opt.settingsFile.empty()) SetInstallation(LoadInstallationSettings(opt.settingsFile));
    DevHostCertificates certs = EnsureCertificates(opt.root);
    Server server(opt, certs);
    if (!server.valid()) {
      std::cerr << "devhost: the server certificate cannot be loaded\n";
      return 1;
    }
    int port = server.Bind();
    if (port <= 0) {
      std::cerr << "devhost: cannot listen on 127.0.0.1:" << opt.port << "\n";
      return 1;
    }
    std::cout << port << std::endl;
    std::atomic<bool> listenEnded{false};
    std::thread stopper([&server, &listenEnded, stopSignals] {
      int signal = 0;
      sigwait(&stopSignals, &signal);
      gStopping = true;
      // A stop that comes before the server listens would be lost: wait for it to listen.
      while (!server.running() && !listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      server.Stop();
    });
    server.Listen();
    listenEnded = true;
    if (!gStopping) {
      // Listening ended on its own: let the stopper thread go.
      gStopping = true;
      ::kill(::getpid(), SIGTERM);
    }
    stopper.join();
  } catch (const std::exception& e) {
    std::cerr << "devhost: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
