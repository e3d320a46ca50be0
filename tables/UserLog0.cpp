// The user activity log table: its columns and indexes as data, and its table class.
#include "tables/UserLog0.h"

#include "core/Global.h"
#include "db/AdsConnection.h"
#include "platform/Paths.h"
#include "tables/TableSupport.h"

namespace {

// Defines the user activity log and decides where it is opened. No column carries a special rule,
// so the field list is the same for every schema context. With Source "1" Open uses the caller's
// folder and server type; with any other Source it replaces both and goes through the shared
// central connection. Either way the table is then prepared, indexed and opened.
constexpr ColumnSpec kColumns[] = {
    {"DOMAIN", 'C', 5},
    {"SERVCTR", 'C', 10},
    {"SCRIBE", 'C', 10},
    {"NAME", 'C', 40},
    {"SCRIBEMGR", 'C', 10},
    {"USERTYPE", 'C', 10},
    {"ACTIVITY", 'C', 10},
    {"START_DATE", 'D', 8},
    {"START_TIME", 'C', 8},
    {"END_DATE", 'D', 8},
    {"END_TIME", 'C', 8},
    {"ELAPHOURS", 'E', 0, 6},
    {"ELAPSECS", 'N', 8},
    {"ELAPTIME", 'C', 8},
    {"EDITORTYPE", 'C', 2},
    {"DE_CHARS", 'N', 5},
    {"VBCHARS", 'N', 8},
    {"SPACES", 'N', 8},
    {"RETURNS", 'N', 8},
    {"TABS", 'N', 8},
    {"INCMARKERS", 'N', 4},
    {"PROTECTED", 'N', 8},
    {"STDCHARS", 'N', 8},
    {"STDLINES", 'E', 0, 8},
    {"NETCHARS", 'N', 8},
    {"NETLINES", 'E', 0, 8},
    {"QUAL_LINES", 'E', 0, 8},
    {"CALCCODE", 'C', 15},
    {"CHARS", 'N', 8},
    {"LINES", 'E', 0, 8},
    {"RATE", 'E', 0, 4},
    {"AMOUNT", 'E', 0, 2},
    {"SITE", 'C', 6},
    {"REPORTKEY", 'C', 30},
    {"ORIGSCRIBE", 'C', 10},
    {"ORIGJOB", 'C', 12},
    {"QORVJOB", 'C', 12},
    {"TRANS_DATE", 'D', 8},
    {"TRANS_TIME", 'C', 8},
    {"ADDENDUM", 'C', 1},
    {"STAT", 'L', 1},
    {"REPT_TYPE", 'C', 15},
    {"PTNAME", 'C', 40},
    {"ACCTNO", 'C', 20},
    {"MRUN", 'C', 20},
    {"DOCTOR", 'C', 10},
    {"REVQUEUE", 'C', 20},
    {"VRREPORT", 'L', 1},
};

// No index is unique, not even PRIMARY on START_DATE, so any number of entries may share a day,
// user or job.
constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "START_DATE"},
    {"SCRIBE", "SCRIBE"},
    {"REPORTKEY", "REPORTKEY"},
    {"SITE", "SITE"},
    {"TRANS_DATE", "TRANS_DATE"},
    {"ACTIVITY", "ACTIVITY"},
    {"QORVJOB", "QORVJOB"},
    {"DOMAIN", "DOMAIN"},
    {"SERVCTR", "SERVCTR"},
    {"SCRIBEMGR", "SCRIBEMGR"},
    {"SCRIBEACTIVITY", "SCRIBE;ACTIVITY;START_DATE;START_TIME"},
    {"ELAPHOURS", "ELAPHOURS"},
    {"MRUN", "MRUN"},
};

} // namespace

std::span<const ColumnSpec> UserLogColumns() { return kColumns; }
std::span<const IndexSpec> UserLogIndexes() { return kIndexes; }

// Clearing first lets the list be rebuilt without keeping definitions from an earlier call.
void UserLog_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void UserLog_Table::Open(int serverType, const std::string& folder) {
  std::string path = folder;
  // The connection check comes before CloseTable, so when it raises, the table object has not been
  // touched. Unlike OpenSiteOverrideTable, this branch does not look at gNoAdsInternet: the log
  // has no fetched local copy to fall back on.
  if (!SourceIs1()) {
    // User activity is written to the central database, whatever the caller passed.
    RequireCentralConnection("UserLog_Table.Open");
    CloseTable();
    // The table borrows a plain pointer; gAdsConnection keeps ownership and must outlive the
    // table's use of it.
    AdsConnection = gAdsConnection.get();
    // A host root of "/host" or "/host/" gives "/host/system/shared/" in both cases.
    path = IncludeTrailingPathDelimiter(gHostRoot_Path) + "system/shared/";
    serverType = 2;
  }
  // From here on path and serverType hold either the caller's values or the central ones, so both
  // cases share the same opening steps.
  PrepareTable(serverType, true, path, "UserLog", 512);
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  OpenTable();
}
