// What the file synchronisation routines share: a fresh transport client, the account of a
// request, the table cache and the checks of names from the host.
#pragma once

#include "core/Errors.h"
#include "core/Global.h"
#include "db/ZelAdsTable.h"
#include "host/HTTPClient.h"
#include "host/HTTPClientLib.h"
#include "host/ZipForge.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

#include <memory>
#include <string>

namespace filesync {

inline constexpr int kTimeout = THTTPClientLib::kRequestTimeout;

inline std::unique_ptr<THTTPClient> NewClient() {
  auto client = std::make_unique<THTTPClient>();
  client->hostURL = gHostURL;
  client->Response().Clear();
  client->Request().Clear();
  return client;
}

// The signed-in user (or, during GetSystemFiles before sign-in, the system account).
inline void SetUserAccount(TXMLRequest& request) {
  request.scribe = gScribeCode;
  request.password = HexEncode(gPassword);
}

inline void SuspendTableCache() { gAdsSettings.SetNumCachedTables(0); }
inline void RestoreTableCache() { gAdsSettings.SetNumCachedTables(gAdsCachedTables); }

// A name the host gives that becomes a file name here must be one file in the folder.
inline void CheckHostFileName(const std::string& routine, const std::string& name) {
  if (!IsPlainName(name))
    RaiseError(routine + ": Invalid file name from the host: \"" + name + "\"");
}

inline void Extract(const std::string& archive, const std::string& folder) {
  TfrmZipForge zip;
  zip.OpenZip(archive, folder);
  zip.ExtractZip();
}

}  // namespace filesync
