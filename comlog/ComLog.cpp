// The communication log on its table: entries, one-shot values, context sources and purge.
#include "comlog/ComLog.h"

#include <cstdio>

#include "core/Errors.h"
#include "core/Global.h"
#include "db/AdsConnection.h"
#include "log/Reporting.h"
#include "platform/Paths.h"
#include "tables/DataModule.h"
#include "util/DateUtils.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"
#include "util/Timing.h"

// Writes one row per message to the communication log table, adding columns copied from whichever
// data module source the caller selects. Start opens the table, and the Log methods pass through
// Write, which appends a row, fills it, lets FillContext add the source's columns and posts it.
// Site, user and type each have a standing value and a one-shot value that overrides it for a
// single entry. While the table is closed, Write and Purge do nothing. LogWithContext wraps the
// shared ComLog object for callers that must not be disturbed by a logging failure.
std::unique_ptr<TComLog> ComLog = std::make_unique<TComLog>();

namespace {

constexpr std::size_t kMessageWidth = 200;

// The time column: "hh:nn:ss", or for the client programs hhnnss and the milliseconds.
std::string EntryTime() {
  // For the client programs, 47109042 ms since midnight gives "130509.042", which is 13:05:09 and
  // 42 ms.
  if (gProgramName != "ZTCLIENT" && gProgramName != "ZTSOLO") return NowTimeStr();
  const int ms = MsSinceMidnight();
  const int seconds = ms / 1000;
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%02d.%03d", seconds / 3600, seconds / 60 % 60,
                seconds % 60, ms % 1000);
  return text;
}

// One copy rule: a source column into a log column.
struct Copy {
  const char* from;
  const char* to;
};

// Copies in list order. Only the domain column may fail quietly; an error on another column leaves
// through FillContext to Write, which cancels the whole row.
void CopyColumns(TZelAdsTable& source, CommLog_Table& log, std::initializer_list<Copy> copies) {
  for (const Copy& c : copies) {
    if (AnsiSameText(c.from, "domain")) {
      try {
        log.sStr(c.to, source.vStr(c.from));
      } catch (...) {
        // not every source carries a domain
      }
      continue;
    }
    log.sStr(c.to, source.vStr(c.from));
  }
}

template <typename T>
bool Open(const std::unique_ptr<T>& table) {
  return table && table->Active();
}

}  // namespace

// Flattens a message to one upper-case line. "Line one\r\nline two" becomes "LINE ONE.  LINE TWO",
// with two spaces, since the carriage return gives ". " and the line feed another space. The cut
// to 200 comes last because the replacement can lengthen the text.
std::string ComLogMessage(const std::string& message) {
  std::string text;
  text.reserve(message.size() + 8);
  for (char c : message) {
    if (c == '\r') text += ". ";
    else text += c;
  }
  for (char& c : text)
    if (c == '\n') c = ' ';
  text = AnsiUpperCase(text);
  if (text.size() > kMessageWidth) text.resize(kMessageWidth);
  return text;
}

TComLog::TComLog() { Reset(); }

TComLog::~TComLog() {
  try {
    // An exception leaving a destructor would end the program, so a failed close is swallowed
    // here.
    Close();
  } catch (...) {
  }
}

void TComLog::Reset() {
  type_ = 0;
  oneShotType_ = 0;
  site_.clear();
  user_.clear();
  // kComLogNull means that no one-shot value is pending. An empty string cannot serve for that,
  // because a caller may want one entry with a blank site or user.
  oneShotSite_ = kComLogNull;
  oneShotUser_ = kComLogNull;
  oneShotBad_ = false;
  // An existing table object is kept, and kept open if it was open; Reset clears only the values
  // around it.
  if (!table_) table_ = std::make_unique<CommLog_Table>();
}

bool TComLog::IsOpen() const { return table_ && table_->Active(); }

