// The communication log table: its columns and indexes as data, and its table class.
#include "tables/CommLog0.h"

#include "core/Global.h"
#include "db/AdsConnection.h"
#include "tables/TableSupport.h"
#include "util/StrUtils.h"

namespace {

// Defines the log columns and opens a log file under a name chosen by the caller, so one class
// serves several files. Open first settles which connection to use, then prepares the table, then
// adds the extras of the client's own log, and opens the file last because those extras must be
// set by then.
constexpr ColumnSpec kColumns[] = {
    {"DOMAIN", 'C', 5},
    {"SERVERNAME", 'C', 20},
    {"TIMESTAMP", 'N', 11},
    {"DATE", 'D', 8},
    {"TIME", 'C', 10},
    {"ROUTINE", 'C', 25},
    {"LEVEL", 'C', 1},
    {"MSG", 'C', 200},
    {"USER", 'C', 10},
    {"SOURCE", 'C', 10},
    {"SITE", 'C', 6},
    {"STATUSDESC", 'C', 15},
    {"REVQUEUE", 'C', 20},
    {"SCRIBE", 'C', 10},
    {"TRANS_DATE", 'D', 8},
    {"TRANS_TIME", 'C', 8},
    {"DOCTOR", 'C', 10},
    {"REPT_TYPE", 'C', 15},
    {"NAME", 'C', 40},
    {"ACCTNO", 'C', 20},
    {"MRUN", 'C', 20},
    {"QORVJOB", 'C', 12},
    {"ORIGJOB", 'C', 12},
    {"ORDERNO", 'C', 20},
    {"REPORTKEY", 'C', 30},
    {"OTHER1", 'C', 25},
    {"OTHER2", 'C', 25},
    {"BAD", 'L', 1},
};

// Not marked unique, since several entries can share one date and time.
constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "DATE;TIME"},
};

} // namespace

std::span<const ColumnSpec> CommLogColumns() { return kColumns; }
std::span<const IndexSpec> CommLogClientIndexes() { return kIndexes; }

void CommLog_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void CommLog_Table::Open(int serverType, const std::string& folder, bool remote,
                         const std::string& fileName) {
  if (remote) {
    // Checked before anything changes, because the steps below close the table and take the
    // pointer of the central connection.
    RequireCentralConnection("CommLog_Table.Open");
    CloseTable();
    // The table only borrows the connection; gAdsConnection remains its owner.
    AdsConnection = gAdsConnection.get();
    serverType = 2;
  }
  PrepareTable(serverType, true, folder, fileName, 512);
  // Both conditions must hold. The file name is compared in upper case, so "log" qualifies and
  // "LOG2" does not.
  if ((gProgramName == "ZTCLIENT" || gProgramName == "ZTSOLO") && AnsiUpperCase(fileName) == "LOG") {
    CheckStructure = true;
    DefineIndexes(*this, kIndexes, CurrentSchemaContext());
    TablePassword = LocalTablePassword();
  }
  OpenTable();
}
