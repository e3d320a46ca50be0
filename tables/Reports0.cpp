// The reports table (also the table of deleted reports): its columns and indexes as data, and its
// table class.
#include "tables/Reports0.h"

#include "core/Global.h"
#include "platform/Paths.h"
#include "tables/TableSupport.h"

namespace {

// Describes the report records as data and opens them in one of two forms, the live file "REPORTS"
// or the file "DELETED". Both forms share this one column list but have their own index lists, so
// a column change reaches both. Open and OpenDeleted set the mode flags, prepare the table, define
// the indexes and then open the file, in that order. Open also brings up the owned report index
// and, depending on the source code, the backup table. CloseTable closes the owned index and voice
// tables again, so Open looks after the index last.
constexpr ColumnSpec kColumns[] = {
    {"REPORTKEY", 'C', 30},
    {"QorvJob", 'C', 12},
    {"ORIGJOB", 'C', 12},
    {"DOCTOR", 'C', 10},
    {"DOCNAME", 'C', 40},
    {"DICT_DATE", 'D', 8},
    {"DICT_TIME", 'C', 8},
    {"DICTRECVDT", 'D', 8},
    {"DICTRECVTM", 'C', 8},
    {"PRIORITY", 'C', 1},
    {"DICTLOC", 'C', 20},
    {"DEPARTMENT", 'C', 15},
    {"DICT_ID", 'C', 8},
    {"WORKTYPE", 'C', 8},
    {"SUBJECT", 'C', 20},
    {"DICTLEN", 'N', 7},
    {"DUEDATE", 'D', 8},
    {"DUETIME", 'C', 8},
    {"TURNGOAL", 'N', 5, 1},
    {"ASSIGNED", 'C', 10},
    {"GROUPCODE", 'C', 25},
    {"DICTMETHOD", 'C', 15},
    {"DICTTYPE", 'C', 15},
    {"TYPESTATUS", 'C', 1},
    {"STATUS", 'C', 2},
    {"STATUSDESC", 'C', 15},
    {"PREVSTATUS", 'C', 2},
    {"LOCKED", 'L', 1},
    {"CHKOUTFLAG", 'L', 1},
    {"CHKOUTDATE", 'D', 8},
    {"CHKOUTTIME", 'C', 8},
    {"CHKOUTUSER", 'C', 10},
    {"CHKOUTRECV", 'L', 1},
    {"MODIFIED", 'L', 1},
    {"RTFDATE", 'D', 8},
    {"RTFTIME", 'C', 8},
    {"RTFSCRIBE", 'C', 10},
    {"RTFCRC", 'N', 12},
    {"RTFHIST", 'M', 10},
    {"XMLDATE", 'D', 8},
    {"XMLTIME", 'C', 8},
    {"XMLSCRIBE", 'C', 10},
    {"XMLSPLITS", 'N', 4},
    {"REPLACEDOC", 'L', 1},
    {"DOMAIN", 'C', 5},
    {"REPORT_ID", 'C', 25},
    {"OTHER_ID", 'C', 25},
    {"ADDENDUM", 'C', 1},
    {"ADDENDUMS", 'N', 2},
    {"SERIALNO", 'C', 4},
    {"DRAFT", 'L', 1},
    {"SERVCTR", 'C', 10},
    {"SITEGROUP", 'C', 10},
    {"FACILITY", 'C', 15},
    {"SITE", 'C', 6},
    {"ACCTMGR", 'C', 10},
    {"REMSITE", 'C', 6},
    {"SCRIBESITE", 'C', 6},
    {"SCRIBE", 'C', 10},
    {"USERTYPE", 'C', 10},
    {"SCRIBENM", 'C', 40},
    {"TRANS_DATE", 'D', 8},
    {"TRANS_TIME", 'C', 8},
    {"TRANENDDT", 'D', 8},
    {"TRANENDTM", 'C', 8},
    {"Rept_Type", 'C', 15},
    {"Rept_Desc", 'C', 30},
    {"LETTERDATE", 'D', 8},
    {"USERFLDS", 'M', 10},
    {"CC_LIST", 'M', 10},
    {"NOTES", 'M', 10},
    {"PRIVATENOT", 'M', 10},
    {"USER1", 'C', 40},
    {"USER2", 'C', 40},
    {"USER3", 'C', 40},
    {"USER4", 'C', 40},
    {"ADDRESS", 'M', 10},
    {"BINFILES", 'M', 10},
    {"EDITDATE", 'D', 8},
    {"EDITTIME", 'C', 8},
    {"EDITBY", 'C', 10},
    {"DELETEDATE", 'D', 8},
    {"DELETETIME", 'C', 8},
    {"DELETEBY", 'C', 10},
    {"DELETENOTE", 'M', 10},
    {"START_DATE", 'D', 8},
    {"START_TIME", 'C', 8},
    {"EVENTS", 'M', 10},
    {"PTNAME", 'C', 40},
    {"BIRTHDT", 'D', 8},
    {"AGE", 'C', 15},
    {"SEX", 'C', 1},
    {"ACCTNO", 'C', 20},
    {"MRUN", 'C', 20},
    {"VISITDT", 'D', 8},
    {"VISITTM", 'C', 8},
    {"DISDT", 'D', 8},
    {"SERVDT", 'D', 8},
    {"SERVTIME", 'C', 8},
    {"SURGDATE", 'D', 8},
    {"LOCATION", 'C', 20},
    {"PATSERV", 'C', 15},
    {"PATTYPE", 'C', 10},
    {"ATTDR", 'C', 10},
    {"ADMDR", 'C', 10},
    {"REFDR", 'C', 10},
    {"CONSULT", 'C', 10},
    {"SURGDR", 'C', 10},
    {"ORDERDR", 'C', 10},
    {"ORDERDRNM", 'C', 40},
    {"DOCTOR1", 'C', 10},
    {"DOCTOR2", 'C', 10},
    {"DICTFOR", 'C', 10},
    {"ORDERNO", 'C', 20},
    {"ORDERDATE", 'D', 8},
    {"ORDERTIME", 'C', 8},
    {"ORDERS", 'M', 10},
    {"ORDERNO2", 'C', 20},
    {"EXAMCODE", 'C', 15},
    {"EXAMDESC", 'C', 50},
    {"EXAMDATE", 'D', 8},
    {"EXAMTIME", 'C', 8},
    {"ABNORMAL", 'C', 1},
    {"INCOMPLETE", 'L', 1},
    {"INCMARKERS", 'N', 3},
    {"INCMKRREV", 'N', 3},
    {"MISSINGDAT", 'L', 1},
    {"REVQUEUE", 'C', 20},
    {"PREVQUEUE", 'C', 20},
    {"FLDBACKUP", 'M', 10},
    {"FIRSTREVDT", 'D', 8},
    {"FIRSTREVTM", 'C', 8},
    {"FIRSTREVBY", 'C', 10},
    {"REVIEWDATE", 'D', 8},
    {"REVIEWTIME", 'C', 8},
    {"REVIEWEDBY", 'C', 10},
    {"SITEREVDT", 'D', 8},
    {"SITEREVTM", 'C', 8},
    {"SITEREVBY", 'C', 10},
    {"REJECTDT", 'D', 8},
    {"REJECTTM", 'C', 8},
    {"REJECTNM", 'C', 40},
    {"REJECTRE", 'M', 10},
    {"STAT", 'L', 1},
    {"DE_CHARS", 'N', 5},
    {"TRANELAP", 'E', 0, 6},
    {"EDITELAP", 'E', 0, 6},
    {"VREDITELAP", 'E', 0, 6},
    {"PROOFELAP", 'E', 0, 6},
    {"XMLEDITED", 'L', 1},
    {"RTFEDITED", 'L', 1},
    {"VBCHARS", 'N', 8},
    {"SPACES", 'N', 8},
    {"RETURNS", 'N', 8},
    {"TABS", 'N', 8},
    {"PROTECTED", 'N', 8},
    {"TranCalc", 'C', 15},
    {"Chars", 'N', 8},
    {"Lines", 'E', 0, 8},
    {"Amount", 'E', 0, 8},
    {"Units", 'C', 8},
    {"SiteCalc", 'C', 15},
    {"Site_Chars", 'N', 8},
    {"Site_Lines", 'E', 0, 8},
    {"Site_Amt", 'E', 0, 8},
    {"Site_Units", 'C', 8},
    {"Qual_Lines", 'E', 0, 8},
    {"VR_CHARS", 'N', 8},
    {"VR_LINES", 'E', 0, 8},
    {"VRAMT", 'E', 0, 2},
    {"EDITAMT", 'E', 0, 2},
    {"VREDITAMT", 'E', 0, 2},
    {"PROOFAMT", 'E', 0, 2},
    {"TATDATE", 'D', 8},
    {"TATTIME", 'C', 8},
    {"TURNTIME", 'E', 0, 2},
    {"TURNDIFF", 'E', 0, 2},
    {"GOALMET", 'L', 1},
    {"DICTTAT", 'E', 0, 4},
    {"TRANBEGTAT", 'E', 0, 4},
    {"TRANTAT", 'E', 0, 4},
    {"REVIEWTAT1", 'E', 4},
    {"REVIEWTAT2", 'E', 0, 4},
    {"DELIVTAT", 'E', 0, 4},
    {"SITEREVTAT", 'E', 0, 4},
    {"SIGNTAT", 'E', 0, 4},
    {"SIGNTAT2", 'E', 0, 4},
    {"ESIGDATE", 'D', 8},
    {"ESIGTIME", 'C', 8},
    {"ESIGSTATUS", 'C', 1},
    {"ESIGDOC", 'C', 10},
    {"ESIGDOCNM", 'C', 40},
    {"ESIGGROUP", 'C', 10},
    {"SIGNDATE", 'D', 8},
    {"SIGNTIME", 'C', 8},
    {"SIGNDOC", 'C', 10},
    {"SIGNDATE2", 'D', 8},
    {"SIGNTIME2", 'C', 8},
    {"SIGNDOC2", 'C', 10},
    {"QATYPE", 'C', 8},
    {"QAUSER", 'C', 10},
    {"QADATE", 'D', 8},
    {"QATIME", 'C', 8},
    {"QASCRIBE", 'C', 10},
    {"QASAMPLEID", 'N', 11},
    {"QANOTES", 'M', 10},
    {"AUDITTYPE", 'C', 10},
    {"AUDITCAT", 'C', 10},
    {"COMPARETYP", 'C', 1},
    {"RTFINDEX", 'N', 3},
    {"EXTRASTR", 'C', 20},
    {"EXTRASTR1", 'C', 20},
    {"EXTRASTR2", 'C', 20},
    {"EXTRAFLG1", 'L', 1},
    {"EXTRAFLG2", 'L', 1},
    {"EXTRAMEMO", 'M', 10},
    {"DEVICES", 'M', 10},
    {"DISTRIBUTE", 'L', 1},
    {"DISTDATE", 'D', 8},
    {"DISTTIME", 'C', 8},
    {"DELIVERED", 'L', 1},
    {"DELIVDATE", 'D', 8},
    {"DELIVTIME", 'C', 8},
    {"VRCode", 'C', 8},
    {"EditorType", 'C', 2},
    {"Render", 'L', 1},
    {"VRRating", 'N', 6, 2},
    {"VRRenderDt", 'D', 8},
    {"VRRenderTm", 'C', 8},
    {"VRSentDate", 'D', 8},
    {"VRReport", 'L', 1},
    {"VRCdsLive", 'L', 1},
    {"RenderFails", 'N', 2},
    {"ACTIVITY", 'C', 10},
    {"ELAPSED", 'E', 0, 6},
    {"CURQUEUE", 'C', 20},
    {"LASTUSER", 'C', 10},
    {"SPLITDOC", 'L', 1, 0, ColumnRule::LocalClientOnly},
    {"ARRIVAL", 'A', 4, 0, ColumnRule::LocalClientOnly},
    {"DOWNLOADED", 'L', 1, 0, ColumnRule::LocalClientOnly},
};

// Each entry gives an index name and its key, with ";" between the columns of a compound key. For
// example, DOCTOR is keyed on DOCTOR;TRANS_DATE, which orders one doctor's reports by date. A
// column renamed above must be renamed here as well. ARRIVAL needs a column that is marked
// LocalClientOnly.
constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "REPORTKEY", IndexUnique},
    {"QorvJob", "QorvJob"},
    {"ORIGJOB", "ORIGJOB"},
    {"ACCTNO", "ACCTNO"},
    {"MRUN", "MRUN"},
    {"PTNAME", "PTNAME"},
    {"REPT_TYPE", "REPT_TYPE;TRANS_DATE"},
    {"DOCTOR", "DOCTOR;TRANS_DATE"},
    {"ORDERNO", "ORDERNO"},
    {"OTHER_ID", "OTHER_ID"},
    {"TRANS_DATE", "TRANS_DATE"},
    {"START_DATE", "START_DATE"},
    {"VISITDT", "VISITDT"},
    {"GROUPCODE", "GROUPCODE"},
    {"STATUS", "STATUS"},
    {"SCRIBE", "SCRIBE;TRANS_DATE"},
    {"ESIGDATE", "ESIGDATE"},
    {"ESIGDOC", "ESIGDOC"},
    {"ARRIVAL", "ARRIVAL", 0, "", true},
    {"PRIORITY", "PRIORITY;DUEDATE;DUETIME", 0, "", true},
};