// Can be called again to switch to another log: the table open at that moment is closed first. An
// empty connectionTypeName falls back to gServerType. A pending one-shot type is dropped, while
// the site and user values carry over.
void TComLog::Start(const std::string& folder, const std::string& fileName,
                    const std::string& connectionTypeName, bool remote) {
  if (!table_) return;
  folder_ = AddBackslash(folder);
  fullName_ = folder_ + fileName;
  oneShotType_ = 0;
  if (table_->Active()) table_->CloseTable();
  if (SourceIs1() || SourceIs2()) ForceFolderEx(folder_);
  const int serverType =
      connectionTypeName.empty() ? gServerType : ConnectionTypeCode(connectionTypeName);
  try {
    table_->Open(serverType, folder_, remote, fileName);
  } catch (const EAbort&) {
    // An abort goes straight to the caller. Any other failure earns one pause and a second
    // attempt, whose own exception is not caught here.
    throw;
  } catch (...) {
    Pause(36);
    table_->Open(serverType, folder_, remote, fileName);
  }
}

void TComLog::Close() {
  if (table_ && table_->Active()) table_->CloseTable();
}

void TComLog::SetSite(const std::string& siteCode, bool oneShot) {
  if (oneShot) {
    oneShotSite_ = siteCode;
  } else {
    site_ = siteCode;
    // Setting the standing value also discards a pending one-shot, which would otherwise still win
    // on the next entry. SetUser and SetType follow the same rule.
    oneShotSite_ = kComLogNull;
  }
}

void TComLog::SetUser(const std::string& userID, bool oneShot) {
  if (oneShot) {
    oneShotUser_ = userID;
  } else {
    user_ = userID;
    oneShotUser_ = kComLogNull;
  }
}

void TComLog::SetType(int contextType, bool oneShot) {
  if (oneShot) {
    // Zero doubles as the "none pending" mark, so a one-shot type of 0 cannot suppress a standing
    // type for one entry.
    oneShotType_ = contextType;
  } else {
    type_ = contextType;
    oneShotType_ = 0;
  }
}

void TComLog::Log(const std::string& routine, const std::string& message) {
  Write(routine, 0, message);
}

void TComLog::LogNote(const std::string& routine, const std::string& message) {
  Write(routine, 1, message);
}

void TComLog::LogError(const std::string& routine, const std::string& message) {
  Write(routine, 2, message);
  // Runs even when the communication log is closed, since Write then simply returns; if Write
  // throws, it is not reached. It passes the standing site, not a one-shot one.
  WriteErrorLog(routine, site_, message, 2, -1);
}

// Fills and posts a single row at level 0 for Log, 1 for LogNote or 2 for LogError. The row is
// posted only after every column has been set, so a failure part way leaves no half-filled entry.
void TComLog::Write(const std::string&, int level, const std::string& message) {
  if (!IsOpen()) return;
  CommLog_Table& t = *table_;
  const std::string text = ComLogMessage(message);
  t.AppendRec();
  try {
    t.sStr("SERVERNAME", MachineName());
    t.sStr("DATE", TodayStr());
    t.sStr("TIME", EntryTime());
    t.sStr("ROUTINE", gProcessID);
    t.sStr("LEVEL", std::to_string(level));
    t.sStr("MSG", text);
    t.sStr("SITE", oneShotSite_ != kComLogNull ? oneShotSite_ : site_);
    // Each one-shot value is cleared as soon as its column is set, so it serves one entry. If an
    // earlier column throws, the values not yet reached stay pending.
    oneShotSite_ = kComLogNull;
    t.sStr("USER", oneShotUser_ != kComLogNull ? oneShotUser_ : user_);
    oneShotUser_ = kComLogNull;
    t.sBool("BAD", oneShotBad_);
    oneShotBad_ = false;
    const int source = oneShotType_ != 0 ? oneShotType_ : type_;
    oneShotType_ = 0;
    // Must come after SITE is set: most sources write their own site over it. A source that is not
    // open leaves the standing or one-shot site in place.
    if (source != 0) FillContext(source);
    t.PostRec();
  } catch (...) {
    // Takes the table out of its unfinished append before rethrowing, so the next entry starts
    // from browse state.
    if (t.Active() && t.Engine().State() != engine::EditState::Browse) t.Engine().Cancel();
    throw;
  }
}

