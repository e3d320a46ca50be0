// The communication log: what the launcher and the host operations do, written as records of
// the user's log table with the computer, date, time, process, level, message and an optional
// context copied from the record the work concerned.
#pragma once

#include <memory>
#include <string>

#include "tables/CommLog0.h"

// The context sources of an entry: which table's current record fills the context columns.
enum ComLogContext : int {
  kLogNoContext = 0,
  kLogReports = 1,
  kLogRepIndex = 2,
  kLogUserLog = 3,
  kLogVoice = 4,
  kLogMPI = 5,
  kLogOrders = 6,
  kLogFaxQ = 7,
  kLogFaxDtl = 8,
  kLogDMReports = 9,
  kLogDistrib = 10,
  kLogStats = 11,
};

// The marker of a one-shot site or user that is not set.
inline constexpr const char* kComLogNull = "[NULL]";

class TComLog {
public:
  TComLog();
  ~TComLog();
  TComLog(const TComLog&) = delete;
  TComLog& operator=(const TComLog&) = delete;

  // Clears the context and one-shot values, empties the default site and user, and creates the
  // log table object when there is none.
  void Reset();
  // Opens the log table folder + fileName (creating the folder with Source code "1" or "2");
  // one retry after 2 seconds, a second failure reaches the caller.
  void Start(const std::string& folder, const std::string& fileName,
             const std::string& connectionTypeName, bool remote);
  void Close();

  void SetSite(const std::string& siteCode, bool oneShot);
  void SetUser(const std::string& userID, bool oneShot);
  void SetType(int contextType, bool oneShot);
  // The next entry only is marked bad.
  void SetBad() { oneShotBad_ = true; }

  void Log(const std::string& routine, const std::string& message);      // level 0
  void LogNote(const std::string& routine, const std::string& message);  // level 1
  // Level 2, then the dated error log (number 2).
  void LogError(const std::string& routine, const std::string& message);
  // One entry; nothing at all while the table is not open. The routine is not stored.
  void Write(const std::string& routine, int level, const std::string& message);
  // Deletes the entries older than days (nothing for days <= 0).
  void Purge(int days);

  bool IsOpen() const;
  CommLog_Table* Table() { return table_.get(); }
  const std::string& Folder() const { return folder_; }
  const std::string& FullName() const { return fullName_; }
  const std::string& DefaultSite() const { return site_; }
  const std::string& DefaultUser() const { return user_; }
  int ContextType() const { return type_; }

private:
  void FillContext(int source);

  std::unique_ptr<CommLog_Table> table_;
  int type_ = 0;
  int oneShotType_ = 0;
  std::string site_, oneShotSite_ = kComLogNull;
  std::string user_, oneShotUser_ = kComLogNull;
  bool oneShotBad_ = false;
  std::string folder_, fullName_;
};

// The one communication log of the process, created closed at start-up.
extern std::unique_ptr<TComLog> ComLog;

// The message as an entry stores it: every CR by ". ", then every LF by " ", upper case, at most
// 200 characters.
std::string ComLogMessage(const std::string& message);

// The log-with-context routine: with the log open, writes the message for the signed-in user and
// the current site with the context type (as an error entry when asError), then clears the
// context again. Errors while writing are swallowed; a closed log writes nothing.
void LogWithContext(const std::string& message, int contextType, bool asError);
