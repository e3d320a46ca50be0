// The host session operations on the transport client.
#include "host/HTTPClientLib.h"

#include "core/Errors.h"
#include "core/Global.h"
#include "comlog/ComLog.h"
#include "db/AdsConnection.h"
#include "db/ZelAdsTable.h"
#include "host/Cipher.h"
#include "host/HTTPClient.h"
#include "host/ZipForge.h"
#include "log/Reporting.h"
#include "platform/InstallationSettings.h"
#include "platform/Paths.h"
#include "system/QuorvaneSystem.h"
#include "tables/DataModule.h"
#include "util/DateUtils.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

// Turns each host operation into one short-lived transport client: the method fills the request
// from the globals, sends it, and reads the answer or downloads the listed files. No client
// outlives its call, so what passes from one operation to the next lies in the globals and in
// files under gTemp_Path. Errors from SendRequest, GetFiles and Put reach the caller, except in
// CheckAdsConnection and SendCustomerInfo, which swallow them. Constructing this object also
// installs the database connection's hooks, so it has to exist before they are used.
std::unique_ptr<THTTPClientLib> HttpClientLib = std::make_unique<THTTPClientLib>();

namespace {

std::string UserPassword() { return HexEncode(gPassword); }

// Scrambled before hex encoding, unlike the user's password, which is hex encoded directly.
std::string SystemPassword() {
  return HexEncode(ScrambleText(Installation().systemAccountPassword));
}

// Gives an empty text while gQuorvaneSystem does not exist yet, so requests can be built early in
// the start-up.
std::string ProgramVersion() { return gQuorvaneSystem ? gQuorvaneSystem->Version() : ""; }
std::string ProgramBuild() { return gQuorvaneSystem ? gQuorvaneSystem->Build() : ""; }

}  // namespace

THTTPClientLib::THTTPClientLib() {
  // The hook captures this object, so it must not run after HttpClientLib is destroyed.
  ConnectionHooks().CheckAdsConnection = [this] { CheckAdsConnection(); };
  // The first argument is dropped; only the message goes to the log.
  ConnectionHooks().ComLogError = [](const std::string&, const std::string& message) {
    LogWithContext(message, kLogNoContext, true);
  };
}

std::unique_ptr<THTTPClient> THTTPClientLib::NewClient(const std::string& hostURL) {
  auto client = std::make_unique<THTTPClient>();
  client->hostURL = hostURL;
  client->Response().Clear();
  client->Request().Clear();
  return client;
}

// Needs gScribeCode to be set; the operations that call CheckArguments have that ensured before
// they get here.
void THTTPClientLib::SetUserAccount(THTTPClient& client) {
  client.Request().scribe = gScribeCode;
  client.Request().password = UserPassword();
}

std::string THTTPClientLib::UploadAddress(const std::string& fileName) {
  return AddSlash(gHostURL) + gScribeCode + "/" + fileName;
}

void THTTPClientLib::CheckArguments() {
  if (gHostURL.empty()) RaiseError("gHostURL is blank (HttpClientLib)");
  if (gScribeCode.empty()) RaiseError("gScribeCode is blank (HttpClientLib)");
}

// Identifies the user by gLoginID and leaves scribe empty, so CheckArguments, which demands a
// scribe code, is not called.
void THTTPClientLib::Login() {
  auto client = NewClient(gHostURL);
  TXMLRequest& r = client->Request();
  r.request = "Login";
  r.loginid = gLoginID;
  r.password = UserPassword();
  r.sitecodeforusers = gSiteForUsers;
  r.String5 = AnsiUpperCase(MachineName());
  client->SendRequest(kRequestTimeout);
  const TXMLResponse& response = client->Response();
  TraceLog("  Http.Response.String1", response.string1);
  TraceLog("  Http.Response.String2", response.string2);
  SetSystemDateTime(response.string1, response.string2);
  // An old copy must go before the download: the test below takes the file's presence as proof
  // that the host sent one in this answer.
  EraseFiles(gTemp_Path + "ads.ini");
  client->GetFiles(gTemp_Path, kRequestTimeout);
  if (!SourceIs1() && FileFound(gTemp_Path + "ads.ini"))
    CopyFileBool(gTemp_Path + "ads.ini", gBin_Path + "ads.ini");
}