// Adds columns to the row Write has appended, and leaves the posting to Write. Values come from
// the record each source is on at that moment, so the caller must have positioned it. If the data
// module or the source is absent or closed, it returns early and the entry is still posted without
// context.
void TComLog::FillContext(int source) {
  CommLog_Table& log = *table_;
  TDM* dm = DM.get();
  switch (source) {
    case kLogReports:
      if (!dm || !Open(dm->Reports)) return;
      log.sStr("SOURCE", "REPORTS");
      CopyColumns(*dm->Reports, log,
                  {{"domain", "DOMAIN"}, {"site", "SITE"}, {"statusdesc", "STATUSDESC"},
                   {"revqueue", "REVQUEUE"}, {"scribe", "SCRIBE"}, {"trans_date", "TRANS_DATE"},
                   {"trans_time", "TRANS_TIME"}, {"doctor", "DOCTOR"}, {"rept_type", "REPT_TYPE"},
                   {"ptname", "NAME"}, {"acctno", "ACCTNO"}, {"mrun", "MRUN"},
                   {"qorvjob", "QORVJOB"}, {"ORIGJOB", "ORIGJOB"}, {"reportkey", "REPORTKEY"},
                   {"orderno", "ORDERNO"}});
      // OTHER1 is filled only for an addendum: a value of "2" is logged as "ADDENDUM #2".
      if (const std::string addendum = dm->Reports->vStr("addendum"); !addendum.empty())
        log.sStr("OTHER1", "ADDENDUM #" + addendum);
      return;
    case kLogRepIndex:
      if (!dm || !Open(dm->RepIndex)) return;
      log.sStr("SOURCE", "REPINDEX");
      CopyColumns(*dm->RepIndex, log, {{"domain", "DOMAIN"}, {"site", "SITE"}});
      // The status text is read from Reports, not from the index, so it describes whatever record
      // Reports is on. With Reports closed the column is not set.
      if (Open(dm->Reports)) log.sStr("STATUSDESC", dm->Reports->vStr("statusdesc"));
      CopyColumns(*dm->RepIndex, log,
                  {{"scribe", "SCRIBE"}, {"revqueue", "REVQUEUE"}, {"trans_date", "TRANS_DATE"},
                   {"trans_time", "TRANS_TIME"}, {"doctor", "DOCTOR"}, {"rept_type", "REPT_TYPE"},
                   {"ptname", "NAME"}, {"acctno", "ACCTNO"}, {"mrun", "MRUN"},
                   {"qorvjob", "QORVJOB"}, {"origjob", "ORIGJOB"}, {"reportkey", "REPORTKEY"}});
      return;
    case kLogUserLog:
      if (!dm || !Open(dm->UserLog)) return;
      log.sStr("SOURCE", "USERLOG");
      CopyColumns(*dm->UserLog, log,
                  {{"domain", "DOMAIN"}, {"site", "SITE"}, {"origscribe", "SCRIBE"},
                   {"trans_date", "TRANS_DATE"}, {"trans_time", "TRANS_TIME"},
                   {"doctor", "DOCTOR"}, {"rept_type", "REPT_TYPE"}, {"ptname", "NAME"},
                   {"acctno", "ACCTNO"}, {"mrun", "MRUN"}, {"qorvjob", "QORVJOB"},
                   {"ORIGJOB", "ORIGJOB"}});
      return;
    case kLogVoice:
      if (!dm || !Open(dm->Voice)) return;
      log.sStr("SOURCE", "VOICE");
      CopyColumns(*dm->Voice, log,
                  {{"domain", "DOMAIN"}, {"site", "SITE"}, {"scribe", "SCRIBE"},
                   {"revqueue", "REVQUEUE"}, {"trans_date", "TRANS_DATE"},
                   {"trans_time", "TRANS_TIME"}, {"doctor", "DOCTOR"}, {"rept_type", "REPT_TYPE"},
                   {"ptname", "NAME"}, {"acctno", "ACCTNO"}, {"mrun", "MRUN"},
                   {"reportkey", "REPORTKEY"}, {"qorvjob", "QORVJOB"}, {"origjob", "ORIGJOB"},
                   {"subject", "OTHER1"}});
      return;
    case kLogMPI:
      if (!dm || !Open(dm->MPI)) return;
      log.sStr("SOURCE", "MPI");
      // No site is copied from this source, so the current site replaces the one Write put in;
      // kLogOrders does the same.
      log.sStr("SITE", gCurrentSite);
      CopyColumns(*dm->MPI, log,
                  {{"ptname", "NAME"}, {"acctno", "ACCTNO"}, {"mrun", "MRUN"},
                   {"visitdt", "OTHER1"}, {"patserv", "OTHER2"}});
      return;
    case kLogOrders:
      if (!dm || !Open(dm->Orders)) return;
      log.sStr("SOURCE", "ORDERS");
      log.sStr("SITE", gCurrentSite);
      CopyColumns(*dm->Orders, log,
                  {{"orderno", "ORDERNO"}, {"patientid", "ACCTNO"}, {"orderdr", "DOCTOR"},
                   {"examdesc", "OTHER1"}, {"examdate", "OTHER2"}});
      return;
    case kLogFaxQ:
      if (!dm || !Open(dm->FaxQ)) return;
      log.sStr("SOURCE", "FAXQ");
      CopyColumns(*dm->FaxQ, log, {{"domain", "DOMAIN"}, {"site", "SITE"}});
      log.sStr("NAME", AnsiUpperCase(dm->FaxQ->vStr("name")));
      log.sStr("OTHER1", dm->FaxQ->vStr("addrcode"));
      log.sStr("OTHER2", dm->FaxQ->vStr("faxarea") + dm->FaxQ->vStr("faxphone"));
      return;
    case kLogFaxDtl:
      if (!dm || !Open(dm->FaxDtl)) return;
      log.sStr("SOURCE", "FAXDTL");
      CopyColumns(*dm->FaxDtl, log,
                  {{"reptsite", "SITE"}, {"scribe", "SCRIBE"}, {"trans_date", "TRANS_DATE"},
                   {"trans_time", "TRANS_TIME"}, {"rept_type", "REPT_TYPE"},
                   {"acctno", "ACCTNO"}, {"mrun", "MRUN"}, {"qorvjob", "QORVJOB"},
                   {"ORIGJOB", "ORIGJOB"}, {"doctor", "DOCTOR"}, {"ptname", "NAME"},
                   {"reportkey", "REPORTKEY"}});
      if (Open(dm->FaxQ)) log.sStr("OTHER1", dm->FaxQ->vStr("addrcode"));
      return;
    case kLogDMReports: {
      // This source is an array of named values in memory and not a table, so there is no open
      // state to test, only the pointer.
      if (!dm || !dm->ReportValues) return;
      log.sStr("SOURCE", "dmREPORTS");
      const STDynArray& values = *dm->ReportValues;
      for (const Copy& c : {Copy{"site", "SITE"}, Copy{"scribe", "SCRIBE"},
                            Copy{"trans_date", "TRANS_DATE"}, Copy{"trans_time", "TRANS_TIME"},
                            Copy{"doctor", "DOCTOR"}, Copy{"rept_type", "REPT_TYPE"},
                            Copy{"ptname", "NAME"}, Copy{"acctno", "ACCTNO"}, Copy{"mrun", "MRUN"},
                            Copy{"qorvjob", "QORVJOB"}, Copy{"ORIGJOB", "ORIGJOB"},
                            Copy{"reportkey", "REPORTKEY"}})
        log.sStr(c.to, values.GetValue(c.from).AsString());
      return;
    }
    case kLogDistrib:
      if (!dm || !Open(dm->Distribute)) return;
      log.sStr("SOURCE", "DISTRIB");
      CopyColumns(*dm->Distribute, log,
                  {{"domain", "DOMAIN"}, {"site", "SITE"}, {"scribe", "SCRIBE"},
                   {"trans_date", "TRANS_DATE"}, {"trans_time", "TRANS_TIME"},
                   {"doctor", "DOCTOR"}, {"rept_type", "REPT_TYPE"}, {"ptname", "NAME"},
                   {"acctno", "ACCTNO"}, {"mrun", "MRUN"}, {"qorvjob", "QORVJOB"},
                   {"ORIGJOB", "ORIGJOB"}, {"reportkey", "REPORTKEY"}});
      return;
    case kLogStats:
      if (!dm || !Open(dm->Stats)) return;
      log.sStr("SOURCE", "STATS");
      CopyColumns(*dm->Stats, log,
                  {{"domain", "DOMAIN"}, {"site", "SITE"}, {"statusdesc", "STATUSDESC"},
                   {"revqueue", "REVQUEUE"}, {"scribe", "SCRIBE"}, {"trans_date", "TRANS_DATE"},
                   {"trans_time", "TRANS_TIME"}, {"doctor", "DOCTOR"}, {"rept_type", "REPT_TYPE"},
                   {"ptname", "NAME"}, {"acctno", "ACCTNO"}, {"mrun", "MRUN"},
                   {"qorvjob", "QORVJOB"}, {"ORIGJOB", "ORIGJOB"}, {"reportkey", "REPORTKEY"},
                   {"orderno", "ORDERNO"}});
      return;
    default:
      // An unknown type adds nothing, and the entry is still posted.
      return;
  }
}

