// The development host: answers the launcher's request catalogue over HTTPS on 127.0.0.1 from a
// state folder (ROOT) and serves its downloads and uploads. The layout of ROOT is described in
// tools/devhost/README.md.
//
//   devhost ROOT PORT [--settings FILE] [--response FILE] [--chunk BYTES]
//
// PORT 0 picks a free port. The port in use is printed on standard output as the first line.
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cctype>
#include <ctime>

#include <algorithm>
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
#include "platform/Ini.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"
#include "util/TagText.h"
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

// Set once when the host is to end. The waiting loops of the handlers poll it, so a long
// artificial delay does not hold up the shutdown.
std::atomic<bool> gStopping{false};

// A file that is missing or cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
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
  // The check goes by path component, so "a/../b" is refused while a name such as "a..b" passes. A
  // missing file also gives an empty result, and callers treat both cases alike.
  if (relative.empty() || relative.front() == '/') return {};
  for (const auto& part : fs::path(relative))
    if (part == "..") return {};
  std::string file = opt.root + "files/" + relative;
  std::error_code ec;
  return fs::is_regular_file(file, ec) ? file : std::string();
}

// The process number separates runs that share a root and the counter separates requests running
// at the same time, as in "tmp/4711.3".
std::string TempName(const Options& opt) {
  static std::atomic<int> counter{0};
  return opt.root + "tmp/" + std::to_string(::getpid()) + "." + std::to_string(++counter);
}