// Shorter than the live list: TRANS_DATE is dropped from the REPT_TYPE and DOCTOR keys, and
// ARRIVAL and PRIORITY are absent. ORIGJOB, ORDERNO and OTHER_ID carry a not-null condition that
// the live list does not have.
constexpr IndexSpec kDeletedIndexes[] = {
    {"PRIMARY", "REPORTKEY", IndexUnique},
    {"QorvJob", "QorvJob"},
    {"ORIGJOB", "ORIGJOB", 0, "ORIGJOB<>NULL"},
    {"ACCTNO", "ACCTNO"},
    {"MRUN", "MRUN"},
    {"PTNAME", "PTNAME"},
    {"REPT_TYPE", "REPT_TYPE"},
    {"DOCTOR", "DOCTOR"},
    {"ORDERNO", "ORDERNO", 0, "ORDERNO<>NULL"},
    {"OTHER_ID", "OTHER_ID", 0, "OTHER_ID<>NULL"},
    {"TRANS_DATE", "TRANS_DATE"},
    {"VISITDT", "VISITDT"},
};

} // namespace

// The spans returned here and below view arrays with static lifetime, so callers may keep them and
// have nothing to free.
std::span<const ColumnSpec> ReportsColumns() { return kColumns; }
std::span<const IndexSpec> ReportsIndexes() { return kIndexes; }
std::span<const IndexSpec> DeletedReportsIndexes() { return kDeletedIndexes; }

