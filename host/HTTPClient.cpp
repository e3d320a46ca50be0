// The transport client on libcurl: the request post, the response check and the downloads.
#include "host/HTTPClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/Errors.h"
#include "host/Cipher.h"
#include "log/Reporting.h"
#include "platform/InstallationSettings.h"
#include "platform/UserInterface.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

namespace {

std::atomic<bool> gCancelRequest{false};

const char* const kUserAgent = "Mozilla/4.0+(compatible;+MSIE+6.0;+Windows+NT+5.1)";
const char* const kIfModifiedSince = "If-Modified-Since: Sat, 29 Oct 1994 12:00:00 GMT";
const char* const kRequestPath = "ztwebsvr.dll/request";
// A response body beyond this is no answer of the host's; refuse it rather than fill memory.
constexpr std::size_t kMaxResponseBytes = 8u << 20;
// Tries, 100 ms apart, to erase a partial download that is still held open somewhere.
constexpr int kEraseTries = 50;
// Window messages are let run at most this often during a transfer.
constexpr std::int64_t kPumpIntervalNs = 5'000'000;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool Exists(const std::string& name) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(name, ignored));
}

// The address as libcurl takes it: blanks, control and non-ASCII bytes percent-encoded (a
// download address from the host is used as it stands otherwise).
std::string EncodedAddress(const std::string& address) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(address.size());
  for (unsigned char c : address) {
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool IsHttpsAddress(const std::string& address) {
  return address.size() >= 8 && AnsiSameText(std::string_view(address).substr(0, 8), "https://");
}

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

void RequestHostCancel() { gCancelRequest = true; }
bool HostCancelRequested() { return gCancelRequest; }

struct THTTPClient::CurlHandle {
  CURL* curl = nullptr;
  CurlHandle() {
    static CurlGlobal global;
    curl = curl_easy_init();
    if (!curl) RaiseError("The HTTPS transport cannot be started");
  }
  ~CurlHandle() { curl_easy_cleanup(curl); }
};

// What one exchange needs while it runs.
struct THTTPClient::Transfer {
  THTTPClient* client = nullptr;
  std::string url;
  bool post = false;
  const std::string* body = nullptr;  // posted bytes
  bool put = false;
  std::string user, password;         // basic authentication of an upload
  std::int64_t uploadSize = 0;
  std::string localFile;              // download target
  int fd = -1;
  int timeoutSeconds = 0;
  // Filled while it runs.
  long status = 0;
  std::string statusText;
  std::string failure;  // our own reason for stopping the transfer
  bool started = false;
  // The timeout: the last moment a byte moved either way, and the bytes seen then.
  std::int64_t lastMoveNs = 0;
  std::int64_t seenDown = -1, seenUp = -1;
};

std::size_t THTTPClient::HeaderCallback(char* data, std::size_t size, std::size_t count,
                                        void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    // "HTTP/1.1 200 OK": the status code and its description.
    std::size_t a = line.find(' ');
    std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    t->status = a == std::string::npos ? 0 : std::strtol(line.c_str() + a + 1, nullptr, 10);
    t->statusText = b == std::string::npos ? std::string() : line.substr(b + 1);
    DebugLog("httpclient", "Status: " + std::to_string(t->status) + " " + t->statusText);
  }
  return size * count;
}

namespace {

int DebugCallback(CURL*, curl_infotype type, char* data, size_t size, void*) {
  if (type != CURLINFO_TEXT) return 0;
  std::string text(data, size);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.rfind("Connected to", 0) == 0)
    DebugLog("httpclient", "Connected");
  else if (text.rfind("Closing connection", 0) == 0 && text.rfind("Closing connection -1", 0) != 0)
    DebugLog("httpclient", "Disconnected");  // -1: no connection was ever made
  else
    DebugLog("httpclient", "ConnectionStatus: 0 " + text);
  return 0;
}

}  // namespace