void THTTPClientLib::Logout() {
  CheckArguments();
  auto client = NewClient(gHostURL);
  TXMLRequest& r = client->Request();
  r.request = "Logout";
  SetUserAccount(*client);
  r.sitecodeforusers = gSiteForUsers;
  r.version = ProgramVersion();
  r.build = ProgramBuild();
  r.String5 = AnsiUpperCase(MachineName());
  client->SendRequest(kRequestTimeout);
}

// Bypasses UserPassword, so no hex encoding is applied. gPassword stays as it was, and later
// requests keep sending the old one until the caller changes it.
void THTTPClientLib::ChangePassword(const std::string& newPassword) {
  auto client = NewClient(gHostURL);
  TXMLRequest& r = client->Request();
  r.request = "ChangePassword";
  r.scribe = gScribeCode;
  r.password = newPassword;
  client->SendRequest(kRequestTimeout);
}

// Runs through the connection hook as well as by direct call. It sends the fixed scribe "ZSYS"
// without a password, so it works before anyone has signed in.
void THTTPClientLib::CheckAdsConnection() {
  try {
    auto client = NewClient(gHostURL);
    TXMLRequest& r = client->Request();
    r.request = "CheckAdsConnection";
    r.scribe = "ZSYS";
    r.String1 = MachineName();
    client->SendRequest(kRequestTimeout);
  } catch (const EAbort&) {
  } catch (const std::exception&) {
    // only wakes the host side of the database server
  }
}

int THTTPClientLib::GetFileAge(const std::string& hostFolder, const std::string& fileName) {
  auto client = NewClient(gHostURL);
  TXMLRequest& r = client->Request();
  r.request = "GetFileAge";
  SetUserAccount(*client);
  r.filepath = hostFolder;
  r.filename = fileName;
  client->SendRequest(kRequestTimeout);
  // Parse gives integer1 the value 0 when the tag is absent, which is how a file unknown to the
  // host shows up here.
  return client->Response().integer1;
}

void THTTPClientLib::SendCustomerInfo(const std::string& installationID, const std::string& domain,
                                      const std::string& siteCode, const std::string& appCode,
                                      const std::string& sourceCode, const std::string& userCode,
                                      const std::string& userName, const std::string& event,
                                      const std::string& detail,
                                      const std::array<long long, 8>& counters) {
  try {
    const std::string address = Installation().customerInfoURL;
    auto client = NewClient(address);
    TXMLRequest& r = client->Request();
    r.request = "SendCustomerInfo";
    r.scribe = "ZSYS";
    r.password = SystemPassword();
    r.serialno = installationID;
    r.domain = AnsiUpperCase(domain);
    r.site = AnsiUpperCase(siteCode);
    r.key = AnsiUpperCase(appCode);
    r.String1 = AnsiUpperCase(MachineName());
    r.String2 = sourceCode;
    r.String3 = AnsiUpperCase(userCode);
    r.String4 = AnsiUpperCase(userName);
    r.String5 = AnsiUpperCase(event);
    r.String6 = detail;
    // The counters follow the detail text in array order: "x" with counters 1 to 8 becomes
    // "x,1,2,3,4,5,6,7,8".
    for (long long counter : counters) r.String6 += "," + std::to_string(counter);
    r.version = ProgramVersion();
    r.build = ProgramBuild();
    // With Source code "1" the version and build stored in the open Sys table replace those of the
    // running program.
    if (SourceIs1() && DM && DM->Sys && DM->Sys->Active()) {
      r.version = DM->Sys->vStr("remversion");
      r.build = DM->Sys->vStr("rembuild");
    }
    try {
      client->SendRequest(kCustomerInfoTimeout);
    } catch (const EQorvError& first) {
      // Only a "not found" answer, in any letter case, earns a second try with a final slash on
      // the address; other transport errors end the report silently. The same client is reused, so
      // the request fields go out again unchanged.
      if (AnsiUpperCase(first.what()).find("NOT FOUND") == std::string::npos) return;
      try {
        client->hostURL = address + "/";
        client->SendRequest(kCustomerInfoTimeout);
      } catch (const EQorvError&) {
        // The log gets the message of the first failure, not that of the second try.
        LogWithContext(std::string("SendCustomerInfo: ") + first.what(), kLogNoContext, true);
      }
    }
  } catch (...) {
    // the report to the maker never troubles the user
  }
}

