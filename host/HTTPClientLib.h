// The host operations object: sign-in, sign-out, password change, the connection check, file
// ages, the start-up report to the maker's server, uploads and host SQL queries. Each operation
// makes its own transport client, reads the global state when it runs and frees the client.
#pragma once

#include <array>
#include <memory>
#include <string>

class TZelAdsTable;
class THTTPClient;

class THTTPClientLib {
public:
  // Timeouts in seconds.
  static constexpr int kRequestTimeout = 120;
  static constexpr int kCustomerInfoTimeout = 10;
  static constexpr int kUploadTimeout = 60;
  static constexpr int kUploadAttempts = 3;

  // Fills the database connection's call points: the connection check and its error entries.
  THTTPClientLib();

  // Raises "gHostURL is blank (HttpClientLib)", then "gScribeCode is blank (HttpClientLib)".
  void CheckArguments();
  // "Login" with gLoginID and the user password; sets the clock from the host's date and time
  // (when the installation allows it) and takes the host's "ads.ini" unless the Source code is
  // "1".
  void Login();
  void Logout();
  // The new password goes exactly as typed.
  void ChangePassword(const std::string& newPassword);
  // Wakes the database server's host side; every failure is ignored.
  void CheckAdsConnection();
  // The packed date stamp of the file on the host; 0 when the host has none.
  int GetFileAge(const std::string& hostFolder, const std::string& fileName);
  // The start-up report to the customer-information address; nothing ever reaches the user.
  void SendCustomerInfo(const std::string& installationID, const std::string& domain,
                        const std::string& siteCode, const std::string& appCode,
                        const std::string& sourceCode, const std::string& userCode,
                        const std::string& userName, const std::string& event,
                        const std::string& detail, const std::array<long long, 8>& counters);
  // Uploads localFolder + fileName under the user's folder on the host (at most three attempts),
  // then reports it with its size and CRC.
  void SendFileToHost(const std::string& localFolder, const std::string& fileName,
                      const std::string& hostPath, bool eraseAfter);
  // Runs the SQL text on the host and imports the result records into the table. Values in the
  // SQL text must be written with SqlStringLiteral.
  void ExecuteSQL(const std::string& hostDataPath, const std::string& sql, bool flag,
                  bool clearFirst, TZelAdsTable& table, int recordLimit);
  // The library holds no tables of its own: nothing to pack or close.
  void ReleaseTables();

  // The upload address of a file: the host URL, the user's code and the file name.
  static std::string UploadAddress(const std::string& fileName);

private:
  // A client for the host address with response and request cleared.
  static std::unique_ptr<THTTPClient> NewClient(const std::string& hostURL);
  // The user's code and password in their transmitted form.
  static void SetUserAccount(THTTPClient& client);
};

// The one host operations object of the process.
extern std::unique_ptr<THTTPClientLib> HttpClientLib;