THTTPClient::THTTPClient()
    : curl_(std::make_unique<CurlHandle>()),
      request_(std::make_unique<TXMLRequest>()),
      response_(std::make_unique<TXMLResponse>()) {
  gCancelRequest = false;
  request_->Clear();
  response_->Clear();
}

THTTPClient::~THTTPClient() = default;

void THTTPClient::Trace(const std::string& text) const { DebugLog("httpclient", text); }

void THTTPClient::PumpMessages(bool force) {
  static thread_local bool pumping = false;
  if (pumping) return;
  std::int64_t now = NowNs();
  if (!force && now - lastPumpNs_ < kPumpIntervalNs) return;
  lastPumpNs_ = now;
  pumping = true;
  try {
    UI().ProcessMessages();
  } catch (...) {
    pumping = false;
    throw;
  }
  pumping = false;
}

void THTTPClient::OnTransfer(int direction, const char* data, std::size_t size) {
  if (direction == 0) return;
  if (gCancelRequest) {
    Cancel();
    return;
  }
  if (!downloading_) {
    receivedData_.append(data, size);
    Trace("Transfer event: Direction: " + std::to_string(direction));
  }
  PumpMessages(false);
}

void THTTPClient::Cancel() {
  if (Idle()) return;
  cancelled_ = true;
  interrupt_ = true;
  PumpMessages(true);
  Trace("Cancelled");
}

// The transfer event of the component, direction 1 (from the host) carrying data.
std::size_t THTTPClient::WriteCallback(char* data, std::size_t size, std::size_t count,
                                       void* user) {
  auto* t = static_cast<Transfer*>(user);
  THTTPClient& c = *t->client;
  const size_t n = size * count;
  if (!t->started) {
    t->started = true;
    // An error page is no answer: a status other than success fails the exchange.
    if (t->status < 200 || t->status > 299) {
      t->failure = "HTTP error " + std::to_string(t->status) +
                   (t->statusText.empty() ? std::string() : " " + t->statusText);
      return CURL_WRITEFUNC_ERROR;
    }
    DebugLog("httpclient", "StartTransfer: Direction: 1");
  }
  if (c.interrupt_) return CURL_WRITEFUNC_ERROR;
  if (!c.downloading_ && c.receivedData_.size() + n > kMaxResponseBytes) {
    t->failure = "The response is larger than " + std::to_string(kMaxResponseBytes) + " bytes";
    return CURL_WRITEFUNC_ERROR;
  }
  if (c.downloading_) {
    const char* p = data;
    size_t left = n;
    while (left > 0) {
      ssize_t w = ::write(t->fd, p, left);
      if (w < 0) {
        if (errno == EINTR) continue;
        t->failure = "Error writing " + t->localFile + ": " + std::strerror(errno);
        return CURL_WRITEFUNC_ERROR;
      }
      p += w;
      left -= static_cast<size_t>(w);
    }
  }
  c.OnTransfer(1, data, n);
  return c.interrupt_ ? CURL_WRITEFUNC_ERROR : n;
}

static_assert(std::is_same_v<curl_off_t, std::int64_t>);
int THTTPClient::ProgressCallback(void* user, std::int64_t, std::int64_t downloaded,
                                  std::int64_t, std::int64_t uploaded) {
  auto* t = static_cast<Transfer*>(user);
  THTTPClient& c = *t->client;
  if (gCancelRequest) c.Cancel();
  if (c.interrupt_) return 1;
  // The timeout counts from the last byte that moved, so that it bounds the wait for the
  // answer after the request went out, not only a slow transfer.
  const std::int64_t now = NowNs();
  if (downloaded != t->seenDown || uploaded != t->seenUp) {
    t->seenDown = downloaded;
    t->seenUp = uploaded;
    t->lastMoveNs = now;
  } else if (t->timeoutSeconds > 0 &&
             now - t->lastMoveNs > static_cast<std::int64_t>(t->timeoutSeconds) * 1'000'000'000) {
    t->failure = "Timeout: no data for " + std::to_string(t->timeoutSeconds) + " seconds";
    return 1;
  }
  c.PumpMessages(false);
  return c.interrupt_ ? 1 : 0;
}