// Walks the whole table and deletes rows whose day difference from today is greater than days.
// With 30, a difference of 30 stays and 31 goes. Zero or a negative number deletes nothing, so it
// cannot be used to empty the log.
void TComLog::Purge(int days) {
  if (days <= 0 || !IsOpen()) return;
  CommLog_Table& t = *table_;
  engine::Table& e = t.Engine();
  // Read once, so the cutoff does not shift if the walk runs past midnight.
  const std::string today = TodayStr();
  e.First();
  while (e.HasRecord() && !e.Eof()) {
    if (DaysBetween(today, t.vStr("DATE")) > days) {
      // There is no Next after a delete, because the loop counts on DeleteRec to move to another
      // record and a further step would skip one. An unchanged record number means the cursor did
      // not move, and stopping there prevents an endless loop.
      const std::int64_t before = e.RecNo();
      t.DeleteRec();
      if (e.RecNo() == before) break;  // nothing left to move to
    } else {
      e.Next();
    }
  }
}

// Logs one entry with the scribe as user and the site of the current Sites record, or a blank site
// if there is none. It works through the standing values, so any type, user or site the caller had
// set on ComLog is replaced and not restored afterwards.
void LogWithContext(const std::string& message, int contextType, bool asError) {
  if (!ComLog || !ComLog->IsOpen()) return;
  try {
    ComLog->SetType(contextType, false);
    ComLog->SetUser(gScribeCode, false);
    std::string site;
    if (DM && DM->Sites && DM->Sites->Active() && DM->Sites->Engine().HasRecord())
      site = DM->Sites->vStr("site");
    ComLog->SetSite(site, false);
    if (asError)
      ComLog->LogError("", message);
    else
      ComLog->Log("", message);
  } catch (...) {
    // logging never stops the work it describes
  }
  // Reached after success and after a swallowed failure alike, so this context cannot leak into
  // later entries. Passing false also drops one-shot values that a failed Write left pending.
  ComLog->SetType(0, false);
  ComLog->SetUser("", false);
  ComLog->SetSite("", false);
}
