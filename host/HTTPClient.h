// The transport client: posts one request message to the host over HTTPS (libcurl), parses
// the response and downloads the files it lists, keeping the windows responsive meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/XMLMessages.h"

// Asks every running transfer to stop; the next transfer event cancels it. Cleared whenever a
// client is created and whenever a request starts.
void RequestHostCancel();
bool HostCancelRequested();

class THTTPClient {
public:
  THTTPClient();
  ~THTTPClient();
  THTTPClient(const THTTPClient&) = delete;
  THTTPClient& operator=(const THTTPClient&) = delete;

  TXMLRequest& Request() { return *request_; }
  TXMLResponse& Response() { return *response_; }

  // Base address of the host ("https://host/path", with or without the final "/").
  std::string hostURL;
  // Lets downloads arrive compressed (only the host-files download turns it on).
  bool allowCompression = false;

  // Posts the request and parses the answer; raises EQorvError on any failure and EAbort after
  // a cancel. timeoutSeconds bounds the connection and every wait in which no byte moves in
  // either direction, the wait for the answer included (0: none).
  void SendRequest(int timeoutSeconds);
  // Checks and parses the collected response body.
  void ProcessResponse();
  // Downloads every file of the response into the folder, in order; the first failure ends
  // the call.
  void GetFiles(const std::string& folder, int timeoutSeconds);
  // Uploads the local file with an HTTP PUT to the address, with basic authentication when a
  // user is given; raises EQorvError with the transport's message on failure (a status other
  // than success included) and EAbort after a cancel.
  void Put(const std::string& address, const std::string& localFile, const std::string& user,
           const std::string& password, int timeoutSeconds);
  // Stops the running transfer; it then ends with EAbort.
  void Cancel();

  bool Idle() const { return !transferring_; }
  bool Cancelled() const { return cancelled_; }
  // The response body of the last request.
  const std::string& ReceivedData() const { return receivedData_; }

private:
  struct Transfer;
  static std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* user);
  static int ProgressCallback(void* user, std::int64_t, std::int64_t, std::int64_t, std::int64_t);
  static std::size_t ReadCallback(char* data, std::size_t size, std::size_t count, void* user);

  // One HTTPS exchange; raises EQorvError with the transport's message on failure.
  void Perform(Transfer& transfer);
  void OnTransfer(int direction, const char* data, std::size_t size);
  void PumpMessages(bool force);
  void Trace(const std::string& text) const;

  struct CurlHandle;
  std::unique_ptr<CurlHandle> curl_;
  std::unique_ptr<TXMLRequest> request_;
  std::unique_ptr<TXMLResponse> response_;
  std::string receivedData_;
  bool downloading_ = false;
  std::int64_t expectedSize_ = 0;
  bool cancelled_ = false;
  bool transferring_ = false;
  bool interrupt_ = false;
  bool freshConnection_ = false;
  std::int64_t lastPumpNs_ = 0;
};