// The upload's bytes, read from the local file as the transfer asks for them.
std::size_t THTTPClient::ReadCallback(char* data, std::size_t size, std::size_t count,
                                      void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (t->client->interrupt_) return CURL_READFUNC_ABORT;
  for (;;) {
    ssize_t n = ::read(t->fd, data, size * count);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    t->failure = "Error reading " + t->localFile + ": " + std::strerror(errno);
    return CURL_READFUNC_ABORT;
  }
}

void THTTPClient::Perform(Transfer& t) {
  // The request carries the user's password: it never travels unencrypted.
  if (!IsHttpsAddress(t.url))
    RaiseError("The host address must begin with https:// - " + t.url);
  CURL* curl = curl_->curl;
  curl_easy_reset(curl);
  t.client = this;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Expect:");
  if (!t.post) headers = curl_slist_append(headers, kIfModifiedSince);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                        &curl_slist_free_all);
  const std::string url = EncodedAddress(t.url);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  // HTTP/1.1 keeps the connection between the exchanges of a client, and its status line
  // carries the description that callers read ("Not Found"); TCP keep-alive keeps an idle
  // connection from being dropped unnoticed by the network in between.
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  // The answer must come from the host that was asked: no redirects, and the certificate is
  // always verified (against the system store, or the installation's CA file).
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string& caFile = Installation().caFile;
  if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.get());
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
  if (t.timeoutSeconds > 0)
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(t.timeoutSeconds));
  t.lastMoveNs = NowNs();
  if (freshConnection_) {
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    freshConnection_ = false;
  }
  if (t.put) {
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadCallback);
    curl_easy_setopt(curl, CURLOPT_READDATA, &t);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(t.uploadSize));
    curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, 2L * 1024 * 1024);
    if (!t.user.empty()) {
      curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
      curl_easy_setopt(curl, CURLOPT_USERNAME, t.user.c_str());
      curl_easy_setopt(curl, CURLOPT_PASSWORD, t.password.c_str());
    }
  } else if (t.post) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, t.body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body->size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    if (allowCompression) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, HeaderCallback);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteCallback);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  if (DebugLogging()) {
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, DebugCallback);
  }

  transferring_ = true;
  interrupt_ = false;
  CURLcode rc = curl_easy_perform(curl);
  transferring_ = false;
  if (rc == CURLE_OK && !t.started) {
    // No body at all: the status still decides.
    t.started = true;
    if (t.status < 200 || t.status > 299)
      t.failure = "HTTP error " + std::to_string(t.status) +
                  (t.statusText.empty() ? std::string() : " " + t.statusText);
    else
      Trace("StartTransfer: Direction: 1");
  }
  if (rc == CURLE_OK && t.failure.empty()) {
    Trace("EndTransfer: Direction: 1");
    return;
  }
  freshConnection_ = true;
  std::string message;
  if (!t.failure.empty())
    message = t.failure;
  else if (cancelled_)
    message = "Cancelled";
  else
    message = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
  Trace("Error: " + std::to_string(static_cast<int>(rc)) + " " + message);
  RaiseError(message);
}

void THTTPClient::SendRequest(int timeoutSeconds) {
  receivedData_.clear();
  downloading_ = false;
  cancelled_ = false;
  gCancelRequest = false;
  const std::string address = AddSlash(hostURL) + kRequestPath;
  request_->hosturl = hostURL;
  Trace("SendRequest: URL: " + address);
  const std::string body = request_->ToText();
  Transfer t;
  t.url = address;
  t.post = true;
  t.body = &body;
  t.timeoutSeconds = timeoutSeconds;
  try {
    Perform(t);
  } catch (const EQorvError& e) {
    Trace(std::string("SendRequest: Exception: ") + e.what());
    if (cancelled_) throw EAbort();
    RaiseError(std::string("SendRequest Failed. Error=") + e.what());
  }
  ProcessResponse();
}