void THTTPClientLib::SendFileToHost(const std::string& localFolder, const std::string& fileName,
                                    const std::string& hostPath, bool eraseAfter) {
  CheckArguments();
  const std::string localFile = AddBackslash(localFolder) + fileName;
  if (!FileFound(localFile)) RaiseError("SendFileToHost: Source file not found: " + localFile);
  const std::string address = UploadAddress(fileName);
  {
    auto client = NewClient(gHostURL);
    const InstallationSettings& settings = Installation();
    // Only EQorvError leads to another attempt; a cancel raises EAbort, which leaves the loop at
    // once. Failures 1 and 2 each continue with a new client, and failure 3 raises the error with
    // the unescaped address in its text.
    for (int attempt = 1;; ++attempt) {
      try {
        client->Put(EscapeUrlChars(address), localFile, settings.uploadUser,
                    settings.uploadPassword, kUploadTimeout);
        break;
      } catch (const EQorvError& e) {
        if (attempt >= kUploadAttempts)
          RaiseError("(SendFileToHost) URL=" + address + "  Error=" + e.what());
        client = NewClient(gHostURL);
      }
    }
  }
  // The report goes out only after Put has succeeded, so the host is never told of a file that did
  // not arrive.
  auto client = NewClient(gHostURL);
  TXMLRequest& r = client->Request();
  r.request = "SendFileToHost";
  r.sitecodeforusers = gSiteForUsers;
  SetUserAccount(*client);
  r.filename = fileName;
  r.filesize = FileSizeOf(localFile);
  // The cast keeps the 32 bits but makes the number signed: a CRC of 0xFFFFFFFF is sent as -1.
  r.filecrc = static_cast<std::int32_t>(FileCRC(localFile));
  r.filepath = hostPath;
  client->SendRequest(kRequestTimeout);
  // Comes last because size and CRC are read from this file, and because SendRequest raises on
  // failure, which keeps the local file for another try.
  if (eraseAfter) EraseFiles(localFile);
}

void THTTPClientLib::ExecuteSQL(const std::string& hostDataPath, const std::string& sql,
                                bool flag, bool clearFirst, TZelAdsTable& table,
                                int recordLimit) {
  CheckArguments();
  // Null for any other kind of table; the UpdateModified steps are then skipped.
  auto* reports = dynamic_cast<Reports_Table*>(&table);
  // The destructor switches UpdateModified back on at every exit, exceptions included. It sets
  // true rather than the earlier value.
  struct RestoreUpdateModified {
    Reports_Table* reports;
    ~RestoreUpdateModified() {
      if (reports) reports->UpdateModified = true;
    }
  } restore{reports};
  if (clearFirst) table.DeleteAllRecords();
  // Removes the result of an earlier query, so that its records cannot be imported as the answer
  // to this one.
  EraseFiles(gTemp_Path + "records.exp");
  auto client = NewClient(gHostURL);
  TXMLRequest& r = client->Request();
  r.request = "ExecuteSQL";
  r.sitecodeforusers = gSiteForUsers;
  SetUserAccount(*client);
  r.sqlconnectionpath = hostDataPath;
  r.sql = sql;
  r.maxrecords = recordLimit;
  r.boolean1 = flag;
  client->SendRequest(kRequestTimeout);
  client->GetFiles(gTemp_Path, kRequestTimeout);
  // File numbers start at 1, and the count is tested first so that entry 1 is read only when the
  // answer lists a file. Only this entry decides whether records.zip is unpacked into records.exp.
  if (client->Response().numfiles > 0 && client->Response().File(1).zipped) {
    TfrmZipForge zip;
    zip.OpenZip(gTemp_Path + "records.zip", gTemp_Path);
    zip.ExtractZip();
  }
  // Switched off just before the import, so that the flag is down only while host records are
  // being stored.
  if (reports) reports->UpdateModified = false;
  table.ImportNoNameCheck = true;
  table.SetExportFileName(gTemp_Path + "records.exp");
  table.Import(false, 60, false, false);
  // Leaves the table on its first record instead of wherever the import stopped.
  if (table.Active()) table.Engine().First();
}

void THTTPClientLib::ReleaseTables() {}