// Handlers run on the library's worker threads, several at a time. The mutex covers the request
// counter, the behaviour file and the log of downloads; the options and the port are set before
// listening starts and only read afterwards. The calls have to come in the order Bind, Listen, and
// Stop from another thread.
class Server {
public:
  Server(Options opt, const DevHostCertificates& certs)
      : opt_(std::move(opt)), svr_(certs.certFile.c_str(), certs.keyFile.c_str()) {
    fs::create_directories(opt_.root + "requests");
    fs::create_directories(opt_.root + "responses");
    fs::create_directories(opt_.root + "files");
    fs::create_directories(opt_.root + "tmp");
    // The host folders the launcher synchronises with.
    for (const char* folder : {"system/web/files", "system/web/sitefiles", "system/qvorvex_config"})
      fs::create_directories(ResolveFolderCase(opt_.root + "files/" + folder));
    // 64 << 20 is 64 MiB; the library refuses a larger request body itself.
    svr_.set_payload_max_length(64u << 20);
    // Small writes go out at once: without this, a write that follows an unacknowledged one
    // (the second TLS session ticket, an answer's body after its headers) waits for the
    // client's delayed acknowledgement, some 40 ms per exchange that no real host adds.
    svr_.set_tcp_nodelay(true);
    // Any path prefix before the request name: a host URL may carry one.
    svr_.Post(R"((.*)/ztwebsvr\.dll/request)",
              [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); });
    // The last two path segments are captured and whatever stands before them is ignored, so
    // "/a/b/SCRIBE/file.zip" and "/SCRIBE/file.zip" reach the same place.
    svr_.Put(R"((?:/.*)?/([^/]+)/([^/]+))",
             [this](const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader& reader) { Upload(req, res, reader); });
    svr_.Get(R"(/uploads/([^/]+)/([^/]+))",
             [this](const httplib::Request& req, httplib::Response& res) { ServeUpload(req, res); });
    // Four ways to deliver the same file share one route; the first capture tells Serve which one
    // is wanted.
    svr_.Get(R"(/(files|encrypted|zipped|truncated)/(.+))",
             [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
    svr_.Get(R"(/slow/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      LogGet(req);
      int seconds = std::atoi(req.matches[1].str().c_str());
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
      // Sleeping in short steps lets a stop request end the wait within about 20 ms instead of
      // after the full time.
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

  // Binding is separate from listening so that the port is known, and can be announced, before the
  // first request. A failure gives -1. Must precede Listen, since the addresses in answers are
  // built from port_.
  int Bind() {
    port_ = opt_.port == 0 ? svr_.bind_to_any_port("127.0.0.1")
                           : (svr_.bind_to_port("127.0.0.1", opt_.port) ? opt_.port : -1);
    return port_;
  }
  bool Listen() { return svr_.listen_after_bind(); }
  void Stop() { svr_.stop(); }

private:
  std::string HostAddress() const { return "https://127.0.0.1:" + std::to_string(port_); }

  // The first source that applies gives the answer: the fixed response file, an injected failure,
  // a file in responses named after the request, then the built-in answer.
  void Answer(const httplib::Request& req, httplib::Response& res) {
    int number;
    {
      // The body is recorded before anything can fail or wait, so a request that gets an error is
      // on disk too. Numbers start at 1 in each run, as "0001.txt", and overwrite the records of
      // an earlier run.
      std::lock_guard lock(mutex_);
      number = ++requests_;
      char name[32];
      std::snprintf(name, sizeof name, "%04d.txt", number);
      std::ofstream(opt_.root + "requests/" + name, std::ios::binary) << req.body;
    }
    std::string request = Between(req.body, "<request>", "</request>");
    // The request name becomes a file name and a section name below, so only letters, digits and
    // underscores qualify. Any other name skips both lookups and goes on to the built-in answers.
    bool plainName = !request.empty() && request.find_first_not_of(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos;
    // This call has an effect: it uses up one of the counted failures, even when a fixed response
    // file then supplies the answer.
    Behaviour behaviour = plainName ? TakeBehaviour(request) : Behaviour{};
    // The wait takes place outside the lock, so other requests go on meanwhile.
    Delay(behaviour.delay);
    std::string body;
    if (!opt_.responseFile.empty()) {
      body = ReadFile(opt_.responseFile);
    } else if (behaviour.fail) {
      // With the form "http:503" the number behind the five characters of "http:" becomes the HTTP
      // status, and the error text is the plain body.
      if (behaviour.form.rfind("http:", 0) == 0) {
        res.status = std::atoi(behaviour.form.c_str() + 5);
        res.set_content(behaviour.error, "text/plain");
        return;
      }
      body = ErrorAnswer(request, behaviour.error, behaviour.form);
    } else {
      std::string file = opt_.root + "responses/" + request + ".xml";
      if (plainName && fs::is_regular_file(file))
        body = ReadFile(file);
      else
        body = BuiltIn(request, req.body, number);
    }
    // The port may be known only at run time, so stored answers write $HOST$ where their links
    // need the address.
    ReplaceAll(body, "$HOST$", HostAddress());
    if (opt_.chunk == 0) {
      res.set_content(body, "text/xml");
      return;
    }
    // Pieces apart in time, so that the client sees several transfer events.
    auto shared = std::make_shared<std::string>(std::move(body));
    // The provider is called after this method has returned, so it holds the shared body and a
    // copy of the size and refers to nothing local.
    std::size_t chunk = opt_.chunk;
    res.set_chunked_content_provider(
        "text/xml", [shared, chunk](std::size_t offset, httplib::DataSink& sink) {
          if (offset >= shared->size()) {
            sink.done();
            return true;
          }
          // A body of 250 bytes with pieces of 100 goes out as 100, 100 and 50; the call after
          // that finds the offset at the end and finishes.
          std::size_t n = std::min(chunk, shared->size() - offset);
          std::this_thread::sleep_for(std::chrono::milliseconds(15));
          return sink.write(shared->data() + offset, n);
        });
  }


  // ---- injected behaviour: behaviour.ini, one section per request name (or "PUT") ----
  struct Behaviour {
    bool fail = false;
    std::string error, form;
    // In seconds. It applies whether or not the request is to fail.
    int delay = 0;
  };

  // The behaviour of the next request of that name; "Times" counts the failures down.
  Behaviour TakeBehaviour(const std::string& name) {
    // The lock spans reading and writing back, so two requests at the same moment cannot both take
    // the last counted failure.
    std::lock_guard lock(mutex_);
    Behaviour b;
    TIniFile ini(opt_.root + "behaviour.ini");
    if (!ini.SectionExists(name)) return b;
    b.delay = ini.ReadInteger(name, "Delay", 0);
    b.error = ini.ReadString(name, "Error", "");
    b.form = ini.ReadString(name, "Form", "error");
    // A section holding only a delay slows the request down without making it fail. An error text,
    // or a form other than the default, makes it a failure.
    if (!b.error.empty() || b.form != "error") {
      const int times = ini.ReadInteger(name, "Times", 0);
      if (times < 0) return b;  // failures used up
      b.fail = true;
      // 0 or a missing entry means failing without end, so the count must skip 0 and go from 1 to
      // -1. With Times=2 the first request writes 1, the second writes -1 and the third succeeds,
      // though a delay still applies.
      if (times > 0) ini.WriteInteger(name, "Times", times == 1 ? -1 : times - 1);
    }
    return b;
  }

  static void Delay(int seconds) {
    // The steady clock keeps the wait right when the system time is changed; 0 seconds returns at
    // once.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!gStopping && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // The error answers of the protocol: "error" (error TRUE and the message), "status" (status
  // ERROR only), "noheader" (no header element), "empty" (no body), "badtag" (a file list
  // holding an element that is not FILE), "garbage" (no message at all).
  static std::string ErrorAnswer(const std::string& request, const std::string& message,
                                 const std::string& form) {
    if (form == "empty") return {};
    if (form == "garbage") return "<html><body>" + message + "</body></html>";
    if (form == "noheader")
      return "<quorvane_response>\r\n<errormsg>" + XmlEscape(message) + "</errormsg>\r\n</quorvane_response>\r\n";
    // The message is not used in this form: the header reports success and only the content of the
    // list is wrong.
    if (form == "badtag")
      return Message(request, "", "<files>\r\n<numfiles>1</numfiles>\r\n<OTHER>x</OTHER>\r\n</files>\r\n");
    if (form == "status")
      return "<quorvane_response>\r\n<header>\r\n<request>" + request +
             "</request>\r\n<status>ERROR</status>\r\n<errormsg>" + XmlEscape(message) +
             "</errormsg>\r\n</header>\r\n</quorvane_response>\r\n";
    // Also the answer for any form not named above, a misspelt one included.
    return "<quorvane_response>\r\n<header>\r\n<request>" + request +
           "</request>\r\n<status>OK</status>\r\n<error>TRUE</error>\r\n<errormsg>" +
           XmlEscape(message) + "</errormsg>\r\n</header>\r\n</quorvane_response>\r\n";
  }

  // Header and file list are inserted as they are, so callers must pass finished elements with
  // their values already escaped, as Element and FileList make them.
  static std::string Message(const std::string& request, const std::string& header,
                             const std::string& files = "") {
    return "<quorvane_response>\r\n<header>\r\n<request>" + request +
           "</request>\r\n<status>OK</status>\r\n<error>FALSE</error>\r\n" + header +
           "</header>\r\n" + files + "</quorvane_response>\r\n";
  }

  static std::string Element(const std::string& name, const std::string& value) {
    return "<" + name + ">" + XmlEscape(value) + "</" + name + ">\r\n";
  }

  struct Listed {
    std::string name, url;
    // 0 where the size is not known yet, as for an archive that is packed only when it is
    // downloaded.
    long long size = 0;
    bool zipped = false;
  };

  static std::string FileList(const std::vector<Listed>& files) {
    std::string out = "<files>\r\n<numfiles>" + std::to_string(files.size()) + "</numfiles>\r\n";
    for (const Listed& f : files)
      out += "<FILE><filename>" + XmlEscape(f.name) + "</filename><url>" + XmlEscape(f.url) +
             "</url><size>" + std::to_string(f.size) + "</size><zipped>" +
             (f.zipped ? "TRUE" : "FALSE") + "</zipped></FILE>\r\n";
    return out + "</files>\r\n";
  }

  // A host folder of a request ("%root%\system\web\files\") as a folder below ROOT/files;
  // empty when it would leave it.
  std::string HostFolder(const std::string& hostPath) const {
    // "%root%\system\web\files\" becomes "/system/web/files/" after the first two steps, then
    // loses its leading slash and is looked up below ROOT/files. The prefix is optional and
    // matched in any case.
    std::string path = hostPath;
    for (char& c : path)
      if (c == '\\') c = '/';
    const std::string root = "%root%";
    if (AnsiUpperCase(path.substr(0, root.size())) == AnsiUpperCase(root)) path.erase(0, root.size());
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    // Backslashes have been turned into slashes by now; before that, "..\.." would count as one
    // component and pass this test.
    for (const auto& part : fs::path(path))
      if (part == "..") return {};
    // Host folders are named without regard to case.
    std::string folder = ResolveFolderCase(opt_.root + "files/" + path);
    if (folder.back() != '/') folder += '/';
    return folder;
  }

  // The packed (DOS) date stamp of a file's modification time; 0 for a missing file.
  static std::int32_t FileAge(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return 0;
    std::tm t{};
    ::localtime_r(&st.st_mtime, &t);
    // Year since 1980, month, day, hour, minute and half the seconds, from the highest bits down.
    // 2024-03-05 10:20:30 gives 44, 3, 5, 10, 20 and 15, together 1483035279. Seconds are halved
    // to fit, so times within the same two seconds compare equal. The time is local, so the value
    // depends on the time zone of the host.
    return static_cast<std::int32_t>(((t.tm_year - 80) << 25) | ((t.tm_mon + 1) << 21) |
                                     (t.tm_mday << 16) | (t.tm_hour << 11) | (t.tm_min << 5) |
                                     (t.tm_sec / 2));
  }

  // A missing field and an empty one both give an empty string; escapes are already resolved.
  static std::string Field(const std::string& body, const std::string& name) {
    return ElementValue(name, body, "");
  }

  // The user of a request: the section of users.ini whose Scribe (or login ID) matches, when
  // the password matches too.
  bool KnownUser(const std::string& body, bool byLogin, std::string& section) {
    // Login requests are matched by login ID, the others by Scribe, which defaults to the login
    // ID. The file holds the password as text, while the request carries it scrambled and in hex,
    // so the stored one is converted for the comparison.
    TIniFile users(opt_.root + "users.ini");
    const std::string password = Field(body, "password");
    for (const std::string& login : IniSections(users.FileName())) {
      const std::string scribe = users.ReadString(login, "Scribe", login);
      if (byLogin ? !AnsiSameText(login, Field(body, "loginid"))
                  : !AnsiSameText(scribe, Field(body, "scribe")))
        continue;
      // The first matching section decides: with a wrong password the search does not go on to
      // another section for the same name. The section name is handed out only on success.
      if (HexEncode(ScrambleText(users.ReadString(login, "Password", ""))) != password) return false;
      section = login;
      return true;
    }
    return false;
  }

  // The system account: "ZSYS" with the system password of the settings file.
  static bool SystemAccount(const std::string& body) {
    // Without a system password in the settings this account does not exist, and a request with an
    // empty password does not match either.
    const std::string& password = Installation().systemAccountPassword;
    return AnsiSameText(Field(body, "scribe"), "ZSYS") && !password.empty() &&
           HexEncode(ScrambleText(password)) == Field(body, "password");
  }

  static std::vector<std::string> IniSections(const std::string& fileName) {
    std::vector<std::string> names;
    std::ifstream in(fileName);
    // Names come in file order. A missing file gives an empty list, so then no user is known.
    for (std::string line; std::getline(in, line);) {
      std::string t = Trim(line);
      if (t.size() > 2 && t.front() == '[' && t.back() == ']') names.push_back(t.substr(1, t.size() - 2));
    }
    return names;
  }

  // Makes SQL texts comparable regardless of layout: each run of white space becomes one blank and
  // the outer ones vanish. Runs inside quoted literals shrink as well, so texts differing only
  // there count as equal.
  static std::string Collapsed(const std::string& sql) {
    std::string out;
    bool blank = false;
    for (char c : sql) {
      if (std::isspace(static_cast<unsigned char>(c))) {
        // A blank is only noted here and written before the next character, so none is left at the
        // end; while the output is empty it is not even noted.
        blank = !out.empty();
        continue;
      }
      if (blank) out += ' ';
      blank = false;
      out += c;
    }
    return out;
  }

  // The order of the checks matters: requests with their own rules come first, then unknown names
  // are refused, then the sender is checked, and only then are the requests of a known user
  // handled.
  std::string BuiltIn(const std::string& request, const std::string& body, int number) {
    const std::string host = HostAddress();
    std::string section;
    if (request == "Login") {
      if (!KnownUser(body, true, section)) return ErrorAnswer(request, "Invalid login ID or password", "error");
      TIniFile users(opt_.root + "users.ini");
      std::time_t now = std::time(nullptr);
      std::tm t{};
      ::localtime_r(&now, &t);
      char date[16], time[16];
      std::strftime(date, sizeof date, "%m/%d/%Y", &t);
      std::strftime(time, sizeof time, "%H:%M:%S", &t);
      std::vector<Listed> files;
      // Files in the list that do not exist are left out without an error, so an answer can hold
      // fewer files than the user's section names.
      for (const std::string& name : SplitList(users.ReadString(section, "LoginFiles", ""))) {
        std::string file = FileBelow(opt_, name);
        if (!file.empty())
          files.push_back({fs::path(name).filename().string(), host + "/files/" + name,
                           static_cast<long long>(fs::file_size(file))});
      }
      // HostDate and HostTime in the user's section replace the clock, which lets a state folder
      // present a fixed host time.
      return Message(request, Element("string1", users.ReadString(section, "HostDate", date)) +
                                  Element("string2", users.ReadString(section, "HostTime", time)),
                     files.empty() ? "" : FileList(files));
    }
    if (request == "ChangePassword") {
      TIniFile users(opt_.root + "users.ini");
      for (const std::string& login : IniSections(users.FileName()))
        if (AnsiSameText(users.ReadString(login, "Scribe", login), Field(body, "scribe"))) {
          users.WriteString(login, "Password", Field(body, "password"));
          return Message(request, "");
        }
      return ErrorAnswer(request, "Unknown user", "error");
    }
    // Answered with success whatever the body holds; no user is checked.
    if (request == "CheckAdsConnection" || request == "SendCustomerInfo") return Message(request, "");
    if (request == "GetSysFieldValue") {
      if (!SystemAccount(body)) return ErrorAnswer(request, "Invalid user or password", "error");
      TIniFile sys(opt_.root + "sysfields.ini");
      // A field name that is not in the Sys section gives an empty element, not an error.
      return Message(request, Element("string1", sys.ReadString("Sys", Field(body, "String1"), "")) +
                                  Element("string2", sys.ReadString("Sys", Field(body, "String2"), "")));
    }
    // Checked before the user, so an unknown request is reported as such even when its credentials
    // are wrong. A new request needs an entry here as well as a branch below.
    static const char* const kUserRequests[] = {"Logout", "GetFileAge", "GetHostFiles",
                                                "GetUserFilesFromHost", "SaveUserFilesToHost",
                                                "SendFileToHost", "ExecuteSQL"};
    if (std::find(std::begin(kUserRequests), std::end(kUserRequests), request) ==
        std::end(kUserRequests))
      return "<quorvane_response>\r\n<header>\r\n<request>" + request +
             "</request>\r\n<status>ERROR</status>\r\n<error>TRUE</error>\r\n"
             "<errormsg>Unknown request</errormsg>\r\n</header>\r\n</quorvane_response>\r\n";
    // The system account fetches the system archives before anybody has signed in.
    const bool system = (request == "GetHostFiles" || request == "GetFileAge") && SystemAccount(body);
    if (!system && !KnownUser(body, false, section))
      return ErrorAnswer(request, "Invalid user or password", "error");
    // Upper-cased as in Upload, so both use the same folder however the client writes the name.
    const std::string scribe = AnsiUpperCase(Field(body, "scribe"));
    const std::string uploads = opt_.root + "uploads/" + scribe + "/";
    if (request == "Logout") return Message(request, "");
    if (request == "GetFileAge") {
      const std::string folder = HostFolder(Field(body, "filepath"));
      const std::string name = Field(body, "filename");
      // The file name has to be a single component. One that is not gives 0, the same answer as
      // for a missing file.
      const bool plain = !folder.empty() && name.find('/') == std::string::npos && name != "..";
      return Message(request, Element("integer1", std::to_string(plain ? FileAge(folder + name) : 0)));
    }
    if (request == "GetHostFiles") {
      const std::string folder = HostFolder(Field(body, "filepath"));
      std::vector<Listed> files;
      // With the error code a missing folder yields an empty listing instead of an exception, and
      // so leads to the "NO FILES FOUND" answer.
      std::error_code ec;
      if (!folder.empty())
        for (const auto& e : fs::directory_iterator(folder, ec))
          if (e.is_regular_file() && MatchesMask(e.path().filename().string(), Field(body, "filemask")))
            files.push_back({e.path().filename().string(),
                             host + "/files/" + fs::path(e.path()).lexically_relative(opt_.root + "files").generic_string(),
                             static_cast<long long>(e.file_size())});
      if (files.empty()) return ErrorAnswer(request, "NO FILES FOUND", "error");
      return Message(request, "", FileList(files));
    }
    if (request == "GetUserFilesFromHost") {
      std::string header;
      std::error_code ec;
      // Removing the marker succeeds only if it was there, so a RESET is reported to one request
      // and is gone for the next.
      if (fs::remove(uploads + "RESET", ec)) header = Element("String5", "RESET");
      std::vector<Listed> files;
      if (fs::is_regular_file(uploads + "UserFiles.zip", ec))
        files.push_back({"UserFiles.zip", host + "/uploads/" + scribe + "/UserFiles.zip",
                         static_cast<long long>(fs::file_size(uploads + "UserFiles.zip"))});
      // With neither marker nor archive the answer is still a success, with no file list at all.
      return Message(request, header, files.empty() ? "" : FileList(files));
    }
    if (request == "SaveUserFilesToHost") {
      // The archive itself arrives earlier through a PUT; this request only confirms that it is
      // there.
      if (!fs::is_regular_file(uploads + "UserFiles.zip")) return ErrorAnswer(request, "UserFiles.zip was not uploaded", "error");
      return Message(request, "");
    }
    if (request == "SendFileToHost") {
      const std::string name = Field(body, "filename");
      const std::string file = uploads + name;
      std::error_code ec;
      if (name.find('/') != std::string::npos || !fs::is_regular_file(file, ec))
        return ErrorAnswer(request, "File not received: " + name, "error");
      // The file was stored by an earlier PUT; size and checksum are compared with what the client
      // states, the cheap test first.
      if (std::to_string(fs::file_size(file)) != Field(body, "filesize"))
        return ErrorAnswer(request, "File size differs: " + name, "error");
      // The checksum is compared as signed decimal text, so one with the top bit set is expected
      // with a minus sign: FFFFFFFF in hex is "-1".
      if (std::to_string(static_cast<std::int32_t>(FileCRC(file))) != Field(body, "filecrc"))
        return ErrorAnswer(request, "File CRC differs: " + name, "error");
      return Message(request, "");
    }
    if (request == "ExecuteSQL") {
      const std::string sql = Collapsed(Field(body, "sql"));
      std::error_code ec;
      // Each statement is a file X.sql with its answer in X.exp beside it; a file X.zipped, whose
      // content is not read, asks for packed delivery. A missing sql folder simply gives no match.
      for (const auto& e : fs::directory_iterator(opt_.root + "sql", ec)) {
        if (e.path().extension() != ".sql" || Collapsed(ReadFile(e.path().string())) != sql) continue;
        fs::path answer = e.path();
        answer.replace_extension(".exp");
        // The request number gives every answer its own folder, so a link handed out earlier in
        // this run keeps its file when the next answer is made.
        const std::string folder = "answers/" + std::to_string(number) + "/";
        fs::create_directories(opt_.root + "files/" + folder);
        fs::copy_file(answer, opt_.root + "files/" + folder + "records.exp",
                      fs::copy_options::overwrite_existing);
        fs::path zippedMarker = e.path();
        zippedMarker.replace_extension(".zipped");
        // The link leads to the zipped route, which packs the copied file at download time; that
        // is why the size is given as 0.
        if (fs::exists(zippedMarker))
          return Message(request, "", FileList({{"records.zip", host + "/zipped/" + folder + "records.exp", 0, true}}));
        return Message(request, "", FileList({{"records.exp", host + "/files/" + folder + "records.exp",
                                               static_cast<long long>(fs::file_size(answer))}}));
      }
      return ErrorAnswer(request, "No answer for this SQL", "error");
    }
    return "<quorvane_response>\r\n<header>\r\n<request>" + request +
           "</request>\r\n<status>ERROR</status>\r\n<error>TRUE</error>\r\n"
           "<errormsg>Unknown request</errormsg>\r\n</header>\r\n</quorvane_response>\r\n";
  }

  static std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> out;
    std::string item;
    // The added comma ends the last item like all others. Blank items are dropped and the rest
    // trimmed, so "a.txt, ,b.txt" gives two names.
    for (char c : text + ",") {
      if (c == ',') {
        if (!Trim(item).empty()) out.push_back(Trim(item));
        item.clear();
      } else {
        item += c;
      }
    }
    return out;
  }

  // PUT /[PREFIX/]SCRIBE/FILE with the upload account of the settings file; kept under
  // uploads/SCRIBE/FILE (written beside it and renamed when whole).
  void Upload(const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader& reader) {
    // Taken before the account is checked, so an upload refused with 401 also uses up a counted
    // failure and waits for the delay.
    Behaviour b = TakeBehaviour("PUT");
    Delay(b.delay);
    const std::string scribe = AnsiUpperCase(req.matches[1].str());
    const std::string name = req.matches[2].str();
    const InstallationSettings& settings = Installation();
    auto [user, password] = BasicAuthentication(req.get_header_value("Authorization"));
    // Without an upload user in the settings every upload is refused, even one that sends empty
    // credentials.
    if (settings.uploadUser.empty() || user != settings.uploadUser ||
        password != settings.uploadPassword) {
      res.status = 401;
      res.set_header("WWW-Authenticate", "Basic realm=\"devhost\"");
      res.set_content("Unauthorized", "text/plain");
      return;
    }
    // The route's pattern keeps slashes out of both parts, so only these two names could lead to
    // another folder.
    if (scribe == "." || scribe == ".." || name == "." || name == "..") {
      res.status = 400;
      return;
    }
    const std::string folder = opt_.root + "uploads/" + scribe + "/";
    fs::create_directories(folder);
    const std::string temp = TempName(opt_);
    {
      // The inner block closes the stream, which writes out its buffer, before the file is renamed
      // below.
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      reader([&out](const char* data, std::size_t length) {
        out.write(data, static_cast<std::streamsize>(length));
        return static_cast<bool>(out);
      });
    }
    // An injected failure comes only after the body has been taken in, so the client has sent
    // everything when it learns of it. The form "http:507" gives status 507, any other gives 503.
    if (b.fail) {
      fs::remove(temp);
      res.status = b.form.rfind("http:", 0) == 0 ? std::atoi(b.form.c_str() + 5) : 503;
      res.set_content(b.error.empty() ? "Service Unavailable" : b.error, "text/plain");
      return;
    }
    // Renaming within the root replaces an earlier upload in one step, so a download running at
    // the same time does not meet a half-written file.
    fs::rename(temp, folder + name);
    res.status = 201;
    res.set_content("stored", "text/plain");
  }

  static std::pair<std::string, std::string> BasicAuthentication(const std::string& header) {
    if (header.rfind("Basic ", 0) != 0) return {};
    const std::string decoded = Base64Decode(header.substr(6));
    // The first colon separates the two, so a password may contain colons: "joe:a:b" gives "joe"
    // and "a:b". Anything malformed gives two empty strings.
    const std::size_t colon = decoded.find(':');
    if (colon == std::string::npos) return {};
    return {decoded.substr(0, colon), decoded.substr(colon + 1)};
  }

  static std::string Base64Decode(const std::string& text) {
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // bits is the number of collected bits beyond a full byte, hence the start at -8. For "TWFu"
    // it goes to -2, then 4, 2 and 0, giving a byte after each of the last three characters:
    // "Man". The first character outside the alphabet, such as the padding, ends the decoding.
    int value = 0, bits = -8;
    for (char c : text) {
      const std::size_t p = kAlphabet.find(c);
      if (p == std::string::npos) break;
      value = (value << 6) + static_cast<int>(p);
      bits += 6;
      if (bits >= 0) {
        out += static_cast<char>((value >> bits) & 0xFF);
        bits -= 8;
      }
    }
    return out;
  }

  void ServeUpload(const httplib::Request& req, httplib::Response& res) {
    LogGet(req);
    const std::string scribe = req.matches[1].str(), name = req.matches[2].str();
    const std::string file = opt_.root + "uploads/" + scribe + "/" + name;
    std::error_code ec;
    if (scribe == ".." || name == ".." || !fs::is_regular_file(file, ec)) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    // The Scribe is used as it stands in the link; the links made by GetUserFilesFromHost already
    // carry it in upper case.
    StreamFile(file, false, res);
  }

  void LogGet(const httplib::Request& req) {
    // The lock keeps lines of parallel requests from mixing. A header that was not sent leaves its
    // column empty, so there are always three. The log is appended to, also across runs.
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
        // The cipher works from file to file, so the result takes a detour through a temporary
        // file and is then sent from memory.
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
    // The source only refers to the file; its content is read in zip_close, so the file has to
    // stay in place until then.
    zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
    if (!source || zip_file_add(archive, fs::path(file).filename().c_str(), source,
                                ZIP_FL_OVERWRITE) < 0) {
      // Ownership of the source passes to the archive only when adding succeeds. After a failure
      // it must be freed here, and after a success it must not be.
      if (source) zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("zip_file_add failed");
    }
    if (zip_close(archive) != 0) {
      // A failed close leaves the archive open, so it still has to be discarded.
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
    // The provider outlives this method and has to be copyable, so the stream is held by a shared
    // pointer.
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    std::size_t size = fs::file_size(file);
    // The announced length stays the full size: a truncated file of 1001 bytes stops after 500,
    // and the client sees the connection end early.
    std::size_t stopAt = truncated ? size / 2 : size;
    res.set_content_provider(
        size, "application/octet-stream",
        [in, stopAt](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          // Returning false makes the library drop the connection, which is what cuts a truncated
          // download short.
          if (offset >= stopAt) return false;
          // One buffer of 256 KiB per worker thread, reused by later downloads on that thread. It
          // must not be kept beyond the call.
          static thread_local std::string buffer(1 << 18, '\0');
          std::size_t n = std::min({length, buffer.size(), stopAt - offset});
          in->seekg(static_cast<std::streamoff>(offset));
          in->read(buffer.data(), static_cast<std::streamsize>(n));
          // A file that shrank during the transfer can no longer fill the announced length, so the
          // transfer is broken off.
          if (static_cast<std::size_t>(in->gcount()) != n) return false;
          return sink.write(buffer.data(), n);
        });
  }

  Options opt_;
  httplib::SSLServer svr_;
  // -1 until Bind has succeeded.
  int port_ = -1;
  std::mutex mutex_;
  int requests_ = 0;
};

// A wrong command line ends with 2, a failure while starting or running with 1.
int Usage() {
  std::cerr << "usage: devhost ROOT PORT [--settings FILE] [--response FILE] [--chunk BYTES]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  Options opt;
  opt.root = fs::absolute(argv[1]).string();
  // The other code appends names directly to the root, so it relies on this slash.
  if (opt.root.back() != '/') opt.root += '/';
  if (std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), opt.port).ec != std::errc())
    return Usage();
  // Options come in pairs. A last one without its value is not looked at here but caught by the
  // parity test below.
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
  // This has to come before any thread is started, and sigwait below needs the signals blocked, or
  // they would end the process in the usual way.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  try {
    fs::create_directories(opt.root);
    // The handlers read these settings for the system and upload accounts, so they must be in
    // place before listening starts.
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
    // The flush matters: a parent process reading through a pipe would otherwise wait for the port
    // until the buffer is written.
    std::cout << port << std::endl;
    // Keeps the stopper thread from waiting for ever on a server that ended, or failed, without
    // being seen running.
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
    // Blocks until the stopper thread stops the server or listening fails.
    server.Listen();
    listenEnded = true;
    if (!gStopping) {
      // Listening ended on its own: let the stopper thread go.
      gStopping = true;
      ::kill(::getpid(), SIGTERM);
    }
    // The thread refers to the server and the flag above, so it has to end before they go out of
    // scope.
    stopper.join();
  } catch (const std::exception& e) {
    std::cerr << "devhost: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