void Reports_Table::DefineFields() {
  // Emptied first so that a repeated call starts from a blank list instead of adding to the
  // columns of the call before.
  FieldDefinitions.clear();
  // The schema context goes along because some columns carry a rule, such as LocalClientOnly on
  // SPLITDOC, ARRIVAL and DOWNLOADED.
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void Reports_Table::CloseTable() {
  // The qualified call runs the base class close; an unqualified one would call this override
  // again without end.
  TZelAdsTable::CloseTable();
  // Cleared on every close, so the flag can be true only while "DELETED" is open. OpenDeleted has
  // to set it after its open for this reason.
  DeletedTableOpen = false;
  // Either pointer may still be null: the index is created by Open, and nothing in this file
  // creates the voice table. The objects are closed but not destroyed, so the next Open can reuse
  // the index object.
  if (InternalRepIndex) InternalRepIndex->CloseTable();
  if (InternalVoice) InternalVoice->CloseTable();
}

void Reports_Table::Open(int serverType, const std::string& folder) {
  // With a closing delimiter added, a folder given with or without one leads to the same path for
  // the comparisons and for PrepareTable.
  const std::string path = IncludeTrailingPathDelimiter(NativePath(folder));
  // Both flags are set before the test for an open table, so they are also right when the open
  // table is kept.
  UpdateModified = true;
  DeletedTableOpen = false;
  // Three things must agree before the open is skipped: the table is active, it is the live file
  // and not "DELETED", and it lies in the same folder. The server type takes no part in the test.
  const bool alreadyOpen = Active() && TableName == "REPORTS.ADT" && SameFolder(TablePath, path);
  if (!alreadyOpen) {
    // This closes the owned index too; the block after the open brings it back.
    if (Active()) CloseTable();
    PrepareTable(serverType, true, path, "REPORTS", 2048);
    DefineIndexes(*this, kIndexes, CurrentSchemaContext());
    // The password applies only on a local client and only in the user files folder or the scribe
    // path. A local client that opens any other folder gets none here. It has to be set before
    // OpenTable, which opens the file.
    if (gLocalClient && (SameFolder(path, UserFilesFolder()) || SameFolder(path, gScribe_Path)))
      TablePassword = LocalTablePassword();
    OpenTable();
  }
  // After the open: its repairs close and reopen the table, which closes the owned tables.
  if (!NoUpdateRepIndex) {
    // Creation and opening are tested apart because CloseTable leaves the object in place but
    // inactive. On a first Open both steps run; after a close only the second does; on a kept
    // table with an active index neither does.
    if (!InternalRepIndex) InternalRepIndex = std::make_unique<RepIndex_Table>();
    if (!InternalRepIndex->Active()) {
      // The index location comes from the global settings and not from the folder argument: server
      // type 0 and the user files folder on a local client, otherwise the shared path with the
      // global server type.
      if (gLocalClient) InternalRepIndex->Open(0, UserFilesFolder());
      else InternalRepIndex->Open(gServerType, gShared_Path);
    }
  }
  // Created and opened once per object. CloseTable does not touch the backup table, so a later
  // Open finds the pointer set and skips this block.
  if (SourceIs1() && !InternalBackup) {
    InternalBackup = std::make_unique<Backup_Table>();
    InternalBackup->Open(gServerType, gShared_Path);
  }
}

// Unlike Open, this has no test for a table that is already open, so each call prepares and opens
// again. It sets no password and opens no owned tables.
void Reports_Table::OpenDeleted(int serverType, const std::string& folder) {
  const std::string path = IncludeTrailingPathDelimiter(NativePath(folder));
  UpdateModified = false;
  // Set together with UpdateModified before the open, so both already hold while the table is
  // being opened. Open reads this flag to decide whether to bring up the report index.
  NoUpdateRepIndex = true;
  PrepareTable(serverType, true, path, "DELETED", 512);
  // Only the index list differs from the live table; DefineFields supplies the same columns for
  // both files.
  DefineIndexes(*this, kDeletedIndexes, CurrentSchemaContext());
  OpenTable();
  DeletedTableOpen = true;  // after the open, whose repairs close the table and clear the flag
}

std::string Reports_Table::ReportKey() { return vStr("reportkey"); }
std::string Reports_Table::Status() { return vStr("status"); }
std::string Reports_Table::VoiceJob() { return vStr("QorvJob"); }
// Looks at the status value alone and not at DeletedTableOpen, so a record in the live file can
// also count as deleted. The comparison is exact, so "rd" does not match.
bool Reports_Table::ReportDeleted() { return Status() == "RD"; }