void THTTPClient::Put(const std::string& address, const std::string& localFile,
                      const std::string& user, const std::string& password,
                      int timeoutSeconds) {
  receivedData_.clear();
  downloading_ = false;
  cancelled_ = false;
  Trace("Put: URL: " + address);
  Transfer t;
  t.url = address;
  t.put = true;
  t.user = user;
  t.password = password;
  t.localFile = localFile;
  t.timeoutSeconds = timeoutSeconds;
  t.fd = ::open(localFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (t.fd < 0) RaiseError("Unable to open " + localFile + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(t.fd, &st) != 0) {
    ::close(t.fd);
    RaiseError("Unable to open " + localFile + ": " + std::strerror(errno));
  }
  t.uploadSize = st.st_size;
  ::posix_fadvise(t.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  try {
    Perform(t);
  } catch (...) {
    ::close(t.fd);
    receivedData_.clear();
    if (cancelled_) throw EAbort();
    throw;
  }
  ::close(t.fd);
  receivedData_.clear();
}

void THTTPClient::ProcessResponse() {
  Trace("ProcessResponse: Start");
  if (DebugLogging()) Trace("ProcessResponse: DataIn=" + receivedData_);
  if (receivedData_.empty()) RaiseError("No response received in ProcessResponse");
  if (!response_->Parse(receivedData_)) RaiseError(response_->parseStatus);
  if (response_->error) RaiseError(response_->errormsg);
}

void THTTPClient::GetFiles(const std::string& folder, int timeoutSeconds) {
  const std::string dir = AddBackslash(folder);
  ForceFolderEx(dir);
  const int count = std::min(response_->numfiles, kMaxFileEntries);
  for (int i = 1; i <= count; ++i) {
    const TXMLFileEntry& entry = response_->File(i);
    // A name that is not one file directly in the folder ends the call before it is used.
    if (!IsPlainName(entry.filename))
      RaiseError("GetFiles: Invalid file name from the host: \"" + entry.filename + "\"");
    const std::string localFile = dir + entry.filename;
    EraseFiles(localFile);
    expectedSize_ = entry.size;
    downloading_ = true;
    Trace("GetFiles: Get URL: " + entry.url);
    try {
      Transfer t;
      t.url = entry.url + "?";
      t.localFile = localFile;
      t.timeoutSeconds = timeoutSeconds;
      t.fd = ::open(localFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                    0644);
      if (t.fd < 0) RaiseError("Unable to create " + localFile + ": " + std::strerror(errno));
      try {
        Perform(t);
      } catch (...) {
        ::close(t.fd);
        throw;
      }
      if (::close(t.fd) != 0)
        RaiseError("Error writing " + localFile + ": " + std::strerror(errno));
      Trace("GetFiles: Received file: " + localFile);
      downloading_ = false;
    } catch (const EQorvError& e) {
      downloading_ = false;
      Trace(std::string("GetFiles: Exception: ") + e.what());
      for (int tries = 0; Exists(localFile) && tries < kEraseTries; ++tries) {
        if (EraseFiles(localFile) && !Exists(localFile)) break;
        PumpMessages(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      if (cancelled_) throw EAbort();
      std::string message = std::string(e.what()) + " " + Parenthesize(entry.url, true);
      if (Exists(localFile)) message += " (Could not erase local file: " + localFile + ")";
      RaiseError(message);
    }
    if (!Exists(localFile))
      RaiseError("GetFiles: Downloaded file not found: " + localFile + "\rURL: " + entry.url);
    if (expectedSize_ > 0 && FileSizeOf(localFile) != expectedSize_) {
      EraseFiles(localFile);  // a file of the wrong size is of no use to anyone
      RaiseError("GetFiles: Filesize mismatch on file: " + localFile);
    }
    if (entry.encrypted) {
      try {
        DecryptFile(localFile, localFile + ".$$$");
      } catch (...) {
        EraseFiles(localFile);  // never leave the enciphered bytes under the plain name
        throw;
      }
      EraseFileEx(localFile);
      RenameFileEx(localFile + ".$$$", localFile);
    }
  }
}
